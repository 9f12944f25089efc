// Character attributes and the literal-character command.
#pragma once

#include <cstdint>

#include "core/status.h"

namespace mrxt {

struct OutputRun;

// A character of the text (33 to 127) under the attribute in attributeByte:
// a character below 64 gets 0xC0 added and clears the attribute byte's 0x10
// bit, any other gets 0x80 and sets it, so a reader can tell the two apart.
inline uint8_t encodeAttributed(uint8_t& attributeByte, uint8_t c) {
    if (c < 64) {
        attributeByte = static_cast<uint8_t>(attributeByte & ~0x10);
        return static_cast<uint8_t>(c | 0xC0);
    }
    attributeByte = static_cast<uint8_t>(attributeByte | 0x10);
    return static_cast<uint8_t>(c | 0x80);
}

int16_t setAttribute(OutputRun& rc, uint8_t* buffer, TokenCode code);
int16_t clearAttribute(OutputRun& rc, uint8_t* buffer, TokenCode code);
int16_t writeLiteralCharacter(OutputRun& rc, uint8_t* buffer, TokenCode code);

}  // namespace mrxt
