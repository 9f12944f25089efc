// Page layout settings: page length and settings, margins, tab codes and stops.
#pragma once

#include <cstdint>

#include "entry/status.h"

namespace mrxt {

int16_t setPageLength(RunContext& rc, FileHandle document, FileHandle input, uint8_t* buffer, TokenCode code);
int16_t setPageSettingAt2(RunContext& rc, FileHandle document, FileHandle input, uint8_t* buffer, TokenCode code);
int16_t setPageSettingAt4(RunContext& rc, FileHandle document, FileHandle input, uint8_t* buffer, TokenCode code);
int16_t shiftMargins(RunContext& rc, FileHandle document, FileHandle input, uint8_t* buffer, TokenCode code);
int16_t setMargins(RunContext& rc, FileHandle document, FileHandle input, uint8_t* buffer, TokenCode code);
int16_t setTabCodes(RunContext& rc, FileHandle document, FileHandle input, uint8_t* buffer, TokenCode code);
int16_t setTabStops(RunContext& rc, FileHandle document, FileHandle input, uint8_t* buffer, TokenCode code);

}  // namespace mrxt
