/*
 * Builds command bytes for test streams; cmd and cmdSeparated both start through open and differ
 * only in where US goes.
 */
#include "support/stream_writer.h"

namespace mrxt::test {

// Five bits, five bits, then six: 0x10C8 splits into 8, 6 and 4, giving H, F, D. Top values 38 to
// 63 fall back to a space.
std::array<char, 3> tokenCharacters(uint16_t code) {
    static const char alphabet[] = " ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";  // position 37: the zero byte
    return {static_cast<char>((code & 31) + 64), static_cast<char>(((code >> 5) & 31) + 64),
            alphabet[(code >> 10) <= 37 ? (code >> 10) : 0]};
}

StreamWriter& StreamWriter::open(Token token) {
    bytes_.push_back(kEsc);
    bytes_.push_back(kGs);
    // Appended by length, since the third character may be the zero byte.
    bytes_.append(token.characters.data(), 3);
    return *this;
}

StreamWriter& StreamWriter::cmd(Token token, std::initializer_list<std::string_view> fields) {
    open(token);
    for (auto f : fields) {
        bytes_.append(f);
        bytes_.push_back(kUs);
    }
    bytes_.push_back(kRs);
    return *this;
}

StreamWriter& StreamWriter::cmdSeparated(Token token, std::initializer_list<std::string_view> fields) {
    open(token);
    bool first = true;
    for (auto f : fields) {
        if (!first) bytes_.push_back(kUs);
        bytes_.append(f);
        first = false;
    }
    bytes_.push_back(kRs);
    return *this;
}

}  // namespace mrxt::test
