// The bytes that build commands in the stream.
#pragma once

#include <cstdint>

namespace mrxt::notation {

constexpr uint8_t kEsc = 27;  // opens a command
constexpr uint8_t kGs = 29;   // follows the ESC
constexpr uint8_t kRs = 30;   // ends a command
constexpr uint8_t kUs = 31;   // ends a field

}  // namespace mrxt::notation
