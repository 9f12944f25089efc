// The token table: each known command's packed token code, the character the
// dispatcher writes before the handler runs, and the handler.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

#include "core/status.h"

namespace mrxt {

struct OutputRun;

// A row's handler, called once the command's token is read. It reads the rest
// of the command from the run's input stream and writes to its output stream,
// both reached through rc; no file is named, as the streams hold their own.
// `buffer` is the run's work buffer, with the row's character in buffer[0]
// (see ConversionState::workBuffer); `code` is the row's code, by which a
// handler of several rows tells them apart. Returns 0 with the command's RS
// in buffer[0] when the command ended on it, else a status code.
using TokenHandler = int16_t (*)(OutputRun& rc, uint8_t* buffer, TokenCode code);

struct TokenRow {
    // The token's three characters as a command spells them ("HNL"), in
    // capitals and digits; they pack into code, which the table checks when
    // it is compiled.
    char spelling[4];
    TokenCode code;
    // In buffer[0] when the handler runs: 0 none; 1-127 written first by the
    // handler (the writeCharacterThen rows); 128-255 for the handler to use.
    uint8_t outputCharacter;
    TokenHandler handler;
};

constexpr int kTokenRows = 54;
extern const TokenRow kTokenTable[kTokenRows];

// The first row holding code, or nullptr.
const TokenRow* findTokenRow(TokenCode code);

// What the dispatcher needs of a row, where the look-up finds it: the code
// that stands at the place code hashes to (the row's only if it is code),
// the character and the handler.
struct TokenSlot {
    TokenCode code;
    uint8_t outputCharacter;
    TokenHandler handler;
};

// The slot of code's place; its code is code only where a row holds code.
const TokenSlot& tokenSlotFor(TokenCode code);

// The slot of a token's three characters, keyed as tokenKey keys them; its
// key is that only where a row's token is spelt so (in capitals and digits),
// and then the rest is what tokenSlotFor holds for the code the characters
// pack into.
struct SpellingSlot {
    uint32_t key;
    TokenCode code;
    uint8_t outputCharacter;
    TokenHandler handler;
};
const SpellingSlot& spellingSlotFor(uint32_t key);

// The key of the token characters in buffer[0, 3) with a zero in buffer[3]:
// the first character in the lowest byte.
inline uint32_t tokenKey(const uint8_t* buffer) {
    uint32_t key;
    std::memcpy(&key, buffer, sizeof key);
    if constexpr (std::endian::native == std::endian::big) key = __builtin_bswap32(key);
    return key;
}

}  // namespace mrxt
