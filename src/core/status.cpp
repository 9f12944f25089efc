// The error latch: failures deep inside the streams, where no caller could
// hand a code back up, are kept here for the end of the run.
#include "core/status.h"

#include "core/run_context.h"

namespace mrxt {

StatusCode latchStatus(RunCore& rc, StatusCode code) {
    ConversionState& s = rc.state;
    if (s.statusCode == 0 || s.statusCode == statusBadInput || s.statusCode == statusWarnings) {
        s.statusCode = code;
    }
    if (code == statusBadInput || code == statusWarnings) {
        s.warningFlag = 1;
        return 0;
    }
    s.cancelFlag = 1;
    return code;
}

}  // namespace mrxt
