// The entry point behind MRXT, with the knobs the tests and the command use:
// a progress callback with user data, the heap budget and the fault seam.
#pragma once

#include <cstdint>

#include "core/progress.h"
#include "core/shortcut_counts.h"
#include "core/status.h"
#include "platform/file_services.h"
#include "platform/local_heap.h"

namespace mrxt {

struct RunContext;

struct RunSettings {
    ProgressFn progress = nullptr;
    void* progressUser = nullptr;
    uint32_t heapBudget = kDefaultHeapBudget;
    // Fault seam of the file services (kind, call number, persistence).
    FileOp fileFailOp = FileOp::count_;
    uint32_t fileFailAt = 0;
    bool fileFailPersistent = false;
    // Fault seam of the heap: the allocation number that fails.
    uint32_t heapFailAt = 0;
    bool heapFailPersistent = false;
    ClockFn clock = nullptr;  // nullptr: the system clock
    // The run takes every byte the byte-by-byte way (see RunContext).
    bool byteByByte = false;
    // The run leaves its intermediate file in place when it ends, and makes
    // the files of its spill queues in the directory of `spillNear`
    // (nullptr: that of the intermediate file). This way a caller can hand
    // the filter a file of its own to read, which must be neither deleted
    // nor written beside.
    bool keepIntermediate = false;
    const char* spillNear = nullptr;
    // The name the exception list gives the document; nullptr: its path.
    const char* listedName = nullptr;
    // A cancelled run leaves its document in place instead of deleting it,
    // so that a test can see where reading stopped.
    bool keepCancelledDocument = false;
    // Fault seam: the run context itself cannot be allocated.
    bool contextAllocationFails = false;
};

// What a run left behind, for the tests: counted before the entry point's
// last clean-up, so a leak shows.
struct RunReport {
    uint32_t filesOpened = 0;
    uint32_t filesClosed = 0;
    uint32_t heapBlocksLive = 0;
    uint32_t heapPeak = 0;
    uint32_t spillQueuesLive = 0;
    bool faultMet = false;
    // Where the caller stood in its file at the first failed read or write
    // of the seam; -1 when there was none.
    int64_t faultPosition = -1;
    // The run converted everything and went through its whole closing, up to
    // deleting its input unless it was to be kept (a run that failed keeps
    // it).
    bool closingReached = false;
#ifdef MRXT_COUNT_SHORTCUTS
    ShortcutCounts shortcuts;  // bytes each shortcut took in place
#endif
};

// Fills rc.entry with the argument vector of a run from the host's strings
// (NULL counts as empty). An intermediate path that does not fit is refused:
// the vector then carries "/T=" alone and intermediatePathRefused is set.
// Returns 0, or statusCannotCreateDocument when the document path does not fit.
StatusCode buildArgumentVector(RunContext& rc, const char* intermediatePath, const char* documentPath,
                               const char* versionText, const char* extraOption);

// One whole run, as MRXT makes it, with the settings of the tests and the
// command. report (may be nullptr) receives what the run left behind.
StatusCode runEntry(const char* intermediatePath, const char* documentPath, const char* versionText,
                    const char* extraOption, const RunSettings& settings, RunReport* report);

}  // namespace mrxt
