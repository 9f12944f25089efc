// Markdown: parsed by cmark-gfm with the GitHub extensions that fit a typed
// document (tables, strikethrough, autolinks, task lists), and laid out by a
// walk of its tree.
#include <cmark-gfm-core-extensions.h>
#include <cmark-gfm.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <mutex>

#include "front_ends.h"

namespace mrxt::frontends::detail {

namespace {

constexpr int kQuoteIndent = 4;
constexpr int kCodeIndent = 4;
// Tabs in a code block are counted from the start of the code line, not from the page's edge.
constexpr int kTabWidth = 8;
constexpr int kCellGap = 2;
constexpr int kRuleLength = 20;
// Blocks nested deeper than this are laid out as plain paragraphs of their
// text, so that no input can exhaust the stack.
constexpr int kDeepestNesting = 48;

// Owns the cmark parser, so that each way out of renderMarkdown() frees it. Not copyable, as two
// owners would free it twice.
struct Parser {
    cmark_parser* p;
    explicit Parser(int options) : p(cmark_parser_new(options)) {}
    ~Parser() { cmark_parser_free(p); }
    Parser(const Parser&) = delete;
    Parser& operator=(const Parser&) = delete;
};

// Owns the finished tree, which cmark hands over to the caller. The root may be null when parsing
// gave nothing.
struct Tree {
    cmark_node* root;
    explicit Tree(cmark_node* r) : root(r) {}
    ~Tree() {
        if (root != nullptr) cmark_node_free(root);
    }
    Tree(const Tree&) = delete;
    Tree& operator=(const Tree&) = delete;
};

// The extensions get their node types when they register, at run time, so these cannot be case
// labels like the built-in ones and are told apart by name.
bool isType(cmark_node* node, const char* name) {
    const char* t = cmark_node_get_type_string(node);
    return t != nullptr && std::string_view(t) == name;
}

Place placeOf(cmark_node* node, int lineOffset) {
    return Place{cmark_node_get_start_line(node) + lineOffset, cmark_node_get_start_column(node)};
}

// The room a block has on the page. Quotes and list items hand a narrowed copy to their children,
// so nothing has to be put back afterwards.
struct Block {
    int indent;  // the column the block's lines start at
    int right;   // the last column a line may hold text in
};

// Walks the block tree top down and writes as it goes. block() picks the layout for a node,
// inlines() turns the node's text into glyphs, and the Writer puts them on the page. The walk
// carries two things from block to block: the next page break due and whether something already
// stands on the page. The object keeps references, so what it is given must outlive it.
class Renderer {
public:
    Renderer(Writer& writer, Characters& characters, const Source& source, std::vector<Message>& messages,
             int lineOffset, const std::vector<int>& tabs, const std::vector<int>& pageBreaks)
        : w_(writer), chars_(characters), source_(source), messages_(messages), lineOffset_(lineOffset),
          tabs_(tabs), pageBreaks_(pageBreaks) {}

    void document(cmark_node* root) {
        Block top{w_.margins().left, w_.margins().right};
        children(root, top, 0, false);
        // Lets out the breaks below the last block, which no block's line number can reach.
        breakPagesBefore(INT32_MAX);
    }

    // The closing line for the raw HTML warnings left out.
    void closeWarnings() { rawHtml_.close(source_, "raw HTML left out", messages_); }

private:
    // --- inline content -------------------------------------------------

    void text(std::string_view s, uint8_t flags, Place place, Glyphs& out) {
        // Once the run is stopped this adds nothing. The walk still goes on to its end, and run()
        // drops the result.
        chars_.encode(s, flags, place, source_, out, messages_);
    }

    // Only emphasis maps to an attribute here; 0 tells inlines() that there is nothing to count.
    static uint8_t flagOf(cmark_node* node) {
        switch (cmark_node_get_type(node)) {
            case CMARK_NODE_EMPH:
                return kItalic;
            case CMARK_NODE_STRONG:
                return kBold;
            default:
                return 0;
        }
    }

