// Placeholder bodies: each operation is filled in by its subsystem.
#include "input/fields.h"

#include "entry/run_context.h"

namespace mrxt {

TokenCode packTokenCode(const uint8_t*) { return 0; }
int16_t readDecimalField(RunContext&) { return 0; }
int16_t readHexField(RunContext&) { return 0; }
void skipCommand(RunContext&) {}
void skipToCommandEnd(RunContext&) {}
int16_t peekForToken(RunContext&, TokenCode) { return 0; }
void consumeLeadingCommand(RunContext&) {}
void parseNumberText(const char*, int16_t*) {}

}  // namespace mrxt

namespace mrxt {
const char kTokenAlphabet[38] = " ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
}
