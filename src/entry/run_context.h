// The run context: the ConversionState and every private record of one run.
// It is handed to every operation, so runs are independent of each other.
#pragma once

#include "entry/conversion_state.h"
#include "entry/progress.h"
#include "input/input_stream.h"
#include "input/spill_queue.h"
#include "output/breaks.h"
#include "output/output_stream.h"
#include "output/word_wrap.h"
#include "platform/file_services.h"
#include "platform/local_heap.h"
#include "tokens/unknown_tokens.h"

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

struct RunContext {
    ConversionState state;
    LocalHeap heap;
    FileServices files;
    ProgressState progress;
    InputStream input;
    OutputStream output;
    SpillTable spill;
    ExceptionListState exceptions;
    WrapState wrap;
    BreakState breaks;
    EntryBuffers entry;
    // Every byte goes the byte-by-byte way: the shortcuts that take runs of
    // bytes in place (plain text, fields, tokens, the wrap in memory) stand
    // aside. They must give exactly what this gives; tests compare the two.
    bool byteByByte = false;
    // The closing leaves the intermediate file; spill files go beside
    // spillNear when it is set (see RunSettings).
    bool keepIntermediate = false;
    const char* spillNear = nullptr;
};

}  // namespace mrxt