    // The documents have no strike-through attribute (flag 8 is superscript),
    // so struck text is written plain. One warning per document, at the
    // first struck span, says so.
    void struck(cmark_node* node) {
        if (struckWarned_) return;
        struckWarned_ = true;
        messages_.push_back(source_.message(false, placeOf(node, lineOffset_),
                                            "strike-through has no attribute in these documents; text kept plain"));
    }

    // The inline content of `parent` as glyphs, walked without recursion.
    Glyphs inlines(cmark_node* parent, uint8_t baseFlags) {
        Glyphs out;
        inlines(parent, baseFlags, out);
        return out;
    }

    // The same into `out`, which is emptied first: a paragraph laid out at
    // once reuses one buffer instead of growing a new one each time.
    void inlines(cmark_node* parent, uint8_t baseFlags, Glyphs& out) {
        out.clear();
        // A count for each flag bit rather than a single bit, because emphasis can nest: in "*a
        // *b* c*" the inner end takes the count from 2 to 1, and "c" stays italic.
        int counts[4] = {};
        auto flags = [&] {
            // The base flags are added afresh each time, so the end of a bold span inside a bold
            // heading cannot switch the heading's bold off.
            uint8_t f = baseFlags;
            for (int i = 0; i < 4; ++i) {
                if (counts[i] > 0) f = static_cast<uint8_t>(f | (1 << i));
            }
            return f;
        };
        auto count = [&](uint8_t flag, int by) {
            for (int i = 0; i < 4; ++i) {
                if (flag == (1 << i)) counts[i] += by;
            }
        };
        // For each open link, the index in `out` where its text begins. A stack, as the end of a
        // link belongs to the one opened last.
        std::vector<size_t> linkStarts;
        cmark_iter* iter = cmark_iter_new(parent);
        cmark_event_type ev;
        // The iterator reports containers on entry and on exit but leaves only once, so text is
        // added a single time. It begins and ends with `parent` itself, which is skipped.
        while ((ev = cmark_iter_next(iter)) != CMARK_EVENT_DONE) {
            cmark_node* node = cmark_iter_get_node(iter);
            if (node == parent) continue;
            bool enter = ev == CMARK_EVENT_ENTER;
            switch (cmark_node_get_type(node)) {
                case CMARK_NODE_TEXT:
                case CMARK_NODE_CODE:
                    if (const char* s = cmark_node_get_literal(node)) text(s, flags(), placeOf(node, lineOffset_), out);
                    break;
                case CMARK_NODE_SOFTBREAK:
                    // A line end in the source is no break on the page; it becomes the same filler
                    // glyph that code() uses for tabs.
                    out.push_back(Glyph{});
                    break;
                case CMARK_NODE_LINEBREAK:
                    // The marker is told from a text byte of the same value by `literal` being
                    // false. Code that looks for breaks has to test both.
                    out.push_back(Glyph{kHardBreak, false, 0});
                    break;
                case CMARK_NODE_HTML_INLINE:
                    // Only the tag goes: the text between two tags comes as nodes of its own and
                    // is kept.
                    rawHtml_.warn(source_, placeOf(node, lineOffset_), "raw HTML left out", messages_);
                    break;
                case CMARK_NODE_LINK:
                    if (enter) {
                        linkStarts.push_back(out.size());
                    } else if (!linkStarts.empty()) {
                        size_t start = linkStarts.back();
                        linkStarts.pop_back();
                        // By the link's end the emphasis inside its text is closed, so the address
                        // takes only the flags that hold around the link.
                        address(node, start, flags(), out);
                    }
                    break;
                case CMARK_NODE_IMAGE:
                    break;  // its alt text, the children, stands for it
                default: {
                    if (enter && isType(node, "strikethrough")) struck(node);
                    uint8_t f = flagOf(node);
                    if (f != 0) count(f, enter ? 1 : -1);
                    break;
                }
            }
        }
        cmark_iter_free(iter);
    }

