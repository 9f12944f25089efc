// The command dispatcher and the handlers that only consume their command.
#pragma once

#include <cstdint>

#include "core/status.h"

namespace mrxt {

struct OutputRun;
struct RunContext;

// Called right after the ESC has been read and counted.
int16_t dispatchCommand(RunContext& rc, uint8_t* buffer);
// The two halves of dispatchCommand. The GS and the three token characters
// into buffer[0, 3), read and counted as the single reads would: statusOk, or
// the code that ends the command.
int16_t readCommandToken(RunContext& rc, uint8_t* buffer);
// The command of the token in buffer[0, 3), read and counted.
int16_t dispatchToken(RunContext& rc, uint8_t* buffer);
// The same where buffer[3] is already 0 (and was written with the token, in
// one store): a token spelt as a row's is found by its characters.
int16_t dispatchSpelledToken(RunContext& rc, uint8_t* buffer);

int16_t ignoreCommand(OutputRun& rc, uint8_t* buffer, TokenCode code);
// The rows whose character (1 to 127, in buffer[0]) goes onto the line before
// their command is handled: it is written, reserved as a space where it is one,
// then the command ignored or the line broken after the hyphen.
int16_t writeCharacterThenIgnore(OutputRun& rc, uint8_t* buffer, TokenCode code);
int16_t writeCharacterThenBreakAfterHyphen(OutputRun& rc, uint8_t* buffer, TokenCode code);
int16_t ignoreCommandUncounted(OutputRun& rc, uint8_t* buffer, TokenCode code);
int16_t ignoreAfterNumber(OutputRun& rc, uint8_t* buffer, TokenCode code);
int16_t ignoreHexPairs(OutputRun& rc, uint8_t* buffer, TokenCode code);

}  // namespace mrxt
