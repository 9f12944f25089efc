// Line, paragraph and page breaks, the end-of-text mark, the single space, and
// the common tail that consumes the rest of a command.
#pragma once

#include <cstdint>

#include "entry/status.h"

namespace mrxt {

struct BreakState {
    uint8_t freshLineScratch[4] = {};  // startFreshLine's own one-byte buffer
};

int16_t breakLine(RunContext& rc, FileHandle document, FileHandle input, uint8_t* buffer, TokenCode code);
int16_t startFreshLine(RunContext& rc, FileHandle document, FileHandle input);
void endCommandLine(RunContext& rc, FileHandle document, FileHandle input, uint8_t* buffer);
int16_t consumeRestOfCommand(RunContext& rc, FileHandle input, uint8_t* buffer, bool finalUnit);

int16_t writeSpace(RunContext& rc, FileHandle document, FileHandle input, uint8_t* buffer, TokenCode code);
int16_t writePageBreak(RunContext& rc, FileHandle document, FileHandle input, uint8_t* buffer, TokenCode code);
int16_t writeEndMark(RunContext& rc, FileHandle document, FileHandle input, uint8_t* buffer, TokenCode code);
int16_t breakAfterHyphen(RunContext& rc, FileHandle document, FileHandle input, uint8_t* buffer, TokenCode code);

}  // namespace mrxt
