// Page layout settings: page length and settings, margins, tab codes and stops.
#pragma once

#include <cstdint>

#include "core/status.h"

namespace mrxt {

struct OutputRun;

int16_t setPageLength(OutputRun& rc, uint8_t* buffer, TokenCode code);
int16_t setPageSettingAt2(OutputRun& rc, uint8_t* buffer, TokenCode code);
int16_t setPageSettingAt4(OutputRun& rc, uint8_t* buffer, TokenCode code);
int16_t shiftMargins(OutputRun& rc, uint8_t* buffer, TokenCode code);
int16_t setMargins(OutputRun& rc, uint8_t* buffer, TokenCode code);
int16_t setTabCodes(OutputRun& rc, uint8_t* buffer, TokenCode code);
int16_t setTabStops(OutputRun& rc, uint8_t* buffer, TokenCode code);

}  // namespace mrxt
