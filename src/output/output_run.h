// The run context as far as the output floor sees it: the input floor's
// part and the output's own records (the stream, the wrap, the breaks).
#pragma once

#include <cstdint>

#include "input/input_stream.h"
#include "output/output_stream.h"
#include "output/word_wrap.h"

namespace mrxt {

// The text an alignment collects before it pads for it.
constexpr int16_t kAlignCollectionSize = 500;

struct BreakState {
    uint8_t freshLineScratch[4] = {};  // startFreshLine's own one-byte buffer
    // The alignment's collection block: charged to the heap while in use, as
    // a block of the heap would be.
    uint8_t alignCollection[kAlignCollectionSize] = {};
};

struct OutputRun : InputRun {
    OutputStream output;
    WrapState wrap;
    BreakState breaks;
};

}  // namespace mrxt
