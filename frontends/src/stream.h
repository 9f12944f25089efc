// Writing the intermediate stream: commands by their three-character names,
// and text that can only ever be text.
#pragma once

#include <cstdint>
#include <cstddef>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "mrxt/frontends.h"

namespace mrxt::frontends::detail {

// One column of text as the document will hold it: a printable ASCII byte
// (33 to 126) written as text, a space, or a byte of the code page above 127
// written through the literal-character command (WWW). `flags` are the
// attribute flags it stands under.
struct Glyph {
    uint8_t byte = ' ';
    bool literal = false;
    uint8_t flags = 0;
    char32_t cp = 0;  // the character a literal byte stands for
    bool isSpace() const { return byte == ' ' && !literal; }
    // The first body byte the filter writes for it.
    uint8_t firstBodyByte() const {
        if (literal || flags == 0 || isSpace()) return byte;
        return static_cast<uint8_t>(byte >= 64 ? byte | 0x80 : byte | 0xC0);
    }
    // A byte of the code page's upper half standing plain in the body.
    bool plainHigh() const { return literal && byte >= 128; }
    // Body bytes from 0xC1 to 0xDF are attribute bytes to a reader when they
    // follow a byte above 127.
    bool looksLikeAttribute() const {
        uint8_t b = firstBodyByte();
        return b >= 0xC1 && b <= 0xDF;
    }
    bool endsHigh() const { return plainHigh() || (flags != 0 && !isSpace()); }
};
using Glyphs = std::vector<Glyph>;

// Appends one command: ESC GS, the name, each field followed by US, RS.
// Names and fields are the front end's own (never text of the input).
void command(std::string& out, std::string_view name, std::initializer_list<std::string_view> fields = {});
void command(std::string& out, std::string_view name, const std::vector<std::string>& fields);

// The commands that turn attribute flags on and off, by flag.
struct AttributeNames {
    uint8_t flag;
    const char* on;
    const char* off;
};
inline constexpr AttributeNames kAttributes[] = {
    {0x01, "BUL", "EUL"},  // underline
    {0x02, "BBT", "EBT"},  // bold
    {0x04, "ITO", "ITF"},  // italic
    {0x08, "SPS", "EPS"},  // superscript; no Markdown or text element writes it
};
inline constexpr uint8_t kUnderline = 0x01;
inline constexpr uint8_t kBold = 0x02;
inline constexpr uint8_t kItalic = 0x04;

// Where in the input a piece of text stands, for messages.
struct Place {
    int line = 0;
    int byteColumn = 0;  // 1-based byte column in the line
};

// Line starts of the input, to turn a place into a message's line, column
// and byte offset. The column of the last place asked for is kept, so that
// places asked for in order along a line cost one pass over it, not one pass
// each.
class Source {
public:
    explicit Source(std::string_view text, int firstLine = 1);
    Message message(bool error, Place place, std::string text) const;

private:
    std::string_view text_;
    int firstLine_;
    std::vector<size_t> starts_;
    // The last place's line index, byte offset and column in characters.
    mutable size_t lastIndex_ = SIZE_MAX;
    mutable size_t lastAt_ = 0;
    mutable int lastColumn_ = 1;
};

// Warnings of one kind: the first kKept are kept each with its place, the
// rest only counted, so that an input with a fault in every byte gives a
// list a person can read, in time linear in the input. close() adds one
// line for those left out, at the place of the first of them.
class WarningBound {
public:
    static constexpr size_t kKept = kWarningsKept;
    // Adds the warning `text` for `place`, or counts it once kKept are in.
    void warn(const Source& source, Place place, std::string text, std::vector<Message>& messages);
    // The closing line "N more like this (what)" when some were left out.
    void close(const Source& source, std::string_view what, std::vector<Message>& messages);

private:
    size_t kept_ = 0;
    size_t more_ = 0;
    Place firstMore_;
};

}  // namespace mrxt::frontends::detail
