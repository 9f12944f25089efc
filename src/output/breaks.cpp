// Placeholder bodies: each operation is filled in by its subsystem.
#include "output/breaks.h"

#include "entry/run_context.h"

namespace mrxt {

int16_t breakLine(RunContext&, FileHandle, FileHandle, uint8_t*, TokenCode) { return 0; }
int16_t startFreshLine(RunContext&, FileHandle, FileHandle) { return 0; }
void endCommandLine(RunContext&, FileHandle, FileHandle, uint8_t*) {}
int16_t consumeRestOfCommand(RunContext&, FileHandle, uint8_t*, bool) { return 0; }
int16_t writeSpace(RunContext&, FileHandle, FileHandle, uint8_t*, TokenCode) { return 0; }
int16_t writePageBreak(RunContext&, FileHandle, FileHandle, uint8_t*, TokenCode) { return 0; }
int16_t writeEndMark(RunContext&, FileHandle, FileHandle, uint8_t*, TokenCode) { return 0; }
int16_t breakAfterHyphen(RunContext&, FileHandle, FileHandle, uint8_t*, TokenCode) { return 0; }

}  // namespace mrxt
