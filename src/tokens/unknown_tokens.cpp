// Placeholder bodies: each operation is filled in by its subsystem.
#include "tokens/unknown_tokens.h"

#include "entry/run_context.h"

namespace mrxt {

int16_t reportUnknownToken(RunContext&, FileHandle, FileHandle, uint8_t*) { return 0; }
int16_t openExceptionList(RunContext&, const char*) { return 0; }
int16_t closeExceptionList(RunContext&) { return 0; }

}  // namespace mrxt
