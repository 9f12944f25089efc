// Plain text as a person printing a text file expects it: paragraphs
// reflowed, blank lines kept, indented lines and lines with tabs kept as
// they stand, a form feed as a page break.
#include "front_ends.h"

namespace mrxt::frontends::detail {

namespace {

constexpr int kTabWidth = 8;

// An empty line counts as blank too, so once this has returned false a caller may read the first
// character. Form feed is not in the set: renderText cuts lines at it.
bool blank(std::string_view line) {
    return line.find_first_not_of(" \t\r\v") == std::string_view::npos;
}

class TextRenderer {
public:
    TextRenderer(Writer& w, Characters& c, const Source& s, std::vector<Message>& m, const std::vector<int>& tabs)
        : w_(w), chars_(c), source_(s), messages_(m), tabs_(tabs) {}

    void line(std::string_view text, int number) {
        if (!text.empty() && text.back() == '\r') text.remove_suffix(1);
        if (blank(text)) {
            flush();
            w_.endParagraph();
            return;
        }
        bool asItStands = text[0] == ' ' || text[0] == '\t' || text.find('\t') != std::string_view::npos;
        if (asItStands) {
            flush();
            verbatim(text, number);
            return;
        }
        // One space stands for the line end, or the last word of one line and the first of the
        // next would run together.
        if (!paragraph_.empty()) paragraph_.push_back(Glyph{});
        chars_.encode(text, 0, Place{number, 1}, source_, paragraph_, messages_);
    }

    void pageBreak() {
        flush();
        w_.pageBreak();
    }

    // Does nothing when no paragraph is open, so callers need not test first. A paragraph and the
    // blank line after it give two line ends, one from here and one from line().
    void flush() {
        if (paragraph_.empty()) return;
        w_.flow(paragraph_, w_.margins().right);
        w_.endParagraph();
        paragraph_.clear();
    }

private:
    // The first stop in list order past the column wins, so the list must ascend for that to be
    // the nearest. Past the last stop a tab is one space. With no stops at all they lie every 8
    // columns from the margin: margin 10 and column 13 give 10 + (3 / 8 + 1) * 8 = 18.
    int nextStop(int column) const {
        for (int stop : tabs_) {
            if (stop > column) return stop;
        }
        if (!tabs_.empty()) return column + 1;
        int from = column - w_.margins().left;
        return w_.margins().left + (from / kTabWidth + 1) * kTabWidth;
    }

    void verbatim(std::string_view text, int number) {
        Glyphs g;
        int column = w_.margins().left;
        size_t from = 0;
        // Runs one step past the end so that the piece after the last tab is encoded too.
        for (size_t i = 0; i <= text.size(); ++i) {
            if (i < text.size() && text[i] != '\t') continue;
            size_t before = g.size();
            chars_.encode(text.substr(from, i - from), 0, Place{number, static_cast<int>(from) + 1}, source_, g,
                          messages_);
            // Counts the glyphs encode added, not the bytes read, as a character may take several
            // bytes.
            column += static_cast<int>(g.size() - before);
            if (i < text.size()) {
                int stop = nextStop(column);
                while (column < stop) {
                    g.push_back(Glyph{});
                    ++column;
                }
            }
            from = i + 1;
        }
        while (!g.empty() && g.back().isSpace()) g.pop_back();
        w_.verbatim(g, w_.margins().right);
        w_.endParagraph();
    }

    Writer& w_;
    Characters& chars_;
    const Source& source_;
    std::vector<Message>& messages_;
    const std::vector<int>& tabs_;
    Glyphs paragraph_;
};

}  // namespace

void renderText(std::string_view text, Writer& writer, Characters& characters, const Source& source,
                std::vector<Message>& messages, const std::vector<int>& tabs) {
    TextRenderer r(writer, characters, source, messages, tabs);
    int number = 1;
    // A newline at the very end leaves no text, so it adds no blank line.
    while (!text.empty()) {
        size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        // A form feed breaks the page where it stands; a line that holds
        // only one leaves no line of its own.
        size_t ff;
        bool fed = false;
        while ((ff = line.find('\f')) != std::string_view::npos) {
            if (!blank(line.substr(0, ff))) r.line(line.substr(0, ff), number);
            r.pageBreak();
            line = line.substr(ff + 1);
            fed = true;
        }
        if (!(fed && blank(line))) r.line(line, number);
        if (end == std::string_view::npos) break;
        text = text.substr(end + 1);
        ++number;
    }
    // The input may end inside a paragraph, which is held back until this call.
    r.flush();
}

}  // namespace mrxt::frontends::detail
