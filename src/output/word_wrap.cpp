// Placeholder bodies: each operation is filled in by its subsystem.
#include "output/word_wrap.h"

#include "entry/run_context.h"

namespace mrxt {

int16_t reserveColumns(RunContext&, int16_t, FileHandle) { return 0; }
int16_t reserveSpaceColumn(RunContext&, FileHandle) { return 0; }
void markAttributePair(RunContext&) {}
void noteDroppedSpace(RunContext&) {}

}  // namespace mrxt
