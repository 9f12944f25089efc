// Quoting of names for messages and JSON.
#include "quoting.h"

#include <cstdint>

namespace mrxt::cli {

// Turns names and other raw bytes into text fit for a one-line message or a JSON string.
// utf8SequenceLength measures the sequence at the front of a view, and quoteName and jsonString
// step through their input by that length, taking a 0 as one stray byte to be escaped alone. No
// state is kept between calls, and each function accepts any bytes, empty input included.
size_t utf8SequenceLength(std::string_view text) {
    if (text.empty()) return 0;
    auto byte = [&](size_t i) { return static_cast<uint8_t>(text[i]); };
    uint8_t lead = byte(0);
    if (lead < 0x80) return 1;
    // Leads 0x80 to 0xC1 give 0: they are continuation bytes, or C0 and C1, which could begin
    // nothing but an overlong form.
    size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC2 ? 2 : 0;
    // The size test has to come before the loop, which reads up to byte(length - 1).
    if (length == 0 || lead > 0xF4 || text.size() < length) return 0;
    for (size_t i = 1; i < length; ++i) {
        if ((byte(i) & 0xC0) != 0x80) return 0;
    }
    // Overlong forms, surrogates and code points past U+10FFFF.
    if (lead == 0xE0 && byte(1) < 0xA0) return 0;
    if (lead == 0xED && byte(1) >= 0xA0) return 0;
    if (lead == 0xF0 && byte(1) < 0x90) return 0;
    if (lead == 0xF4 && byte(1) >= 0x90) return 0;
    return length;
}

namespace {

bool plainByte(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           std::string_view("%+,-./:=@_").find(c) != std::string_view::npos;
}

// A valid sequence of two or more bytes that is not a C1 control character
// (U+0080 to U+009F, written C2 80 to C2 9F).
bool printableSequence(std::string_view at, size_t length) {
    return length >= 2 && !(static_cast<uint8_t>(at[0]) == 0xC2 && static_cast<uint8_t>(at[1]) < 0xA0);
}

// Three digits whatever the value: 0x1B gives \033.
std::string octal(uint8_t b) {
    std::string s = "\\";
    s += static_cast<char>('0' + (b >> 6));
    s += static_cast<char>('0' + ((b >> 3) & 7));
    s += static_cast<char>('0' + (b & 7));
    return s;
}

}  // namespace

std::string quoteName(std::string_view name) {
    // A first pass looks for any byte that needs quoting, so that a plain name is returned
    // unchanged.
    bool plain = !name.empty();
    for (size_t i = 0; plain && i < name.size();) {
        size_t length = utf8SequenceLength(name.substr(i));
        if (length == 1 && plainByte(name[i])) {
            i += 1;
        } else if (printableSequence(name.substr(i), length)) {
            i += length;
        } else {
            plain = false;
        }
    }
    if (plain) return std::string(name);
    if (name.empty()) return "''";
    std::string out;
    bool quoted = false;
    auto open = [&] {
        if (!quoted) out += '\'';
        quoted = true;
    };
    // Both lambdas do nothing when the quote is already in the wanted state, so a run of ordinary
    // characters shares one pair of quotes.
    auto close = [&] {
        if (quoted) out += '\'';
        quoted = false;
    };
    for (size_t i = 0; i < name.size();) {
        size_t length = utf8SequenceLength(name.substr(i));
        uint8_t b = static_cast<uint8_t>(name[i]);
        if (length == 1 && b >= 0x20 && b < 0x7F && b != '\'') {
            open();
            out += name[i];
        } else if (b == '\'') {
            // Nothing can be escaped inside single quotes, so the quote is closed first: it's
            // becomes 'it'\''s'.
            close();
            out += "\\'";
        } else if (printableSequence(name.substr(i), length)) {
            open();
            out.append(name.substr(i, length));
            i += length;
            continue;
        } else {
            close();
            out += "$'" + (b == '\n' ? std::string("\\n") : b == '\t' ? std::string("\\t") : octal(b)) + "'";
        }
        i += 1;
    }
    close();
    return out;
}

std::string jsonString(std::string_view bytes) {
    static const char hex[] = "0123456789abcdef";
    std::string out = "\"";
    for (size_t i = 0; i < bytes.size();) {
        size_t length = utf8SequenceLength(bytes.substr(i));
        uint8_t b = static_cast<uint8_t>(bytes[i]);
        if (length == 0) {
            out += "\\udc";
            out += hex[b >> 4];
            out += hex[b & 15];
            i += 1;
            continue;
        }
        if (length > 1) {
            out.append(bytes.substr(i, length));
            i += length;
            continue;
        }
        switch (b) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
                if (b < 0x20 || b == 0x7F) {
                    out += "\\u00";
                    out += hex[b >> 4];
                    out += hex[b & 15];
                } else {
                    out += static_cast<char>(b);
                }
        }
        i += 1;
    }
    return out + "\"";
}

}  // namespace mrxt::cli
