// Byte values of the document body with a meaning of their own.
#pragma once

#include <cstdint>

namespace mrxt {

constexpr uint8_t kBodyStart = 12;  // first byte of every body
constexpr uint8_t kSpace = 32;
constexpr uint8_t kEndOfText = 14;

}  // namespace mrxt