    // A link's address in parentheses behind its text, unless the text is
    // the address.
    void address(cmark_node* link, size_t start, uint8_t flags, Glyphs& out) {
        const char* url = cmark_node_get_url(link);
        if (url == nullptr || *url == 0) return;
        std::string shown;
        // Rebuilds the link's text as it was encoded, flags left aside, so that a bold or italic
        // address still compares equal.
        for (size_t i = start; i < out.size(); ++i) shown += static_cast<char>(out[i].byte);
        std::string_view u = url;
        for (std::string_view scheme : {"mailto:", "http://", "https://"}) {
            // Autolinks may add a scheme that the text lacks: a bare mail address gets "mailto:"
            // in its url. Without this test the address would be printed twice.
            if (u.substr(0, scheme.size()) == scheme && u.substr(scheme.size()) == shown) return;
        }
        if (u == shown) return;
        uint8_t plain = flags;
        out.push_back(Glyph{' ', false, 0});
        out.push_back(Glyph{'(', false, plain});
        text(u, plain, placeOf(link, lineOffset_), out);
        out.push_back(Glyph{')', false, plain});
    }

    // --- blocks ------------------------------------------------------------

    // The page breaks of the form-feed lines above input line `line`. Blocks
    // start at a line's start, so the break stands between blocks; the first
    // block of the new page has no blank line above it.
    void breakPagesBefore(int line) {
        while (nextBreak_ < pageBreaks_.size() && pageBreaks_[nextBreak_] < line) {
            w_.pageBreak();
            started_ = false;
            ++nextBreak_;
        }
    }
    void breakPagesBefore(cmark_node* node) { breakPagesBefore(cmark_node_get_start_line(node) + lineOffset_); }

    // Called by a block before it writes anything. The blank line belongs to the lower block, so
    // the first block on a page gets none and the last one leaves none behind.
    void separate(bool blank) {
        if (started_ && blank) w_.endParagraph();
        started_ = true;
    }

    // Does nothing in the middle of a line, nor for a block at the left margin, where lines start
    // anyway.
    void startLine(const Block& b) {
        if (w_.atLineStart() && b.indent > w_.margins().left) w_.indentTo(b.indent);
    }

    void children(cmark_node* parent, const Block& b, int depth, bool tight) {
        for (cmark_node* c = cmark_node_first_child(parent); c != nullptr; c = cmark_node_next(c)) {
            block(c, b, depth, tight);
        }
    }

    void paragraph(const Glyphs& glyphs, const Block& b) {
        startLine(b);
        // A paragraph can end up without glyphs, for instance when it held only raw HTML tags. It
        // still ends its line.
        if (glyphs.empty()) {
            w_.endParagraph();
            return;
        }
        w_.flow(glyphs, b.right);
        // The attributes go off before the line ends, so that none runs on into the next block.
        w_.setFlags(0);
        w_.endParagraph();
    }

    // Sizes 8 and 10 are the lengths of "\newpage" and "\pagebreak". The glyphs are compared, not
    // a node's literal, since the parser may split such text into several nodes.
    static bool isPageBreakText(const Glyphs& g) {
        // Only a paragraph as short as the words is looked at closer.
        if (g.size() != 8 && g.size() != 10) return false;
        std::string s;
        for (const Glyph& x : g) s += static_cast<char>(x.byte);
        return s == "\\newpage" || s == "\\pagebreak";
    }

