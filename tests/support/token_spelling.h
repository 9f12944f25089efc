// The code a token's spelling packs into, for tests that hand a command's
// code to the filter's own functions: tokenCode("HNL") is the code of the row
// that the token table spells HNL.
#pragma once

#include <cstdint>

#include "core/status.h"
#include "input/token_characters.h"

namespace mrxt::test {

constexpr TokenCode tokenCode(const char (&spelling)[4]) {
    return packTokenCharacters(static_cast<uint8_t>(spelling[0]), static_cast<uint8_t>(spelling[1]),
                               static_cast<uint8_t>(spelling[2]));
}

}  // namespace mrxt::test
