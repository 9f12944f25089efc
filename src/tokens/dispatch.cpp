// Placeholder bodies: each operation is filled in by its subsystem.
#include "tokens/dispatch.h"

#include "entry/run_context.h"

namespace mrxt {

int16_t dispatchCommand(RunContext&, FileHandle, FileHandle, uint8_t*) { return 0; }
int16_t ignoreCommand(RunContext&, FileHandle, FileHandle, uint8_t*, TokenCode) { return 0; }
int16_t ignoreCommandUncounted(RunContext&, FileHandle, FileHandle, uint8_t*, TokenCode) { return 0; }
int16_t ignoreAfterNumber(RunContext&, FileHandle, FileHandle, uint8_t*, TokenCode) { return 0; }
int16_t ignoreHexPairs(RunContext&, FileHandle, FileHandle, uint8_t*, TokenCode) { return 0; }

}  // namespace mrxt
