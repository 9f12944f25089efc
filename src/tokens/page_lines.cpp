// Placeholder bodies: each operation is filled in by its subsystem.
#include "tokens/page_lines.h"

#include "entry/run_context.h"

namespace mrxt {

int16_t setPageHeader(RunContext&, FileHandle, FileHandle, uint8_t*, TokenCode) { return 0; }
int16_t setPageFooter(RunContext&, FileHandle, FileHandle, uint8_t*, TokenCode) { return 0; }
int32_t collectPageLine(RunContext&, FileHandle, uint8_t*, uint8_t*, uint8_t*, int16_t, int16_t) { return 0; }

}  // namespace mrxt
