// Placeholder bodies: each operation is filled in by its subsystem.
#include "format/header_block.h"

#include "entry/run_context.h"

namespace mrxt {

void putHeaderWord(uint8_t*, uint16_t, uint16_t) {}
uint16_t getHeaderWord(const uint8_t*, uint16_t) { return 0; }
void fillDefaultHeaderBlock(uint8_t*) {}
int16_t initHeaderBlock(RunContext&, FileHandle, uint8_t*) { return 0; }

}  // namespace mrxt
