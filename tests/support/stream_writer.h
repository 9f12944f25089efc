// Writes intermediate streams readably: text, and commands named by their
// token code with their fields.
//
//   StreamWriter s;
//   s.text("Title").cmd(0x31C8).text("Body ").cmd(0x0D26, {"ABC"});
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

class StreamWriter {
public:
    StreamWriter& text(std::string_view t) { bytes_.append(t); return *this; }
    StreamWriter& byte(uint8_t b) { bytes_.push_back(static_cast<char>(b)); return *this; }
    StreamWriter& repeat(std::string_view t, int times) {
        for (int i = 0; i < times; ++i) bytes_.append(t);
        return *this;
    }
    // ESC GS and the token characters, nothing else.
    StreamWriter& open(uint16_t code);
    // A whole command: every field is followed by US, then RS.
    StreamWriter& cmd(uint16_t code, std::initializer_list<std::string_view> fields = {});
    // A command whose fields are separated (not followed) by US, ended by RS.
    StreamWriter& cmdSeparated(uint16_t code, std::initializer_list<std::string_view> fields);
    StreamWriter& us() { return byte(31); }
    StreamWriter& rs() { return byte(30); }
    const std::string& str() const { return bytes_; }
    size_t size() const { return bytes_.size(); }

private:
    std::string bytes_;
};

}  // namespace mrxt::test
