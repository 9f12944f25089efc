// Streams shown readably for the tests' tables: a command as {NAME|field|...}
// (the literal-character command as {WWW:82}, its byte in hex), any other
// byte below 32 or above 126 as \xNN, text as it stands.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

namespace mrxt::frontends::test {

inline std::string hexByte(unsigned char b) {
    char s[8];
    std::snprintf(s, sizeof s, "%02X", b);
    return s;
}

inline std::string view(std::string_view s) {
    std::string out;
    size_t i = 0;
    while (i < s.size()) {
        auto b = static_cast<unsigned char>(s[i]);
        if (b == 27 && i + 4 < s.size() && s[i + 1] == 29) {
            std::string name(s.substr(i + 2, 3));
            size_t at = i + 5;
            if (name == "WWW" && at + 1 < s.size() && s[at + 1] == 30) {
                out += "{WWW:" + hexByte(static_cast<unsigned char>(s[at])) + "}";
                i = at + 2;
                continue;
            }
            size_t end = s.find('\x1e', at);
            if (end == std::string_view::npos) end = s.size();
            std::string fields;
            for (size_t k = at; k < end; ++k) fields += s[k] == '\x1f' ? '|' : s[k];
            if (!fields.empty() && fields.back() == '|') fields.pop_back();
            out += "{" + name + (fields.empty() ? "" : "|" + fields) + "}";
            i = end + 1;
            continue;
        }
        if (b < 32 || b > 126) {
            out += "\\x" + hexByte(b);
        } else {
            out += static_cast<char>(b);
        }
        ++i;
    }
    return out;
}

}  // namespace mrxt::frontends::test
