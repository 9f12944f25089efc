// Page header and footer lines, collected into the header block.
#pragma once

#include <cstdint>

#include "entry/status.h"

namespace mrxt {

int16_t setPageHeader(RunContext& rc, FileHandle document, FileHandle input, uint8_t* buffer, TokenCode code);
int16_t setPageFooter(RunContext& rc, FileHandle document, FileHandle input, uint8_t* buffer, TokenCode code);
// The token code that ended the line (0x31C8 or 0x60C8), or 2 / 5.
int32_t collectPageLine(RunContext& rc, FileHandle input, uint8_t* area, uint8_t* lengthByte, uint8_t* buffer,
                        int16_t kind, int16_t line);

}  // namespace mrxt
