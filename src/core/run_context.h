// The ground floor of the run context: the records every floor of the filter
// shares, and the settings of the run. Each floor above widens it by its own
// records (InputRun in input/, OutputRun in output/, RunCore in tokens/),
// so an operation's parameter names the floor it works on, and a floor
// cannot reach the records of one above it. One object of the widest kind
// holds every record of a run; runs are independent of each other.
#pragma once

#include "core/conversion_state.h"
#include "core/progress.h"
#include "core/shortcut_counts.h"
#include "platform/file_services.h"
#include "platform/local_heap.h"

namespace mrxt {

// The entry point's copies of the host's strings, kept for the whole run.
struct EntryBuffers {
    char intermediateOption[3 + kPathCapacity] = {};  // "/T=" and the path
    char documentPath[kPathCapacity] = {};
    char versionOption[2 + kPathCapacity] = {};       // "/V" and the version text
    char extraOption[kPathCapacity + 8] = {};
    char programName[1] = {};
    char noOption[3] = {'/', 'N', '\0'};
    char* vector[6] = {};
    int count = 0;
};

struct RunCore {
    ConversionState state;
    LocalHeap heap;
    FileServices files;
    ProgressState progress;
    EntryBuffers entry;
    // Every byte goes the byte-by-byte way: the shortcuts that take runs of
    // bytes in place (plain text, fields, tokens, the wrap in memory) stand
    // aside. They must give exactly what this gives; tests compare the two.
    bool byteByByte = false;
    // The closing leaves the intermediate file; spill files go beside
    // spillNear when it is set (see RunSettings).
    bool keepIntermediate = false;
    const char* spillNear = nullptr;
    // The document's name in the exception list; nullptr: its path.
    const char* listedName = nullptr;
#ifdef MRXT_COUNT_SHORTCUTS
    ShortcutCounts shortcuts;
#endif
};

// reportProgress(rc, n), with no call while the count stays short of the
// next step.
[[gnu::always_inline]] inline void countProgress(RunCore& rc, int16_t n) {
    ProgressState& p = rc.progress;
    if (p.consumed + n < p.threshold) {
        p.consumed += n;
        return;
    }
    reportProgress(rc, n);
}

}  // namespace mrxt