    void block(cmark_node* node, const Block& b, int depth, bool tight) {
        // Must come before anything that calls separate(), because a page break clears started_
        // and with it the blank line above this block.
        breakPagesBefore(node);
        // The depth grows by one for each quote or list item. From depth 49 on, the text of the
        // whole subtree is gathered by inlines(), which uses an iterator and no recursion.
        if (depth > kDeepestNesting) {
            separate(!tight);
            paragraph(inlines(node, 0), b);
            return;
        }
        switch (cmark_node_get_type(node)) {
            case CMARK_NODE_PARAGRAPH: {
                // The buffer is shared with list(). It must be written out before anything fills
                // it again, so no call that lays out further blocks may stand between inlines()
                // and paragraph().
                Glyphs& g = scratch_;
                inlines(node, 0, g);
                // Tested before separate(), or the page break would get a needless blank line in
                // front.
                if (isPageBreakText(g)) {
                    w_.pageBreak();
                    started_ = false;
                    return;
                }
                separate(!tight);
                paragraph(g, b);
                return;
            }
            case CMARK_NODE_HEADING:
                // Headings and rules get their blank line even inside a tight list.
                separate(true);
                heading(node, b);
                return;
            case CMARK_NODE_THEMATIC_BREAK:
                separate(true);
                rule(b);
                return;
            case CMARK_NODE_BLOCK_QUOTE: {
                // A quote loses four columns on both sides: 0 to 78 becomes 4 to 74. Deep nesting
                // would push the edges past each other, so the right one is kept at least a column
                // beyond the indent: 36 to 42 becomes 40 to 41.
                Block inner{b.indent + kQuoteIndent, std::max(b.indent + kQuoteIndent + 1, b.right - kQuoteIndent)};
                children(node, inner, depth + 1, false);
                return;
            }
            case CMARK_NODE_CODE_BLOCK:
                separate(!tight);
                code(node, b);
                return;
            case CMARK_NODE_HTML_BLOCK:
                // Returns without separate(), so HTML that is left out leaves no gap on the page.
                rawHtml_.warn(source_, placeOf(node, lineOffset_), "raw HTML left out", messages_);
                return;
            case CMARK_NODE_LIST:
                list(node, b, depth, tight);
                return;
            default:
                break;
        }
        if (isType(node, "table")) {
            separate(!tight);
            table(node, b);
            return;
        }
        // Anything else: its blocks as they come.
        children(node, b, depth + 1, tight);
    }

    void heading(cmark_node* node, const Block& b) {
        int level = cmark_node_get_heading_level(node);
        uint8_t flag = level <= 2 ? kBold : kUnderline;
        Glyphs g = inlines(node, flag);
        // Only a top heading at the left margin is centred. Inside a quote or list it is set like
        // the lower levels, from the block's indent.
        if (level == 1 && b.indent <= w_.margins().left) {
            // Centred: the attribute goes on first, so that the centring
            // counts only the heading's own text.
            w_.setFlags(flag);
            command(w_.out(), "CTX", {"0", "0", "0"});
            for (const Glyph& x : g) {
                // The centred heading stays on one line, so a hard break in it turns into a space.
                if (x.byte == kHardBreak && !x.literal) {
                    w_.space();
                } else {
                    w_.put(x);
                }
            }
            command(w_.out(), "ECT");
            w_.setFlags(0);
            w_.endParagraph();
            return;
        }
        startLine(b);
        w_.flow(g, b.right);
        w_.setFlags(0);
        w_.endParagraph();
    }

    void rule(const Block& b) {
        // At the margin the rule is centred; further in it starts at the indent and is cut off at
        // the block's right edge.
        if (b.indent <= w_.margins().left) {
            command(w_.out(), "CTX", {"0", "0", "0"});
            for (int i = 0; i < kRuleLength; ++i) w_.put(Glyph{'-', false, 0});
            command(w_.out(), "ECT");
        } else {
            startLine(b);
            for (int i = 0; i < kRuleLength && w_.column() <= b.right; ++i) w_.put(Glyph{'-', false, 0});
        }
        w_.endParagraph();
    }

