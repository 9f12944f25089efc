// The readable form of `mrxt dump`. Line texts stand in quotes; a run under an
// attribute is written [FLAGS:text] (flags 1, 2, 4, 8 joined by "+"); bytes
// that are not printable, quotes, brackets, braces and backslashes are
// escaped, and a byte above 127 that stands for a character of the code page
// is followed by that character in braces: \x82{é}.
#include <cstdio>

#include "mrxt/dump.h"

namespace mrxt::reader {

namespace {


// Prints a document as aligned, labelled lines for a person to read. TextDump writes the header
// fields in begin, one row for each call of line and the padding in end; begin also stores the end
// mark's offset, because line is not given the layout. The mark is then shown once, in front of
// the first line behind it or, failing that, in end. Text from the document passes through
// escapeByte, so its own brackets and quotes cannot be mistaken for the dump's.
std::string hex(unsigned v) {
    char s[8];
    std::snprintf(s, sizeof s, "\\x%02X", v);
    return s;
}

void escapeByte(std::string& out, unsigned char ch) {
    if (ch == '"' || ch == '\\' || ch == '[' || ch == ']' || ch == '{' || ch == '}') {
        out += '\\';
        out += static_cast<char>(ch);
    } else if (ch < 32 || ch > 126) {
        out += hex(ch);
    } else {
        out += static_cast<char>(ch);
    }
}

std::string escaped(const std::string& text) {
    std::string out;
    for (char ch : text) escapeByte(out, static_cast<unsigned char>(ch));
    return out;
}

std::string quoted(const std::string& text) { return "\"" + escaped(text) + "\""; }

// Two spaces and a name padded to 20 put each value after 22 characters, in line with the labels
// written out by hand in TextDump. A name over 20 characters pushes its value to the right, and
// one over 29 is cut to fit the buffer.
void field(std::ostream& s, const char* name, const std::string& value) {
    char pad[32];
    std::snprintf(pad, sizeof pad, "  %-20s", name);
    s << pad << value << "\n";
}

class TextDump final : public DumpWriter {
public:
    TextDump(std::ostream& out, const CodePage& page) : s_(out), page_(page) {}

    void begin(const Layout& layout, const std::string& name) override {
        s_ << "document              " << name << ", " << layout.size << " bytes\n";
        // Without a header the document line is all there is: end returns early on the same test.
        if (!layout.hasHeader) return;
        header(layout.header);
        s_ << "body                  " << layout.bodyBytes << " bytes at offset " << layout.bodyOffset;
        if (layout.markBytes != 0) s_ << " (" << layout.markBytes << " of them uncounted marks)";
        s_ << "\n";
        std::string opening;
        for (uint8_t b : layout.opening) {
            char h[4];
            std::snprintf(h, sizeof h, "%02X", b);
            // A space goes before each byte but the first: 10 and 255 give "0A FF".
            opening += (opening.empty() ? "" : " ") + std::string(h);
        }
        field(s_, "opening bytes", opening.empty() ? "none" : opening);
        endMark_ = layout.endMark;
    }

    void line(const Line& line, size_t number) override {
        // Must run before the row is written, so that the mark stands between the last line before
        // it and the first one after it.
        if (line.afterEndMark && !endShown_ && endMark_ >= 0) showEndMark();
        std::string text;
        // A further piece of a line already begun gets dots in place of a number and offset.
        if (line.continued) text = "  ...";
        else {
            char lead[48];
            // Number and offset are padded to at least 4 and 8 places, and "cmd" or five spaces
            // follow, so that the opening quotes stand in one column.
            std::snprintf(lead, sizeof lead, "  line %4zu @%-8llu %s", number,
                          static_cast<unsigned long long>(line.offset), line.isCommand() ? "cmd  " : "     ");
            text = lead;
        }
        text += "\"";
        size_t i = 0;
        while (i < line.chars.size()) {
            // One turn takes one run. Plain "ab" followed by "cd" under flags 5 gives ab[1+4:cd];
            // flags 0 get no brackets.
            uint8_t flags = line.chars[i].flags;
            if (flags != 0) text += "[" + flagList(flags) + ":";
            for (; i < line.chars.size() && line.chars[i].flags == flags; ++i) character(text, line.chars[i]);
            if (flags != 0) text += "]";
        }
        text += "\"";
        // The cut is tested first: a piece that goes on in the next one is not reported as lacking
        // its line end.
        if (line.cut) text += "  (goes on)";
        else if (!line.ended) text += "  (no line end)";
        s_ << text << "\n";
    }

    void end(const Layout& layout) override {
        if (!layout.hasHeader) return;
        if (!endShown_ && endMark_ >= 0) showEndMark();
        s_ << "padding               " << layout.paddingLength << " bytes at offset " << layout.paddingOffset << "\n";
    }

private:
    void character(std::string& out, const Char& c) {
        escapeByte(out, c.byte);
        // A stray byte gets its hex escape alone, since it stands for no character of the code
        // page; so does 127, which is not above 127.
        if (c.byte > 127 && !c.stray) out += "{" + std::string(page_.utf8(c.byte)) + "}";
    }

    void showEndMark() {
        field(s_, "end mark", "0E at offset " + std::to_string(endMark_));
        endShown_ = true;
    }

    void pageLines(const char* name, int16_t number, const TextField* lines) {
        field(s_, name, "number " + std::to_string(number));
        for (int i = 0; i < 2; ++i) {
            // The length is the field's own value, set beside the text so that the two can be
            // compared.
            field(s_, i == 0 ? "  line 1" : "  line 2", std::to_string(lines[i].length) + " " + quoted(lines[i].text));
        }
    }

    void header(const Header& h) {
        s_ << "header block\n";
        field(s_, "page length", std::to_string(h.pageLength));
        field(s_, "page settings",
              std::to_string(h.pageSetting2) + " (0x002), " + std::to_string(h.pageSetting4) + " (0x004)");
        field(s_, "margins", "left " + std::to_string(h.leftMargin) + ", right " + std::to_string(h.rightMargin));
        field(s_, "tab stops", std::to_string(h.tabCount));
        for (size_t i = 0; i < h.tabs.size(); ++i) {
            char code[8];
            std::snprintf(code, sizeof code, "0x%02X", static_cast<unsigned>(h.tabs[i].code));
            // Stops are counted from 1 here, though the vector starts at 0.
            field(s_, ("  stop " + std::to_string(i + 1)).c_str(),
                  "column " + std::to_string(h.tabs[i].column) + ", code " + code);
        }
        pageLines("page header", h.headerNumber, h.headerLines);
        pageLines("page footer", h.footerNumber, h.footerLines);
        field(s_, "line count", std::to_string(h.lineCount));
        field(s_, "body length", std::to_string(h.bodyLength));
        field(s_, "type mark", quoted(h.typeMark.text));
        field(s_, "version", quoted(h.version.text));
        field(s_, "device name", quoted(h.deviceName.text));
    }

    std::ostream& s_;
    const CodePage& page_;
    // Negative means no end mark, in which case showEndMark is not called.
    int64_t endMark_ = -1;
    bool endShown_ = false;
};

}  // namespace

// Stream and code page are held by reference and must outlive the writer.
std::unique_ptr<DumpWriter> textDumpWriter(std::ostream& out, const CodePage& page) {
    return std::make_unique<TextDump>(out, page);
}

}  // namespace mrxt::reader
