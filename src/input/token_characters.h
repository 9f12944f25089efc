// The three characters of a command's token packed into its 16-bit code, in
// a form the compiler can also evaluate, so that tables keyed by the
// characters themselves can be made when the program is compiled.
#pragma once

#include <cstdint>

#include "core/status.h"

namespace mrxt {

// " ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789": a character's token value is its
// position here.
inline constexpr char kTokenAlphabet[38] = " ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";

namespace token_characters {

constexpr int kAlphabetTerminator = 37;  // position of the alphabet's zero byte

// The third character's value: a capital letter stands for itself (its high
// bits fall off in the shift), anything else is looked up in the alphabet
// from its terminating zero downwards. The space at position 0 is never
// compared, so a space, like any character not found, gives 0.
constexpr unsigned searchThirdCharacter(uint8_t c) {
    if (c >= 'A' && c <= 'Z') return c;
    for (int p = kAlphabetTerminator; p >= 1; --p) {
        if (static_cast<uint8_t>(kTokenAlphabet[p]) == c) return static_cast<unsigned>(p);
    }
    return 0;
}

// The second and third characters' parts of the code for every byte, in
// their places: the second character's value shifted in 16 bits (a byte
// below 64 wraps), the third one's search.
struct Parts {
    uint16_t second[256] = {};
    uint16_t third[256] = {};
};

constexpr Parts makeParts() {
    Parts t;
    for (int c = 0; c < 256; ++c) {
        t.second[c] = static_cast<uint16_t>(static_cast<uint16_t>(c - 64) << 5);
        t.third[c] = static_cast<uint16_t>(searchThirdCharacter(static_cast<uint8_t>(c)) << 10);
    }
    return t;
}

inline constexpr Parts kParts = makeParts();

}  // namespace token_characters

// The first two characters are neither looked up nor masked: one below 64
// enters as a 16-bit two's complement and sets bits of other fields.
constexpr TokenCode packTokenCharacters(uint8_t first, uint8_t second, uint8_t third) {
    auto c0 = static_cast<uint16_t>(first - 64);
    return static_cast<TokenCode>(c0 | token_characters::kParts.second[second] | token_characters::kParts.third[third]);
}

}  // namespace mrxt
