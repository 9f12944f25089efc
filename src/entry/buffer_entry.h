// A conversion in memory: the stream comes from the caller's bytes, the
// document goes back in a block of memory. The run itself is the one of
// runEntry, over memory files that stand in for the input and the document.
#pragma once

#include <cstddef>
#include <cstdint>

#include "entry/entry_point.h"

namespace mrxt {

struct BufferRun {
    const void* input = nullptr;
    size_t inputSize = 0;
    const char* versionText = nullptr;
    const char* extraOption = nullptr;
    // Where the run's spill files go; nullptr or empty: a private temporary
    // directory, removed before the call returns.
    const char* spillDirectory = nullptr;
    // False: the stream and the document are files of the private directory,
    // as on a system without memory files, so that the tests reach that way.
    bool memoryFiles = true;
};

// The document of a run that converted (status 0 or 12), in a block of
// std::malloc; nullptr and 0 after any other.
struct BufferDocument {
    unsigned char* bytes = nullptr;
    size_t size = 0;
};

// settings gives the progress callback, the heap budget and the fault seams;
// where its run keeps its input and puts its spill files is set here. What
// this call sets up around the run goes whatever the outcome: the memory
// files, and the private directory with every file in it.
StatusCode runBufferEntry(const BufferRun& run, const RunSettings& settings, RunReport* report,
                          BufferDocument* document);

}  // namespace mrxt
