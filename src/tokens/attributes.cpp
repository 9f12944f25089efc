// Placeholder bodies: each operation is filled in by its subsystem.
#include "tokens/attributes.h"

#include "entry/run_context.h"

namespace mrxt {

int16_t setAttribute(RunContext&, FileHandle, FileHandle, uint8_t*, TokenCode) { return 0; }
int16_t clearAttribute(RunContext&, FileHandle, FileHandle, uint8_t*, TokenCode) { return 0; }
int16_t writeLiteralCharacter(RunContext&, FileHandle, FileHandle, uint8_t*, TokenCode) { return 0; }

}  // namespace mrxt
