// The token table: each known command's packed token code, the character the
// dispatcher writes before the handler runs, and the handler.
#pragma once

#include <cstdint>

#include "entry/status.h"

namespace mrxt {

using TokenHandler = int16_t (*)(RunContext& rc, FileHandle document, FileHandle input, uint8_t* buffer,
                                 TokenCode code);

struct TokenRow {
    uint8_t outputCharacter;  // 0 none; 1-127 written; 128-255 handed to the handler
    TokenCode code;
    TokenHandler handler;
};

constexpr int kTokenRows = 54;
extern const TokenRow kTokenTable[kTokenRows];

// The first row holding code, or nullptr.
const TokenRow* findTokenRow(TokenCode code);

}  // namespace mrxt
