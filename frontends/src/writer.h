// Lays the front ends' text out as stream commands, keeping count of the
// column the filter will be at, so that hanging indents, tables and code keep
// their shape: lines that must start under an indent are broken here, with a
// line end that keeps the indent (SNL); text at the margin is left to the
// filter's own reflowing.
#pragma once

#include <string>
#include <vector>

#include "characters.h"
#include "stream.h"

namespace mrxt::frontends::detail {

// A glyph whose byte is this stands for a hard line break.
inline constexpr uint8_t kHardBreak = '\n';

// Page lengths the front ends write. The format keeps 6 lines above the text
// and 6 below it (where the page header and footer stand), so a shorter page
// would hold no line of text.
inline constexpr int kShortestPage = 13;
inline constexpr int kLongestPage = 999;

// The margins the filter lays the text out in, once the page set-up is
// applied: columns from `left` to `right` hold text.
struct Margins {
    int left = 0;
    int right = 70;
    int headerLeft = 10;
    int headerRight = 70;
};

// What --margins L,R gives in the filter: a left margin of 0 counts as 1,
// and the text is never made narrower than the format's 60 columns nor
// reaches past column 78.
Margins marginsFor(int left, int right);

struct Prelude {
    Margins margins;
    std::vector<int> tabs;  // the document's tab stops (the format's one at 15 when none were given)
};

// Writes the page set-up commands and returns what the layout needs.
Prelude writePageSetup(std::string& out, const PageSetup& page, Characters& characters, const Source& source,
                       std::vector<Message>& messages);

// Checks a page set-up against the format, with the messages for what it
// changes or cannot do; false with an error message when a value cannot be
// used at all.
bool checkPageSetup(const PageSetup& page, std::vector<Message>& messages);

// The tab-stop command for these stops (columns).
void writeTabStops(std::string& out, const std::vector<int>& stops);

class Writer {
public:
    Writer(std::string& out, Margins margins) : out_(out), m_(margins), column_(margins.left), indent_(margins.left) {}

    const Margins& margins() const { return m_; }
    int column() const { return column_; }
    bool atLineStart() const { return !lineHasText_; }

    void put(const Glyph& g) {
        // A plain character in the attributes already on: one byte.
        if (g.flags == flags_ && !g.literal && g.byte != kHardBreak) {
            out_ += static_cast<char>(g.byte);
            ++column_;
            lineHasText_ = true;
            return;
        }
        putSlow(g);
    }
    void space() { put(Glyph{}); }
    void putAll(const Glyphs& glyphs);
    void setFlags(uint8_t flags);
    // Ends the line and the paragraph (HNL): the next line starts at the margin.
    void endParagraph();
    // Ends the line keeping the indent (SNL).
    void lineBreak();
    // Pads to `column` and makes it the indent of the lines after a SNL.
    void indentTo(int column);
    // A tab (TAB) to the stop at `stop`.
    void tabTo(int stop);
    void pageBreak();
    void raw(const std::string& commands) { out_ += commands; }
    std::string& out() { return out_; }

    // Paragraph text. At the margin with the whole width, the filter
    // reflows it; otherwise lines are broken here so that none passes
    // column `right` and each starts at the indent set last.
    void flow(const Glyphs& glyphs, int right);
    // A line as it stands: cut into pieces of the room left, never
    // reflowed.
    void verbatim(const Glyphs& glyphs, int right);

private:
    void putSlow(const Glyph& g);

    std::string& out_;
    Margins m_;
    int column_;
    int indent_;
    uint8_t flags_ = 0;
    bool lineHasText_ = false;
};

}  // namespace mrxt::frontends::detail
