// Placeholder bodies: each operation is filled in by its subsystem.
#include "output/tabs_align.h"

#include "entry/run_context.h"

namespace mrxt {

int16_t advanceToTab(RunContext&, FileHandle, FileHandle, uint8_t*, TokenCode) { return 0; }
int16_t indentToColumn(RunContext&, FileHandle, FileHandle, uint8_t*, TokenCode) { return 0; }
int16_t resetIndent(RunContext&, FileHandle, FileHandle, uint8_t*, TokenCode) { return 0; }
int16_t alignText(RunContext&, FileHandle, FileHandle, uint8_t*, TokenCode) { return 0; }

}  // namespace mrxt
