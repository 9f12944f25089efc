// The exported entry point: the host's strings become the argument vector of
// a run, the driver converts, and a cancelled clean run loses its document.
#include "entry/entry_point.h"

#include <cstring>
#include <memory>
#include <new>

#include "entry/driver.h"
#include "fileio/file_access.h"
#include "input/spill_queue.h"
#include "mrxt/mrxt.h"
#include "options/options.h"
#include "tokens/run_context.h"

namespace mrxt {

namespace {

const char* orEmpty(const char* text) { return text != nullptr ? text : ""; }

// "/V" and the version text, or "/V0" when there is none. A longer text is
// cut here harmlessly: the option keeps at most seven characters of it.
void fillVersionOption(EntryBuffers& e, const char* versionText) {
    e.versionOption[0] = '/';
    e.versionOption[1] = 'V';
    const char* text = versionText[0] != '\0' ? versionText : "0";
    copyLimited(e.versionOption + 2, text, static_cast<int>(sizeof e.versionOption) - 2);
}

void fillReport(const RunContext& rc, RunReport* report) {
    if (report == nullptr) return;
    report->filesOpened = rc.files.opened;
    report->filesClosed = rc.files.closed;
    report->heapBlocksLive = rc.heap.liveBlocks;
    report->heapPeak = rc.heap.peak;
    report->spillQueuesLive = static_cast<uint32_t>(rc.spill.liveCount);
    report->faultMet = rc.heap.faultMet || rc.files.faultMet;
    report->faultPosition = rc.files.faultPosition;
    report->closingReached = rc.state.closingReached;
#ifdef MRXT_COUNT_SHORTCUTS
    report->shortcuts = rc.shortcuts;
#endif
}

}  // namespace

StatusCode buildArgumentVector(RunContext& rc, const char* intermediatePath, const char* documentPath,
                               const char* versionText, const char* extraOption) {
    EntryBuffers& e = rc.entry;
    const char* intermediate = orEmpty(intermediatePath);
    const char* document = orEmpty(documentPath);
    const char* extra = orEmpty(extraOption);
    bool haveIntermediate = intermediate[0] != '\0';
    bool haveExtra = extra[0] != '\0';

    if (haveIntermediate) {
        std::memcpy(e.intermediateOption, "/T=", 3);
        int copied = copyLimited(e.intermediateOption + 3, intermediate, kPathCapacity);
        if (intermediate[copied] != '\0') {
            e.intermediateOption[3] = '\0';
            rc.state.intermediatePathRefused = true;
        }
    }

    int copied = copyLimited(e.documentPath, document, kPathCapacity);
    bool documentFits = document[copied] == '\0';
    if (!documentFits) e.documentPath[0] = '\0';

    fillVersionOption(e, orEmpty(versionText));

    // The buffer holds four more characters than the longest path option
    // ("/PE=" and a whole path), so an option cut here is refused just as
    // the whole of it would be; every other option ignores what follows.
    if (haveExtra) copyLimited(e.extraOption, extra, static_cast<int>(sizeof e.extraOption));

    e.programName[0] = '\0';
    e.vector[0] = e.programName;
    e.vector[1] = e.documentPath;
    e.vector[2] = e.versionOption;
    e.vector[3] = e.noOption;
    e.vector[4] = nullptr;
    e.vector[5] = nullptr;
    e.count = 4;
    if (haveIntermediate) e.vector[e.count++] = e.intermediateOption;
    if (haveExtra) e.vector[e.count++] = e.extraOption;

    return documentFits ? statusOk : statusCannotCreateDocument;
}

StatusCode runEntry(const char* intermediatePath, const char* documentPath, const char* versionText,
                    const char* extraOption, const RunSettings& settings, RunReport* report) {
    // Default-initialised, not value-initialised: every field has its start
    // value, and the spill slots' name buffers are not cleared for nothing.
    std::unique_ptr<RunContext> owned(settings.contextAllocationFails ? nullptr : new (std::nothrow) RunContext);
    if (owned == nullptr) {
        if (report != nullptr) *report = RunReport{};
        return statusNoMemory;
    }
    RunContext& rc = *owned;
    LocalInit(rc.heap, settings.heapBudget);
    rc.heap.failAt = settings.heapFailAt;
    rc.heap.failPersistent = settings.heapFailPersistent;
    rc.files.failOp = settings.fileFailOp;
    rc.files.failAt = settings.fileFailAt;
    rc.files.failPersistent = settings.fileFailPersistent;
    rc.files.clock = settings.clock;
    rc.byteByByte = settings.byteByByte;
    rc.keepIntermediate = settings.keepIntermediate;
    rc.spillNear = settings.spillNear;
    rc.listedName = settings.listedName;
    rc.progress.callback = settings.progress;
    rc.progress.user = settings.progressUser;

    // A document path that does not fit is refused before anything is
    // created: a cut path would name another file.
    StatusCode result =
        buildArgumentVector(rc, intermediatePath, documentPath, versionText, extraOption);
    if (result == statusOk) {
        result = runConversion(rc, rc.entry.count, rc.entry.vector);
        // A run that went through its closing after the host cancelled it
        // ends where reading stopped: its document is cut off, warnings or
        // not, and is no result. (A failure latched on the way stays the
        // result, as closeRun returns it.)
        if ((result == statusOk || result == statusWarnings) && rc.state.cancelFlag == 1) {
            if (!settings.keepCancelledDocument) deleteFile(rc, rc.entry.documentPath);
            result = statusCancelled;
        }
    }

    // A queue of pushed-back bytes that reading never drained (a cancelled
    // run) goes with its temporary file.
    destroyAllSpillQueues(rc);
    fillReport(rc, report);
    // The report shows any leak; the host must not keep it.
    LocalReleaseAll(rc.heap);
    platformCloseAll(rc.files);
    return result;
}

}  // namespace mrxt

namespace {

struct HostCallback {
    MrxtProgressCallback function;
};

int16_t callHost(void* user, int16_t percent) { return static_cast<HostCallback*>(user)->function(percent); }

}  // namespace

extern "C" int16_t MRXT(const char* intermediatePath, const char* documentPath, const char* versionText,
                        const char* extraOption, MrxtProgressCallback progressCallback) {
    HostCallback host{progressCallback};
    mrxt::RunSettings settings;
    if (progressCallback != nullptr) {
        settings.progress = callHost;
        settings.progressUser = &host;
    }
    return mrxt::runEntry(intermediatePath, documentPath, versionText, extraOption, settings, nullptr);
}
