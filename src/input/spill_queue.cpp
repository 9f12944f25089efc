// Placeholder bodies: each operation is filled in by its subsystem.
#include "input/spill_queue.h"

#include "entry/run_context.h"

namespace mrxt {

int16_t createSpillQueue(RunContext&, int16_t) { return 0; }
int16_t pushSpillByte(RunContext&, uint8_t, int16_t) { return 0; }
int16_t popSpillByte(RunContext&, int16_t) { return 0; }
int16_t destroySpillQueue(RunContext&, int16_t) { return 0; }
void destroyAllSpillQueues(RunContext&) {}
bool makeSpillFileName(RunContext&, const char*, char*, size_t) { return false; }

}  // namespace mrxt
