// The JSON form of `mrxt dump`, for programs: the same fields as the readable
// form. A body line's bytes are given twice: "text" takes each byte as the
// code point of the same number (so every byte survives), "unicode" reads the
// bytes above 127 as characters of the document's code page.
#include <array>
#include <cstdio>

#include "mrxt/dump.h"

namespace mrxt::reader {

namespace {


// Writes a document that has already been read as one JSON object, straight to the stream.
// JsonDump opens the brackets in begin, adds one array element for each call of line and closes
// the brackets in end, so the calls must come in that order, and begin and end must see the same
// hasHeader. The string helpers differ in what they take: byteString takes raw bytes,
// unicodeString takes UTF-8 that is already valid, and jsonBytes takes bytes that may or may not
// be UTF-8.
void escapeUnit(std::string& out, unsigned v) {
    char hex[8];
    std::snprintf(hex, sizeof hex, "\\u%04x", v);
    out += hex;
}

// A byte of UTF-8 text as JSON: the quote and the backslash escaped, and the
// control characters (DEL too) as \u escapes.
void appendTextByte(std::string& out, char ch) {
    // The cast matters where char is signed: a byte above 127 would be negative there and pass for
    // a control character in the test below.
    auto v = static_cast<unsigned char>(ch);
    if (ch == '"' || ch == '\\') {
        out += '\\';
        out += ch;
    } else if (v < 32 || v == 127) {
        escapeUnit(out, v);
    } else {
        // Bytes above 127 go out unchanged, so a multi-byte sequence stays whole although it is
        // handed over byte by byte.
        out += ch;
    }
}

// Each byte as the code point of its value.
std::string byteString(const std::string& text) {
    std::string out = "\"";
    for (char ch : text) {
        auto v = static_cast<unsigned char>(ch);
        if (ch == '"' || ch == '\\') {
            out += '\\';
            out += ch;
        } else if (v < 32 || v > 126) {
            escapeUnit(out, v);
        } else {
            out += ch;
        }
    }
    return out + "\"";
}

// The length of the valid UTF-8 sequence at `at` (0 when there is none).
size_t utf8Length(const std::string& s, size_t at) {
    auto b = [&](size_t i) { return static_cast<unsigned char>(s[i]); };
    unsigned c = b(at);
    // C0 and C1 could only begin overlong forms, and F5 to FF would go beyond U+10FFFF, so they
    // give 0, as does a continuation byte in first place.
    size_t n = c < 0x80 ? 1 : c >= 0xC2 && c <= 0xDF ? 2 : c >= 0xE0 && c <= 0xEF ? 3 : c >= 0xF0 && c <= 0xF4 ? 4 : 0;
    // This comes before the continuation bytes are read: a sequence cut off by the end of the
    // string gives 0, and the loop below stays inside the string.
    if (n == 0 || at + n > s.size()) return 0;
    for (size_t i = 1; i < n; ++i) {
        if ((b(at + i) & 0xC0) != 0x80) return 0;
    }
    if (n == 3) {
        unsigned second = b(at + 1);
        if (c == 0xE0 && second < 0xA0) return 0;  // overlong
        if (c == 0xED && second >= 0xA0) return 0;  // a surrogate
    }
    if (n == 4) {
        unsigned second = b(at + 1);
        if (c == 0xF0 && second < 0x90) return 0;  // overlong
        if (c == 0xF4 && second >= 0x90) return 0;  // beyond U+10FFFF
    }
    return n;
}

// UTF-8 text as JSON: control characters escaped.
std::string unicodeString(const std::string& utf8) {
    std::string out = "\"";
    for (char ch : utf8) appendTextByte(out, ch);
    return out + "\"";
}

// The start of a run's object up to its text: {"flags":[...],"text":
const std::string& flagPrefix(uint8_t flags);

// Lists the set bits in rising order: flags 5 give [1,4], flags 0 give []. A length above 1 means
// a number already follows the bracket, so a comma is due.
std::string flagArray(uint8_t flags) {
    std::string out = "[";
    for (unsigned bit = 1; bit <= 8; bit <<= 1) {
        if ((flags & bit) == 0) continue;
        if (out.size() > 1) out += ",";
        out += std::to_string(bit);
    }
    return out + "]";
}

const std::string& flagPrefix(uint8_t flags) {
    // Built once, on the first call, since a prefix is needed for every run of every line. Being
    // static, the array also keeps the returned reference valid.
    static const std::array<std::string, 16> prefixes = [] {
        std::array<std::string, 16> all;
        for (unsigned f = 0; f < 16; ++f) all[f] = "{\"flags\":" + flagArray(static_cast<uint8_t>(f)) + ",\"text\":";
        return all;
    }();
    // The mask keeps the index within the 16 entries; bits above 8 do not show in the dump.
    return prefixes[flags & 0x0F];
}

class JsonDump final : public DumpWriter {
public:
    JsonDump(std::ostream& out, const CodePage& page) : s_(out), page_(page) {}

    void begin(const Layout& layout, const std::string& name) override {
        s_ << "{\"file\":" << jsonBytes(name) << ",\"size\":" << layout.size << ",\n \"header\":";
        if (!layout.hasHeader) {
            // Without a header the lines array is never opened, so line must not be called; end
            // tests hasHeader again and closes only what was opened here.
            s_ << "null,\n \"body\":null";
            return;
        }
        header(layout.header);
        s_ << ",\n \"body\":{\"offset\":" << layout.bodyOffset << ",\"length\":" << layout.bodyBytes
           << ",\"markBytes\":" << layout.markBytes << ",\"opening\":[";
        for (size_t i = 0; i < layout.opening.size(); ++i) {
            // The cast gets the byte written as a number; a uint8_t would go to the stream as a
            // character.
            s_ << (i ? "," : "") << static_cast<int>(layout.opening[i]);
        }
        s_ << "],\"lines\":[";
    }

