// Placeholder bodies: each operation is filled in by its subsystem.
#include "tokens/page_settings.h"

#include "entry/run_context.h"

namespace mrxt {

int16_t setPageLength(RunContext&, FileHandle, FileHandle, uint8_t*, TokenCode) { return 0; }
int16_t setPageSettingAt2(RunContext&, FileHandle, FileHandle, uint8_t*, TokenCode) { return 0; }
int16_t setPageSettingAt4(RunContext&, FileHandle, FileHandle, uint8_t*, TokenCode) { return 0; }
int16_t shiftMargins(RunContext&, FileHandle, FileHandle, uint8_t*, TokenCode) { return 0; }
int16_t setMargins(RunContext&, FileHandle, FileHandle, uint8_t*, TokenCode) { return 0; }
int16_t setTabCodes(RunContext&, FileHandle, FileHandle, uint8_t*, TokenCode) { return 0; }
int16_t setTabStops(RunContext&, FileHandle, FileHandle, uint8_t*, TokenCode) { return 0; }

}  // namespace mrxt
