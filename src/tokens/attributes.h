// Character attributes and the literal-character command.
#pragma once

#include <cstdint>

#include "entry/status.h"

namespace mrxt {

int16_t setAttribute(RunContext& rc, FileHandle document, FileHandle input, uint8_t* buffer, TokenCode code);
int16_t clearAttribute(RunContext& rc, FileHandle document, FileHandle input, uint8_t* buffer, TokenCode code);
int16_t writeLiteralCharacter(RunContext& rc, FileHandle document, FileHandle input, uint8_t* buffer,
                              TokenCode code);

}  // namespace mrxt