    void code(cmark_node* node, const Block& b) {
        const char* literal = cmark_node_get_literal(node);
        std::string_view rest = literal != nullptr ? literal : "";
        // The literal ends with the newline of its last line. Left in, it would add an empty line
        // below the code.
        if (!rest.empty() && rest.back() == '\n') rest.remove_suffix(1);
        Block inner{b.indent + kCodeIndent, b.right};
        Place place = placeOf(node, lineOffset_);
        ++place.line;  // the fence; close enough for an indented block too
        place.byteColumn = 1;
        // Runs at least once, so an empty code block still takes one line.
        for (;;) {
            size_t end = rest.find('\n');
            std::string_view line = rest.substr(0, end);
            Glyphs g;
            int column = 0;
            size_t from = 0;
            // Goes one step past the last byte, so that the stretch behind the last tab is written
            // by the same branch as those before it.
            for (size_t i = 0; i <= line.size(); ++i) {
                if (i == line.size() || line[i] == '\t') {
                    size_t before = g.size();
                    text(line.substr(from, i - from), 0, Place{place.line, place.byteColumn + static_cast<int>(from)}, g);
                    // Counts glyphs, not bytes, as a character can take several bytes in UTF-8 and
                    // may be transliterated to more than one glyph.
                    column += static_cast<int>(g.size() - before);
                    if (i < line.size()) {
                        // A tab fills at least one column: in "ab" and a tab the count goes from 2
                        // to 8 with six glyphs, and a tab at column 8 goes on to 16.
                        do {
                            g.push_back(Glyph{});
                            ++column;
                        } while (column % kTabWidth != 0);
                    }
                    from = i + 1;
                }
            }
            startLine(inner);
            w_.verbatim(g, inner.right);
            w_.endParagraph();
            if (end == std::string_view::npos) break;
            rest = rest.substr(end + 1);
            ++place.line;
        }
    }

    // `inTight` tells how the surrounding list is spaced, while the list's own tightness rules the
    // gaps between its items and the blocks inside them.
    void list(cmark_node* node, const Block& b, int depth, bool inTight) {
        bool ordered = cmark_node_get_list_type(node) == CMARK_ORDERED_LIST;
        bool tight = cmark_node_get_list_tight(node) != 0;
        int number = cmark_node_get_list_start(node);
        bool paren = cmark_node_get_list_delim(node) == CMARK_PAREN_DELIM;
        int items = 0;
        for (cmark_node* c = cmark_node_first_child(node); c != nullptr; c = cmark_node_next(c)) ++items;
        // The width of the longest marker, taken from the last number: a list of five from 8 ends
        // at 12, so 2 digits and the delimiter make 3. A bullet needs 1.
        int widest = ordered ? static_cast<int>(std::to_string(number + std::max(items - 1, 0)).size()) + 1 : 1;
        bool first = true;
        for (cmark_node* item = cmark_node_first_child(node); item != nullptr; item = cmark_node_next(item)) {
            breakPagesBefore(item);
            // The first item takes the gap due to the list as a whole. A tight list between
            // paragraphs thus has a blank line above it but none between its items.
            separate(first ? !inTight : !tight);
            first = false;
            std::string marker = ordered ? std::to_string(number++) + (paren ? ")" : ".") : "-";
            // Shorter numbers are padded behind the delimiter, so the text of all items begins in
            // one column: "8. " lines up with "12.".
            marker.resize(static_cast<size_t>(widest), ' ');
            if (isType(item, "tasklist")) {
                marker += cmark_gfm_extensions_get_tasklist_item_checked(item) ? " [x]" : " [ ]";
            }
            marker += ' ';
            int textColumn = b.indent + static_cast<int>(marker.size());
            // Deep lists may push the text past the right edge; this leaves at least one column
            // beyond the text's start.
            Block inner{textColumn, std::max(b.right, textColumn + 1)};
            startLine(b);
            for (char ch : marker) w_.put(Glyph{static_cast<uint8_t>(ch), false, 0});
            // Set behind the marker, so that the further lines of the item hang under its text and
            // not under the number.
            w_.indentTo(textColumn);
            cmark_node* c = cmark_node_first_child(item);
            // The first paragraph shares the marker's line and so does not go through block(),
            // whose separate() could part the two.
            if (c != nullptr && cmark_node_get_type(c) == CMARK_NODE_PARAGRAPH) {
                inlines(c, 0, scratch_);
                w_.flow(scratch_, inner.right);
                w_.setFlags(0);
                w_.endParagraph();
                c = cmark_node_next(c);
            } else {
                // An empty item, or one that opens with another kind of block, has its marker
                // alone on the line; the blocks follow below.
                w_.endParagraph();
            }
            for (; c != nullptr; c = cmark_node_next(c)) block(c, inner, depth + 1, tight);
        }
    }

