// The HTML export: one self-contained UTF-8 page for reading, with the page
// header and footer lines, paragraphs, centred lines, tables and page breaks
// (which print as page breaks). Every character of text is escaped.
#include <ostream>

#include "blocks.h"

namespace mrxt::reader {

namespace {

// Turns the blocks it is handed into HTML tags on the stream. The calls must run begin, then any
// blocks, then end, since begin opens the body and main elements that end closes. Text runs go
// through styled, which escapes them and wraps them in tags for their flags; header and footer
// bytes are first decoded by pageLines. The footer lines arrive with the layout in begin but
// belong at the bottom, so they are kept until end.
std::string escaped(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            case '\'': out += "&#39;"; break;
            default: out += c; break;
        }
    }
    return out;
}

// Each closing tag is put in front of the earlier ones, so the tags nest properly: underline with
// bold gives <u><strong>text</strong></u>.
std::string styled(const SpanLine& spans) {
    std::string out;
    for (const Span& s : spans) {
        std::string open, close;
        // Subscript is compared with its whole mask, so a part of its bits is not enough. When it
        // matches, neither the sup nor the em tag is written.
        const bool sub = (s.flags & kSubscript) == kSubscript;
        if (s.flags & kUnderline) { open += "<u>"; close = "</u>" + close; }
        if (sub) { open += "<sub>"; close = "</sub>" + close; }
        else if (s.flags & kSuperscript) { open += "<sup>"; close = "</sup>" + close; }
        if (s.flags & kBold) { open += "<strong>"; close = "</strong>" + close; }
        if ((s.flags & kItalic) && !sub) { open += "<em>"; close = "</em>" + close; }
        out += open + escaped(s.text) + close;
    }
    return out;
}

// The class names centre, page and problems must match those the writer puts out. A page break
// shows as a dashed rule on screen and loses its border in print, where it starts a new page.
constexpr const char* kStyle =
    "body{font-family:serif;max-width:42em;margin:2em auto;padding:0 1em;line-height:1.4}"
    ".centre{text-align:center}"
    "header,footer{color:#555;font-size:90%;text-align:center}"
    "table{border-collapse:collapse;margin:1em 0}td,th{padding:.2em .8em;text-align:left;vertical-align:top}"
    "hr.page{border:0;border-top:1px dashed #999;margin:2em 0}"
    "@media print{hr.page{border:0;margin:0;break-after:page}}"
    ".problems{border:1px solid #c00;padding:.5em 1em;color:#900}";

class HtmlWriter final : public BlockWriter {
public:
    HtmlWriter(std::ostream& out, const ExportOptions& options, const CodePage& page)
        : out_(out), options_(options), page_(page) {}

    void begin(const Layout& layout) override {
        out_ << "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n<title>"
             << escaped(options_.title.empty() ? "Document" : options_.title) << "</title>\n<style>" << kStyle
             << "</style>\n</head>\n<body>\n";
        // The notice needs both the lenient option and a layout that is not well formed; it lists
        // errors only and leaves warnings out.
        if (options_.lenient && !layout.wellFormed()) {
            out_ << "<aside class=\"problems\"><p>This document is damaged; what could be read follows.</p><ul>\n";
            for (const Problem& p : layout.problems) {
                if (p.error) out_ << "<li>offset " << p.offset << ": " << escaped(p.reason) << "</li>\n";
            }
            out_ << "</ul></aside>\n";
        }
        pageLines("header", layout.header.headerLines);
        // Copied, not referred to, because end is not given the layout. One line with a length is
        // enough to call for a footer.
        footer_ = layout.header.footerLines[0].length > 0 || layout.header.footerLines[1].length > 0;
        if (footer_) {
            footerLines_[0] = layout.header.footerLines[0];
            footerLines_[1] = layout.header.footerLines[1];
        }
        out_ << "<main>\n";
    }

    void paragraph(const std::vector<ParagraphLine>& lines) override {
        out_ << "<p>";
        for (size_t i = 0; i < lines.size(); ++i) {
            out_ << styled(lines[i].spans);
            // A line ended by the wrap gets a bare newline, which a browser shows as a space, so
            // the text flows again. The last line gets neither, whatever its hardBreak says.
            if (i + 1 < lines.size()) out_ << (lines[i].hardBreak ? "<br>\n" : "\n");
        }
        out_ << "</p>\n";
    }

    void centred(const std::vector<SpanLine>& lines) override {
        out_ << "<p class=\"centre\">";
        // Centred lines carry no hardBreak flag; each one keeps its own row.
        for (size_t i = 0; i < lines.size(); ++i) out_ << styled(lines[i]) << (i + 1 < lines.size() ? "<br>\n" : "");
        out_ << "</p>\n";
    }

