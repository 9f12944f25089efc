// Progress reporting: the stream of small byte counts becomes at most one call
// of the host's callback per 2 % of the intermediate file; the callback's
// answer -1 cancels the run.
#pragma once

#include <cstdint>

namespace mrxt {

struct RunCore;

// The host's callback as the run sees it; user is handed back unchanged.
using ProgressFn = int16_t (*)(void* user, int16_t percent);

struct ProgressState {
    ProgressFn callback = nullptr;  // nullptr: no reports, no cancellation
    void* user = nullptr;
    // 64-bit, so that large inputs do not overflow; for inputs up to
    // 42,949,672 bytes the steps are those of 32-bit arithmetic.
    int64_t total = 0;
    int64_t consumed = 0;
    int64_t accumulator = 0;
    int64_t threshold = 0;
    int16_t percent = 0;
};

int16_t beginProgress(RunCore& rc, int64_t total);
int16_t reportProgress(RunCore& rc, int16_t n);
int16_t finishProgress(RunCore& rc);

// countProgress, the inline form of reportProgress, stands in
// core/run_context.h beside the record it counts in.

}  // namespace mrxt