    // Works in two passes, as the tab stops hang on the widest cell of each column: first all
    // cells become glyphs and are measured, then the rows are written, or handed to tableAsList()
    // if they do not fit.
    void table(cmark_node* node, const Block& b) {
        struct Row {
            std::vector<Glyphs> cells;
            bool header;
        };
        std::vector<Row> rows;
        size_t columns = 0;
        for (cmark_node* r = cmark_node_first_child(node); r != nullptr; r = cmark_node_next(r)) {
            Row row{{}, isType(r, "table_header")};
            for (cmark_node* c = cmark_node_first_child(r); c != nullptr; c = cmark_node_next(c)) {
                Glyphs g = inlines(c, row.header ? kBold : 0);
                for (Glyph& x : g) {
                    // A cell has just one line, so a hard break in it becomes a space before the
                    // widths are taken.
                    if (x.byte == kHardBreak && !x.literal) x = Glyph{' ', false, 0};
                }
                row.cells.push_back(std::move(g));
            }
            columns = std::max(columns, row.cells.size());
            rows.push_back(std::move(row));
        }
        if (columns == 0) return;
        uint8_t* align = cmark_gfm_extensions_get_table_alignments(node);
        // At least 1, so that a column of empty cells still has a place.
        std::vector<int> widths(columns, 1);
        for (const Row& row : rows) {
            for (size_t i = 0; i < row.cells.size(); ++i) {
                widths[i] = std::max(widths[i], static_cast<int>(row.cells[i].size()));
            }
        }
        std::vector<int> starts(columns);
        starts[0] = b.indent;
        // Widths of 5, 3 and 7 from indent 0 start at columns 0, 7 and 12.
        for (size_t i = 1; i < columns; ++i) starts[i] = starts[i - 1] + widths[i - 1] + kCellGap;
        int end = starts[columns - 1] + widths[columns - 1];
        // `end` is one past the last column used, hence the + 1: in the example above it is 19,
        // which fits a right edge of 18. The limit of 78 columns is the one the "tabs" key has for
        // its stops.
        bool fits = end <= b.right + 1 && starts[columns - 1] < w_.margins().headerRight && columns <= 78;
        if (!fits) {
            // Leaves before any tab stop is changed, so there is nothing to put back on this path.
            tableAsList(rows.front().header ? &rows.front().cells : nullptr, rows, b);
            return;
        }
        // The first column needs no stop, as startLine() brings the line there.
        std::vector<int> stops(starts.begin() + 1, starts.end());
        if (!stops.empty()) writeTabStops(w_.out(), stops);
        for (const Row& row : rows) {
            startLine(b);
            // Empty cells at the end of a row are dropped, so no tabs trail behind its last text.
            size_t last = row.cells.size();
            while (last > 0 && row.cells[last - 1].empty()) --last;
            for (size_t i = 0; i < last; ++i) {
                if (i > 0) w_.tabTo(starts[i]);
                const Glyphs& g = row.cells[i];
                // Not negative, since the width is the maximum over the cells of this column.
                int pad = widths[i] - static_cast<int>(g.size());
                char a = align != nullptr && i < columns ? static_cast<char>(align[i]) : 0;
                // A right-aligned cell gets all its padding in front, a centred one half of it
                // rounded down: of 5 spare columns 2 go in front, and the next tab makes up the
                // rest.
                int before = a == 'r' ? pad : a == 'c' ? pad / 2 : 0;
                if (i + 1 < last || before > 0) {
                    for (int k = 0; k < before; ++k) w_.space();
                }
                w_.putAll(g);
                // Off before the next tab, so that the bold of a heading does not run across the
                // gap.
                w_.setFlags(0);
            }
            w_.endParagraph();
        }
        // Puts the document's own stops back; without this the text below would keep the table's.
        if (!stops.empty()) writeTabStops(w_.out(), tabs_);
    }

