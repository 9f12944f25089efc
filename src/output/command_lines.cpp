// Placeholder bodies: each operation is filled in by its subsystem.
#include "output/command_lines.h"

#include "entry/run_context.h"

namespace mrxt {

int16_t writeYesNoLine(RunContext&, FileHandle, FileHandle, uint8_t*, TokenCode) { return 0; }
int16_t writeFieldLine(RunContext&, FileHandle, FileHandle, uint8_t*, TokenCode) { return 0; }
int16_t writePrinterLine(RunContext&, FileHandle, FileHandle, uint8_t*, TokenCode) { return 0; }

}  // namespace mrxt
