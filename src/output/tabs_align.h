// Tabs, indents, centring and right alignment, all written as runs of spaces.
#pragma once

#include <cstdint>

#include "entry/status.h"

namespace mrxt {

int16_t advanceToTab(RunContext& rc, FileHandle document, FileHandle input, uint8_t* buffer, TokenCode code);
int16_t indentToColumn(RunContext& rc, FileHandle document, FileHandle input, uint8_t* buffer, TokenCode code);
int16_t resetIndent(RunContext& rc, FileHandle document, FileHandle input, uint8_t* buffer, TokenCode code);
int16_t alignText(RunContext& rc, FileHandle document, FileHandle input, uint8_t* buffer, TokenCode code);

}  // namespace mrxt
