// Placeholder bodies: each operation is filled in by its subsystem.
#include "output/output_stream.h"

#include "entry/run_context.h"

namespace mrxt {

int16_t putByte(RunContext&, uint8_t) { return 0; }
int16_t writeText(RunContext&, FileHandle, const uint8_t*, int16_t) { return 0; }
int16_t writeRaw(RunContext&, FileHandle, const uint8_t*, int16_t) { return 0; }
int16_t readBack(RunContext&) { return 0; }
int16_t takeBackText(RunContext&) { return 0; }
int16_t closeStreams(RunContext&) { return 0; }
void releaseStreams(RunContext&) {}

}  // namespace mrxt
