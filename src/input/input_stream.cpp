// Placeholder bodies: each operation is filled in by its subsystem.
#include "input/input_stream.h"

#include "entry/run_context.h"

namespace mrxt {

int16_t openStreams(RunContext&, FileHandle, FileHandle, int16_t) { return 0; }
int16_t getInputByte(RunContext&) { return 0; }
int16_t readInput(RunContext&, FileHandle, uint8_t*, int16_t) { return 0; }
int16_t ungetInputByte(RunContext&, int16_t) { return 0; }

}  // namespace mrxt
