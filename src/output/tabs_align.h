// Tabs, indents, centring and right alignment, all written as runs of spaces.
#pragma once

#include <cstdint>

#include "core/status.h"

namespace mrxt {

struct OutputRun;

int16_t advanceToTab(OutputRun& rc, uint8_t* buffer, TokenCode code);
int16_t indentToColumn(OutputRun& rc, uint8_t* buffer, TokenCode code);
int16_t resetIndent(OutputRun& rc, uint8_t* buffer, TokenCode code);
int16_t alignText(OutputRun& rc, uint8_t* buffer, TokenCode code);

}  // namespace mrxt
