// The word processor's own command lines in the body: yes/no lines, field
// lines and the printer line.
#pragma once

#include <cstdint>

#include "entry/status.h"

namespace mrxt {

int16_t writeYesNoLine(RunContext& rc, FileHandle document, FileHandle input, uint8_t* buffer, TokenCode code);
int16_t writeFieldLine(RunContext& rc, FileHandle document, FileHandle input, uint8_t* buffer, TokenCode code);
int16_t writePrinterLine(RunContext& rc, FileHandle document, FileHandle input, uint8_t* buffer, TokenCode code);

}  // namespace mrxt
