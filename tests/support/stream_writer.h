// Writes intermediate streams readably: text, and commands named by their
// token's spelling with their fields.
//
//   StreamWriter s;
//   s.text("Title").cmd("HNL").text("Body ").cmd("FIC", {"ABC"});
//
// cmd() writes ESC GS, the three token characters, each field followed by US,
// and RS. open() writes only ESC GS and the token, for hand-made commands.
#pragma once

#include <array>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

namespace mrxt::test {

constexpr char kEsc = 27, kGs = 29, kRs = 30, kUs = 31;

// The three token characters whose packed code is `code`.
std::array<char, 3> tokenCharacters(uint16_t code);

// A command's token: its three characters, spelt as a person reads them
// (Token("HNL")), or those of a packed code, for tokens that no row of the
// token table spells and whose code is the point (Token(0x10C8)).
struct Token {
    constexpr Token(const char (&spelling)[4]) : characters{spelling[0], spelling[1], spelling[2]} {}
    Token(uint16_t code) : characters(tokenCharacters(code)) {}
    bool operator==(const Token&) const = default;
    std::array<char, 3> characters;
};

class StreamWriter {
public:
    StreamWriter& text(std::string_view t) { bytes_.append(t); return *this; }
    StreamWriter& byte(uint8_t b) { bytes_.push_back(static_cast<char>(b)); return *this; }
    StreamWriter& repeat(std::string_view t, int times) {
        for (int i = 0; i < times; ++i) bytes_.append(t);
        return *this;
    }
    // ESC GS and the token characters, nothing else.
    StreamWriter& open(Token token);
    // A whole command: every field is followed by US, then RS.
    StreamWriter& cmd(Token token, std::initializer_list<std::string_view> fields = {});
    // A command whose fields are separated (not followed) by US, ended by RS.
    StreamWriter& cmdSeparated(Token token, std::initializer_list<std::string_view> fields);
    StreamWriter& us() { return byte(31); }
    StreamWriter& rs() { return byte(30); }
    const std::string& str() const { return bytes_; }
    size_t size() const { return bytes_.size(); }

private:
    std::string bytes_;
};

}  // namespace mrxt::test