    // A table too wide for the page: the headings, then each row as a
    // paragraph of "heading: cell" lines.
    template <typename Rows>
    void tableAsList(const std::vector<Glyphs>* headings, const Rows& rows, const Block& b) {
        // A template because the row type is local to table() and cannot be named here. `headings`
        // points into the first of `rows`, or is null when the table has no heading row.
        bool firstRow = true;
        if (headings != nullptr) {
            // The headings once, in their order, as a line of their own.
            Glyphs line;
            for (size_t i = 0; i < headings->size(); ++i) {
                if (i > 0) {
                    line.push_back(Glyph{});
                    line.push_back(Glyph{'|', false, 0});
                    line.push_back(Glyph{});
                }
                line.insert(line.end(), (*headings)[i].begin(), (*headings)[i].end());
            }
            startLine(b);
            w_.flow(line, b.right);
            w_.setFlags(0);
            w_.endParagraph();
        }
        for (const auto& row : rows) {
            if (row.header) continue;
            // One blank line above each row. The first needs none when no headings were written,
            // as separate() has already dealt with the gap above the table.
            if (!firstRow || headings != nullptr) w_.endParagraph();
            firstRow = false;
            for (size_t i = 0; i < row.cells.size(); ++i) {
                startLine(b);
                // A cell without a heading, or under an empty one, stands alone without a colon.
                if (headings != nullptr && i < headings->size() && !(*headings)[i].empty()) {
                    w_.putAll((*headings)[i]);
                    // Bold like the heading in front of it; the flags go off only behind the
                    // colon.
                    w_.put(Glyph{':', false, kBold});
                    w_.setFlags(0);
                    w_.space();
                }
                // The lines after the first stand a little in.
                if (!w_.atLineStart()) w_.indentTo(std::min(b.indent + 2, b.right - 1));
                // Keeps the right edge beyond the hanging indent of two, even in a very narrow
                // block.
                w_.flow(row.cells[i], std::max(b.right, b.indent + 3));
                w_.setFlags(0);
                w_.endParagraph();
            }
        }
    }

    Writer& w_;
    Characters& chars_;
    const Source& source_;
    std::vector<Message>& messages_;
    int lineOffset_;
    const std::vector<int>& tabs_;
    const std::vector<int>& pageBreaks_;
    // Index of the first break not yet written. It only moves forward, so each break goes out
    // once.
    size_t nextBreak_ = 0;
    // True once a block stands on the current page; a page break clears it.
    bool started_ = false;
    // Shared by inline tags and HTML blocks, so both count towards the same bound.
    WarningBound rawHtml_;
    bool struckWarned_ = false;
    Glyphs scratch_;  // the glyphs of the paragraph being laid out
};

}  // namespace

void renderMarkdown(std::string_view text, int lineOffset, Writer& writer, Characters& characters,
                    const Source& source, std::vector<Message>& messages, const std::vector<int>& tabs,
                    const std::vector<int>& pageBreaks) {
    // The extensions register themselves in a list of the library's own,
    // once for the process.
    static std::once_flag registered;
    std::call_once(registered, [] { cmark_gfm_core_extensions_ensure_registered(); });
    Parser parser(CMARK_OPT_SOURCEPOS);
    // Attached before the text is fed, since the parser asks the extensions while it reads. If one
    // cannot be found, its syntax stays plain Markdown text.
    for (const char* name : {"table", "strikethrough", "autolink", "tasklist"}) {
        if (cmark_syntax_extension* e = cmark_find_syntax_extension(name)) {
            cmark_parser_attach_syntax_extension(parser.p, e);
        }
    }
    cmark_parser_feed(parser.p, text.data(), text.size());
    // Declared after the parser, so the tree is freed first.
    Tree tree(cmark_parser_finish(parser.p));
    if (tree.root == nullptr) return;
    Renderer r(writer, characters, source, messages, lineOffset, tabs, pageBreaks);
    r.document(tree.root);
    // Only after the walk is it known how many warnings were left out.
    r.closeWarnings();
}

}  // namespace mrxt::frontends::detail
