// The readable form of `mrxt dump`. Line texts stand in quotes; a run under an
// attribute is written [FLAGS:text] (flags 1, 2, 4, 8 joined by "+"), and
// bytes that are not printable, quotes, brackets and backslashes are escaped.
#include <cstdio>
#include <sstream>

#include "dump_model.h"

namespace mrxt::cli {

namespace {

// Works on single bytes, so a character of several bytes comes out as several escapes. Brackets
// are escaped because lineText uses bare ones to mark a run: a bare [ in the output is always the
// start of an attribute run.
std::string escaped(const std::string& text) {
    std::string out;
    for (char ch : text) {
        // Without the unsigned type a byte such as 0xE9 could be negative and would print with its
        // sign bits, as more than two digits.
        auto v = static_cast<unsigned char>(ch);
        if (ch == '"' || ch == '\\' || ch == '[' || ch == ']') {
            out += '\\';
            out += ch;
        } else if (v < 32 || v > 126) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", v);
            out += hex;
        } else {
            out += ch;
        }
    }
    return out;
}

std::string quoted(const std::string& text) { return "\"" + escaped(text) + "\""; }

// Pieces are joined in order with nothing between them: "ab" without flags and then "c" with flags
// 3 give "ab[1+2:c]".
std::string lineText(const BodyLine& line) {
    std::string out = "\"";
    for (const Piece& p : line.pieces) {
        out += p.flags == 0 ? escaped(p.text) : "[" + flagList(p.flags) + ":" + escaped(p.text) + "]";
    }
    return out + "\"";
}

// Two spaces and a name padded to 20 put each value after 22 characters, in line with the
// unindented document, body and padding lines. The buffer cuts a name longer than 29 characters.
void field(std::ostringstream& s, const char* name, const std::string& value) {
    char pad[32];
    std::snprintf(pad, sizeof pad, "  %-20s", name);
    s << pad << value << "\n";
}

// Reads lines[0] and lines[1] without a count, so the caller must pass an array of at least two.
void pageLines(std::ostringstream& s, const char* name, int16_t number, const TextField* lines) {
    field(s, name, "number " + std::to_string(number));
    for (int i = 0; i < 2; ++i) {
        field(s, i == 0 ? "  line 1" : "  line 2", std::to_string(lines[i].length) + " " + quoted(lines[i].text));
    }
}

void header(std::ostringstream& s, const HeaderView& h) {
    s << "header block\n";
    field(s, "page length", std::to_string(h.pageLength));
    field(s, "page settings", std::to_string(h.pageSetting2) + " (0x002), " + std::to_string(h.pageSetting4) +
                                  " (0x004)");
    field(s, "margins", "left " + std::to_string(h.leftMargin) + ", right " + std::to_string(h.rightMargin));
    field(s, "tab stops", std::to_string(h.tabCount));
    // Goes by the stops held in the view, not by the tabCount printed above.
    for (size_t i = 0; i < h.tabs.size(); ++i) {
        char code[8];
        std::snprintf(code, sizeof code, "0x%02X", static_cast<unsigned>(h.tabs[i].code));
        field(s, ("  stop " + std::to_string(i + 1)).c_str(),
              "column " + std::to_string(h.tabs[i].column) + ", code " + code);
    }
    pageLines(s, "page header", h.headerNumber, h.headerLines);
    pageLines(s, "page footer", h.footerNumber, h.footerLines);
    field(s, "line count", std::to_string(h.lineCount));
    field(s, "body length", std::to_string(h.bodyLength));
    field(s, "type mark", quoted(h.typeMark.text));
    field(s, "version", quoted(h.version.text));
    field(s, "device name", quoted(h.deviceName.text));
}

// A negative offset means there is no end mark; callers check for that first.
void endMark(std::ostringstream& s, const DocumentView& view) {
    field(s, "end mark", "0E at offset " + std::to_string(view.endMark));
}

void body(std::ostringstream& s, const DocumentView& view) {
    s << "body                  " << view.bodyBytes << " bytes at offset " << view.bodyOffset;
    if (view.markBytes != 0) s << " (" << view.markBytes << " of them uncounted marks)";
    s << "\n";
    std::string opening;
    for (uint8_t b : view.opening) {
        char hex[4];
        std::snprintf(hex, sizeof hex, "%02X", b);
        // The separator goes before each byte except the first.
        opening += (opening.empty() ? "" : " ") + std::string(hex);
    }
    field(s, "opening bytes", opening.empty() ? "none" : opening);
    bool endShown = false;
    for (size_t i = 0; i < view.lines.size(); ++i) {
        const BodyLine& line = view.lines[i];
        // The end mark is printed once, ahead of the first line that lies after it, so the listing
        // follows the order of the file.
        if (line.afterEndMark && !endShown && view.endMark >= 0) {
            endMark(s, view);
            endShown = true;
        }
        char lead[48];
        // Both forms of the command column are five wide, which keeps the texts aligned.
        std::snprintf(lead, sizeof lead, "  line %4zu @%-8zu %s", i + 1, line.offset, line.command ? "cmd  " : "     ");
        s << lead << lineText(line) << (line.ended ? "" : "  (no line end)") << "\n";
    }
    // No line followed the mark, so it closes the list.
    if (!endShown && view.endMark >= 0) endMark(s, view);
}

}  // namespace

// Without a header only the name and size are printed.
std::string renderText(const DocumentView& view, const std::string& name) {
    std::ostringstream s;
    s << "document              " << name << ", " << view.size << " bytes\n";
    if (view.hasHeader) {
        header(s, view.header);
        body(s, view);
        s << "padding               " << view.paddingLength << " bytes at offset " << view.paddingOffset << "\n";
    }
    return s.str();
}

}  // namespace mrxt::cli
