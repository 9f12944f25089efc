// The Markdown export. Paragraphs are written one to a line, a line the
// writer ended inside a paragraph with a backslash break; attributes become
// emphasis (italic), strong (bold), and the HTML that Markdown allows for
// <u>underline</u>, <sup>superscript</sup> and <sub>subscript</sub>;
// centred lines stand in a centred block (a centred line wholly in bold is a
// heading); lines of tab-stop columns become a table; list items a list; a
// page break the
// paragraph \newpage, which LaTeX and pandoc read as one (a thematic break
// would be read as a rule).
#include <ostream>

#include "blocks.h"

namespace mrxt::reader {

namespace {

// Backslash before every character Markdown could read as markup.
std::string escaped(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
            case '\\': case '`': case '*': case '_': case '[': case ']': case '<': case '>':
            case '|': case '~': case '&': case '#': case '!':
                out += '\\';
                break;
            default:
                break;
        }
        out += c;
    }
    return out;
}

// What could start a list, a heading or a block at the start of a line.
std::string lineStart(std::string text) {
    size_t i = 0;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i;
    if (i > 0 && i < text.size() && (text[i] == '.' || text[i] == ')')) return text.insert(i, "\\");
    if (!text.empty() && (text[0] == '-' || text[0] == '+' || text[0] == '=')) return "\\" + text;
    return text;
}

std::string styled(const SpanLine& spans) {
    std::string out;
    for (const Span& s : spans) {
        std::string open, close;
        const bool sub = (s.flags & kSubscript) == kSubscript;
        if (s.flags & kUnderline) open += "<u>";
        if (sub) open += "<sub>";
        else if (s.flags & kSuperscript) open += "<sup>";
        if (s.flags & kBold) open += "**";
        if ((s.flags & kItalic) && !sub) open += "*";
        if ((s.flags & kItalic) && !sub) close += "*";
        if (s.flags & kBold) close += "**";
        if (sub) close += "</sub>";
        else if (s.flags & kSuperscript) close += "</sup>";
        if (s.flags & kUnderline) close += "</u>";
        out += open + escaped(s.text) + close;
    }
    return out;
}

bool wholly(const SpanLine& spans, uint8_t flags) {
    for (const Span& s : spans) {
        if (s.flags != flags) return false;
    }
    return !spans.empty();
}

class MarkdownWriter final : public BlockWriter {
public:
    explicit MarkdownWriter(std::ostream& out) : out_(out) {}

    void begin(const Layout&) override {}

    void paragraph(const std::vector<ParagraphLine>& lines) override {
        separate();
        std::string text;
        for (size_t i = 0; i < lines.size(); ++i) {
            std::string part = styled(lines[i].spans);
            if (text.empty() || text.back() == '\n') part = lineStart(part);
            text += part;
            if (i + 1 < lines.size()) text += lines[i].hardBreak ? "\\\n" : " ";
        }
        out_ << text << "\n";
    }

    void centred(const std::vector<SpanLine>& lines) override {
        if (lines.size() == 1 && wholly(lines[0], kBold)) {
            separate();
            SpanLine plain = lines[0];
            for (Span& s : plain) s.flags = 0;
            out_ << "# " << styled(plain) << "\n";
            return;
        }
        separate();
        out_ << "<div align=\"center\">\n\n";
        for (size_t i = 0; i < lines.size(); ++i) {
            out_ << lineStart(styled(lines[i])) << (i + 1 < lines.size() ? "\\\n" : "\n");
        }
        out_ << "\n</div>\n";
    }

    void table(const std::vector<std::vector<SpanLine>>& rows) override {
        separate();
        auto row = [&](const std::vector<SpanLine>& cells) {
            out_ << "|";
            for (const SpanLine& cell : cells) out_ << " " << styled(cell) << " |";
            out_ << "\n";
        };
        row(rows[0]);
        out_ << "|";
        for (size_t i = 0; i < rows[0].size(); ++i) out_ << " --- |";
        out_ << "\n";
        for (size_t i = 1; i < rows.size(); ++i) row(rows[i]);
    }

    // Each item's text in one line, a line its writer ended with a backslash
    // break; the lines of an item, and the items within it, stand under its
    // text.
    void list(const std::vector<ListItem>& items) override {
        separate();
        std::vector<size_t> indents;  // where the text of each open item starts
        std::vector<bool> ordered;    // of each open item
        for (const ListItem& item : items) {
            // A list of the other kind where one ends: a blank line first,
            // or Markdown reads its first line as the text before it.
            const bool otherKind =
                ordered.size() > static_cast<size_t>(item.depth) && ordered[item.depth] != item.ordered;
            if (otherKind || item.blankBefore) out_ << "\n";
            ordered.resize(static_cast<size_t>(item.depth));
            ordered.push_back(item.ordered);
            indents.resize(static_cast<size_t>(item.depth));
            const std::string indent(indents.empty() ? 0 : indents.back(), ' ');
            out_ << indent << item.marker << ' ';
            indents.push_back(indent.size() + item.marker.size() + 1);
            const std::string under(indents.back(), ' ');
            for (size_t i = 0; i < item.lines.size(); ++i) {
                std::string part = styled(item.lines[i].spans);
                if (i == 0 || item.lines[i - 1].hardBreak) part = lineStart(part);
                out_ << part;
                if (i + 1 < item.lines.size()) out_ << (item.lines[i].hardBreak ? "\\\n" + under : " ");
            }
            out_ << "\n";
        }
    }

    void pageBreak() override {
        separate();
        out_ << "\\newpage\n";
    }

    void end() override {}

private:
    void separate() {
        if (!first_) out_ << "\n";
        first_ = false;
    }

    std::ostream& out_;
    bool first_ = true;
};

}  // namespace

std::unique_ptr<BlockWriter> markdownWriter(std::ostream& out) { return std::make_unique<MarkdownWriter>(out); }

}  // namespace mrxt::reader