    void table(const std::vector<std::vector<SpanLine>>& rows) override {
        out_ << "<table>\n";
        for (const auto& row : rows) {
            out_ << "<tr>";
            for (const SpanLine& cell : row) out_ << "<td>" << styled(cell) << "</td>";
            out_ << "</tr>\n";
        }
        out_ << "</table>\n";
    }

    // Lists within lists: an item deeper than the one before opens a list
    // inside it.
    void list(const std::vector<ListItem>& items) override {
        // An item of depth d stands inside d + 1 open lists. For depths 0, 1, 0 the second item
        // opens a list within the first item's li, and the third closes that list before it ends
        // the first item.
        std::vector<bool> open;  // the lists open, ordered or not
        for (size_t k = 0; k < items.size(); ++k) {
            const ListItem& item = items[k];
            const size_t depth = static_cast<size_t>(item.depth);
            while (open.size() > depth + 1) close(open);
            // A list cannot change its kind midway: a numbered item after a bulleted one at the
            // same depth closes the old list and has a new one opened below.
            if (open.size() == depth + 1 && open.back() != item.ordered) close(open);
            if (open.size() == depth + 1) {
                // Ends the item before, which was left open in case a deeper list had to go inside
                // it.
                out_ << "</li>\n";
            } else {
                if (!open.empty()) out_ << "\n";
                out_ << (item.ordered ? "<ol" + start(item.marker) + ">\n" : std::string("<ul>\n"));
                open.push_back(item.ordered);
            }
            out_ << "<li>";
            for (size_t i = 0; i < item.lines.size(); ++i) {
                out_ << styled(item.lines[i].spans);
                if (i + 1 < item.lines.size()) out_ << (item.lines[i].hardBreak ? "<br>\n" : "\n");
            }
        }
        while (!open.empty()) close(open);
    }

    void pageBreak() override { out_ << "<hr class=\"page\">\n"; }

    void end() override {
        out_ << "</main>\n";
        if (footer_) pageLines("footer", footerLines_);
        out_ << "</body>\n</html>\n";
    }

private:
    void close(std::vector<bool>& open) {
        // Ends the last item along with its list. The newline follows only after the outermost
        // list; inside another list the next tag written brings its own.
        out_ << "</li>\n" << (open.back() ? "</ol>" : "</ul>");
        open.pop_back();
        out_ << (open.empty() ? "\n" : "");
    }

    // The start attribute of an ordered list whose first number is not 1.
    static std::string start(const std::string& marker) {
        // Drops the "." or ")" at the end, so the marker must be digits and one more character.
        // "3." gives start="3", and stoul takes off leading zeros, so "07)" gives start="7".
        const std::string digits = marker.substr(0, marker.size() - 1);
        return digits == "1" ? "" : " start=\"" + std::to_string(std::stoul(digits)) + "\"";
    }

    // The page header or footer, its page-number mark shown as "#".
    void pageLines(const char* element, const TextField* lines) {
        if (lines[0].length == 0 && lines[1].length == 0) return;
        out_ << "<" << element << ">";
        for (int i = 0; i < 2; ++i) {
            if (lines[i].length == 0) continue;
            std::string text;
            TextField shown = lines[i];
            std::string marked;
            for (size_t at = 0; at < shown.text.size();) {
                // Near the end of the text compare takes just the characters left, so a shorter
                // rest simply does not match. "Page *1*" comes out as "Page #".
                if (shown.text.compare(at, 3, "*1*") == 0) {
                    marked += '#';
                    at += 3;
                } else {
                    Char c;
                    c.byte = static_cast<uint8_t>(shown.text[at++]);
                    marked += exportedCharacter(c, page_);
                }
            }
            // Escaping comes after decoding and touches ASCII characters only, so the UTF-8 of the
            // decoded characters passes unchanged. The break is left out when the second line
            // stands alone.
            out_ << (i == 1 && lines[0].length > 0 ? "<br>" : "") << escaped(marked);
        }
        out_ << "</" << element << ">\n";
    }

    std::ostream& out_;
    // Held by reference like the stream and the code page, so the options must live until begin
    // has read them.
    const ExportOptions& options_;
    const CodePage& page_;
    bool footer_ = false;
    TextField footerLines_[2];
};

}  // namespace

std::unique_ptr<BlockWriter> htmlWriter(std::ostream& out, const ExportOptions& options, const CodePage& page) {
    return std::make_unique<HtmlWriter>(out, options, page);
}

}  // namespace mrxt::reader
