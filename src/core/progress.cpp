// Progress steps of 2 %: after k steps the next needs k x total / 50 bytes,
// computed on the running sum so no rounding error builds up.
#include "core/progress.h"

#include "core/run_context.h"

namespace mrxt {

namespace {

void tellHost(RunCore& rc, int16_t percent) {
    ProgressState& p = rc.progress;
    if (p.callback != nullptr && p.callback(p.user, percent) == -1) rc.state.cancelFlag = 1;
}

// An input whose size is not known (a pipe, a device) counts as 0 bytes,
// so its steps come at once, up to 98 %. From there on the host hears 98
// again each time this many bytes are read, so that it can still cancel an
// input that never ends.
constexpr int64_t kUnknownSizeReach = 1 << 20;

// A step: the threshold is reached. About fifty a run: out of line, so
// that the count inlined wherever bytes are taken stays a sum and a test.
[[gnu::noinline]] void takeStep(RunCore& rc) {
    ProgressState& p = rc.progress;
    if (p.total == 0 && p.percent >= 98) {
        // The first time the reach starts; each time after, it was read.
        if (p.threshold > 0) tellHost(rc, p.percent);
        p.consumed = 0;
        p.threshold = kUnknownSizeReach;
        return;
    }
    p.accumulator += p.total;
    p.threshold = p.accumulator / 50;
    if (p.percent >= 98) {
        p.consumed = 0;
        return;
    }
    p.percent = static_cast<int16_t>(p.percent + 2);
    tellHost(rc, p.percent);
}

}  // namespace

int16_t beginProgress(RunCore& rc, int64_t total) {
    ProgressState& p = rc.progress;
    p.total = total;
    p.consumed = 0;
    p.accumulator = 0;
    p.threshold = 0;
    p.percent = 0;
    tellHost(rc, 0);
    return 0;
}

int16_t reportProgress(RunCore& rc, int16_t n) {
    ProgressState& p = rc.progress;
    p.consumed += n;
    if (p.consumed >= p.threshold) takeStep(rc);
    return 0;
}

int16_t finishProgress(RunCore& rc) {
    ProgressState& p = rc.progress;
    while (p.percent < 100) {
        p.percent = static_cast<int16_t>(p.percent + 2);
        tellHost(rc, p.percent);
    }
    return 0;
}

}  // namespace mrxt
