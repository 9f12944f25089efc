// Line, paragraph and page breaks, the end-of-text mark, the single space, and
// the common tail that consumes the rest of a command.
#pragma once

#include <cstdint>

#include "entry/status.h"

namespace mrxt {

// The text an alignment collects before it pads for it.
constexpr int16_t kAlignCollectionSize = 500;

struct BreakState {
    uint8_t freshLineScratch[4] = {};  // startFreshLine's own one-byte buffer
    // The alignment's collection block: charged to the heap while in use, as
    // a block of the heap would be.
    uint8_t alignCollection[kAlignCollectionSize] = {};
};

int16_t breakLine(RunContext& rc, FileHandle document, FileHandle input, uint8_t* buffer, TokenCode code);
int16_t startFreshLine(RunContext& rc, FileHandle document, FileHandle input);
void endCommandLine(RunContext& rc, FileHandle document, FileHandle input, uint8_t* buffer);
int16_t consumeRestOfCommand(RunContext& rc, FileHandle input, uint8_t* buffer, bool finalUnit);

// Scans of the bytes [0, n) of a run: the index of the first US or RS (where
// a field ends), or of the first byte of the value; n when there is none.
int32_t fieldEndIn(const uint8_t* run, int32_t n);
int32_t firstByteIn(const uint8_t* run, int32_t n, uint8_t value);

int16_t writeSpace(RunContext& rc, FileHandle document, FileHandle input, uint8_t* buffer, TokenCode code);
int16_t writePageBreak(RunContext& rc, FileHandle document, FileHandle input, uint8_t* buffer, TokenCode code);
int16_t writeEndMark(RunContext& rc, FileHandle document, FileHandle input, uint8_t* buffer, TokenCode code);
int16_t breakAfterHyphen(RunContext& rc, FileHandle document, FileHandle input, uint8_t* buffer, TokenCode code);

}  // namespace mrxt