    void line(const Line& l, size_t number) override {
        std::string all, unicode;
        for (const Char& c : l.chars) {
            all.push_back(static_cast<char>(c.byte));
            // A stray character has no reading in the code page and becomes U+FFFD here, while its
            // byte still stands in "text".
            unicode += c.stray ? std::string_view("\xEF\xBF\xBD") : page_.utf8(c.byte);
        }
        s_ << (first_ ? "" : ",") << "\n    {\"number\":" << number << ",\"offset\":" << l.offset << ",\"kind\":\""
           << (l.isCommand() ? "command" : "text") << "\",\"ended\":" << (l.ended ? "true" : "false")
           << ",\"afterEndMark\":" << (l.afterEndMark ? "true" : "false") << ",\"text\":" << byteString(all)
           << ",\"runs\":[";
        first_ = false;
        // The runs of a line can be many (a crafted line alternates flags at
        // every character): they are put together in a string written out
        // every 64 KiB.
        std::string runs;
        size_t i = 0;
        while (i < l.chars.size()) {
            uint8_t flags = l.chars[i].flags;
            // A run is the longest stretch under equal flags, so two neighbouring runs always
            // differ in flags, and an empty line has no runs at all.
            size_t from = i;
            while (i < l.chars.size() && l.chars[i].flags == flags) ++i;
            std::string bytes(i - from, '\0');
            for (size_t k = from; k < i; ++k) bytes[k - from] = static_cast<char>(l.chars[k].byte);
            // The comma goes by the run's place in the line, not by whether the string is empty:
            // the string may just have been written out and cleared.
            if (from != 0) runs += ',';
            runs += flagPrefix(flags);
            runs += byteString(bytes);
            runs += '}';
            if (runs.size() >= 64 * 1024) {
                s_ << runs;
                runs.clear();
            }
        }
        s_ << runs;
        s_ << "],\"unicode\":" << unicodeString(unicode);
        // These two fields are written only when true, so a program reading the dump has to take a
        // missing one as false.
        if (l.cut) s_ << ",\"goesOn\":true";
        if (l.continued) s_ << ",\"continued\":true";
        s_ << "}";
    }

    void end(const Layout& layout) override {
        if (layout.hasHeader) {
            s_ << "],\"endMark\":";
            // A negative offset stands for no end mark and is written as null.
            if (layout.endMark >= 0) s_ << layout.endMark; else s_ << "null";
            s_ << "},\n \"padding\":{\"offset\":" << layout.paddingOffset << ",\"length\":" << layout.paddingLength
               << "}";
        } else {
            s_ << ",\n \"padding\":null";
        }
        s_ << ",\n \"problems\":[";
        for (size_t i = 0; i < layout.problems.size(); ++i) {
            const Problem& p = layout.problems[i];
            s_ << (i ? "," : "") << "\n    {\"severity\":\"" << (p.error ? "error" : "warning")
               << "\",\"offset\":" << p.offset << ",\"reason\":" << byteString(p.reason) << "}";
        }
        s_ << "]}\n";
    }

private:
    static std::string textField(const TextField& f) {
        return "{\"length\":" + std::to_string(f.length) + ",\"text\":" + byteString(f.text) + "}";
    }

    // The pointer must lead to two fields, the first and second line of the page header or footer.
    std::string pageLines(int16_t number, const TextField* lines) {
        return "{\"number\":" + std::to_string(number) + ",\"lines\":[" + textField(lines[0]) + "," +
               textField(lines[1]) + "]}";
    }

    void header(const Header& h) {
        s_ << "{\"pageLength\":" << h.pageLength << ",\"pageSettings\":[" << h.pageSetting2 << "," << h.pageSetting4
           << "],\"leftMargin\":" << h.leftMargin << ",\"rightMargin\":" << h.rightMargin
           << ",\"tabCount\":" << h.tabCount << ",\"tabStops\":[";
        // The loop goes by the stops held in the vector; tabCount is written as a value of its own
        // and does not steer it.
        for (size_t i = 0; i < h.tabs.size(); ++i) {
            s_ << (i ? "," : "") << "{\"column\":" << h.tabs[i].column << ",\"code\":" << h.tabs[i].code << "}";
        }
        s_ << "],\"pageHeader\":" << pageLines(h.headerNumber, h.headerLines)
           << ",\"pageFooter\":" << pageLines(h.footerNumber, h.footerLines) << ",\"lineCount\":" << h.lineCount
           << ",\"bodyLength\":" << h.bodyLength << ",\"typeMark\":" << byteString(h.typeMark.text)
           << ",\"version\":" << byteString(h.version.text) << ",\"deviceName\":" << byteString(h.deviceName.text)
           << "}";
    }

    std::ostream& s_;
    const CodePage& page_;
    // Still true until the first line is written; it keeps the comma away from the first element
    // of the array.
    bool first_ = true;
};

}  // namespace

std::string jsonBytes(const std::string& bytes) {
    std::string out = "\"";
    for (size_t at = 0; at < bytes.size();) {
        size_t n = utf8Length(bytes, at);
        if (n == 0) {
            escapeUnit(out, 0xDC00u + static_cast<unsigned char>(bytes[at]));
            ++at;
            continue;
        }
        if (n == 1) {
            appendTextByte(out, bytes[at]);
        } else {
            out.append(bytes, at, n);
        }
        at += n;
    }
    return out + "\"";
}

// The writer keeps references to the stream and the code page, so both must outlive it.
std::unique_ptr<DumpWriter> jsonDumpWriter(std::ostream& out, const CodePage& page) {
    return std::make_unique<JsonDump>(out, page);
}

}  // namespace mrxt::reader
