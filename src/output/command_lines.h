// The word processor's own command lines in the body: yes/no lines, field
// lines and the printer line.
#pragma once

#include <cstdint>

#include "core/status.h"

namespace mrxt {

struct OutputRun;

int16_t writeYesNoLine(OutputRun& rc, uint8_t* buffer, TokenCode code);
int16_t writeFieldLine(OutputRun& rc, uint8_t* buffer, TokenCode code);
int16_t writePrinterLine(OutputRun& rc, uint8_t* buffer, TokenCode code);

}  // namespace mrxt
