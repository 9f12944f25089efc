// Page header and footer lines, collected into the header block.
#pragma once

#include <cstdint>

#include "core/status.h"

namespace mrxt {

struct OutputRun;

int16_t setPageHeader(OutputRun& rc, uint8_t* buffer, TokenCode code);
int16_t setPageFooter(OutputRun& rc, uint8_t* buffer, TokenCode code);
// The result of collectPageLine when the input ends inside the text.
constexpr int32_t kPageTextInputEnded = -1;

// Collects one line of page header or footer text into the 71-byte area and
// its length byte. Returns the token code that ended the line (0x31C8 or
// 0x60C8), kPageTextInputEnded, 2 for a failed read, or 5 for a command that
// is cut off or lacks its GS.
// `stored` bytes of the line may already stand in the area, taken by the
// caller as the collection would have taken them.
int32_t collectPageLine(OutputRun& rc, uint8_t* area, uint8_t* lengthByte, uint8_t* buffer, int16_t kind, int16_t line,
                        int16_t stored = 0);

}  // namespace mrxt
