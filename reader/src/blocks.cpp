// Telling paragraphs, centred lines and tables apart in the body's lines.
//
// The body keeps no mark of how a line ended: a line the wrap ended and a
// line the writer ended both end with the byte 13. A line was wrapped when
// the first word of the next line would not have fitted behind it, measured
// against the widest line of the document, or the width between the
// header's margins when no line is as wide (a short document may have no
// wrapped line at all); a line followed by one that begins with spaces, or
// that is short of that, ended where its writer ended it. A line of spaces
// parts paragraphs. A line indented so that its text stands in the middle of
// the widest line, of the header's margins, or of the columns from 0 to the
// right margin (where some hosts centre), is centred. Lines whose text falls
// into the same number of columns parted by two or more spaces (what tab
// stops leave) form a table when two or more follow each other.
#include <algorithm>
#include <cstdlib>

#include "blocks.h"

namespace mrxt::reader {

namespace {

constexpr size_t kLongestParagraph = 2000;  // lines held before a paragraph is written out
constexpr int kWidestMeasured = 4096;

struct Shape {
    size_t lead = 0;     // spaces in front of the text
    size_t from = 0;     // the text: chars [from, to)
    size_t to = 0;
    std::vector<std::pair<size_t, size_t>> cells;  // parted by two or more spaces
    size_t firstWord = 0;  // characters of the text's first word
};

Shape shapeOf(const Line& line) {
    Shape s;
    const auto& c = line.chars;
    auto isSpace = [&](size_t i) { return c[i].byte == ' ' && c[i].flags == 0 && !c[i].stray; };
    size_t from = 0, to = c.size();
    while (from < to && isSpace(from)) ++from;
    while (to > from && isSpace(to - 1)) --to;
    s.lead = from;
    s.from = from;
    s.to = to;
    size_t cellStart = from;
    for (size_t i = from; i < to;) {
        if (isSpace(i)) {
            size_t j = i;
            while (j < to && isSpace(j)) ++j;
            if (j - i >= 2) {
                s.cells.push_back({cellStart, i});
                cellStart = j;
            }
            i = j;
        } else {
            ++i;
        }
    }
    if (from < to) s.cells.push_back({cellStart, to});
    while (s.from + s.firstWord < to && !isSpace(s.from + s.firstWord)) ++s.firstWord;
    return s;
}

// The width of a list marker and the space after it at the text's start,
// or 0.
size_t markerWidth(const Line& line, const Shape& s) {
    const auto& c = line.chars;
    auto plain = [&](size_t i) { return i < s.to && c[i].flags == 0 && !c[i].stray; };
    auto space = [&](size_t i) { return plain(i) && c[i].byte == ' '; };
    if (!plain(s.from)) return 0;
    const uint8_t first = c[s.from].byte;
    if ((first == '-' || first == '*' || first == '+') && space(s.from + 1) && s.from + 2 < s.to) return 2;
    size_t i = s.from;
    while (i < s.from + 9 && plain(i) && c[i].byte >= '0' && c[i].byte <= '9') ++i;
    if (i == s.from || !plain(i) || (c[i].byte != '.' && c[i].byte != ')') || !space(i + 1) || i + 2 >= s.to) return 0;
    return i + 2 - s.from;
}

SpanLine spansOf(const Line& line, const CodePage& page, size_t from, size_t to) {
    SpanLine out;
    const auto& c = line.chars;
    for (size_t i = from; i < to;) {
        uint8_t flags = c[i].flags;
        size_t j = i + 1;
        while (j < to) {
            if (c[j].flags == flags) {
                ++j;
                continue;
            }
            // Plain spaces between two characters under the same flags stay in the span.
            size_t k = j;
            while (k < to && c[k].byte == ' ' && c[k].flags == 0) ++k;
            if (flags != 0 && k > j && k < to && c[k].flags == flags) {
                j = k;
                continue;
            }
            break;
        }
        out.push_back({flags, decodedText(line, page, i, j)});
        i = j;
    }
    return out;
}

class Blocks {
public:
    Blocks(BlockWriter& writer, const CodePage& page, int width, const Header& header)
        : w_(writer),
          page_(page),
          width_(width),
          marginWidth_(header.rightMargin - header.leftMargin + 1),
          rightMargin_(header.rightMargin),
          wrapWidth_(std::max(width_, marginWidth_)) {}

    void add(const Line& line) {
        if (line.continued) {
            // The rest of an overlong line joins its start.
            if (!paragraph_.empty()) {
                SpanLine more = spansOf(line, page_, 0, line.chars.size());
                auto& spans = paragraph_.back().spans;
                spans.insert(spans.end(), more.begin(), more.end());
            }
            return;
        }
        if (line.command == Command::pageBreak) {
            flush();
            w_.pageBreak();
            return;
        }
        if (line.isCommand()) return;
        Shape s = shapeOf(line);
        if (s.from == s.to) {
            // A blank line ends a paragraph, not a list: items may stand apart.
            flushParagraph();
            flushCentred();
            flushTable();
            blankInList_ = !items_.empty();
            return;
        }
        const size_t length = s.to - s.from;
        // Centred on the widest line, between the header's margins or from 0
        // to the right margin (the wrap lets lines run a little past it).
        const long twice = static_cast<long>(2 * s.lead + length);
        // Inside a list, a line with a marker is an item wherever it stands.
        const size_t marker = markerWidth(line, s);
        const bool centred = !(marker > 0 && !items_.empty()) && s.cells.size() == 1 && s.lead >= 2 &&
                             (std::abs(twice - width_) <= 2 || std::abs(twice - marginWidth_) <= 2 ||
                              std::abs(twice - rightMargin_) <= 2);
        if (s.cells.size() >= 2) {
            flushParagraph();
            flushCentred();
            flushList();
            if (!rows_.empty() && rows_.front().size() != s.cells.size()) flushTable();
            std::vector<SpanLine> row;
            for (auto [a, b] : s.cells) row.push_back(spansOf(line, page_, a, b));
            rows_.push_back(std::move(row));
            return;
        }
        flushTable();
        if (centred) {
            flushParagraph();
            flushList();
            centred_.push_back(spansOf(line, page_, s.from, s.to));
            return;
        }
        flushCentred();
        const bool full = !paragraph_.empty() &&
                          static_cast<long>(lastLength_ + 1 + s.firstWord) > wrapWidth_ - 2;
        if (marker > 0 && !(full && s.lead == 0)) {
            startItem(line, s, marker);
            return;
        }
        if (!items_.empty()) {
            // The item's text goes on under it, or the list ends.
            ListItem& item = items_.back();
            if (s.lead == hangs_.back() && !blankInList_) {
                item.lines.back().hardBreak = static_cast<long>(lastLength_ + 1 + s.firstWord) <= wrapWidth_ - 2;
                item.lines.push_back({spansOf(line, page_, s.from, s.to), false});
                lastLength_ = line.chars.size();
                return;
            }
            flushList();
        }
        if (!paragraph_.empty()) {
            bool wrapped = s.lead == 0 && static_cast<long>(lastLength_ + 1 + s.firstWord) > wrapWidth_ - 2;
            paragraph_.back().hardBreak = !wrapped;
        }
        if (paragraph_.size() >= kLongestParagraph) flushParagraph();
        paragraph_.push_back({spansOf(line, page_, s.from, s.to), false});
        lastLength_ = line.chars.size();
    }

    void flush() {
        flushParagraph();
        flushCentred();
        flushTable();
        flushList();
    }

private:
    void startItem(const Line& line, const Shape& s, size_t marker) {
        flushParagraph();
        // Its depth: one more than the item whose text it stands under, the
        // same as an item with its marker where it stands.
        while (!leads_.empty() && s.lead < leads_.back()) {
            leads_.pop_back();
            hangs_.pop_back();
        }
        if (!leads_.empty() && s.lead > leads_.back() && s.lead < hangs_.back()) {
            flushList();  // neither under the text nor beside the marker: a new list
        }
        if (leads_.empty() || s.lead > leads_.back()) {
            if (leads_.empty() && !items_.empty()) flushList();
            leads_.push_back(s.lead);
            hangs_.push_back(s.lead + marker);
        } else {
            hangs_.back() = s.lead + marker;
        }
        ListItem item;
        item.marker = decodedText(line, page_, s.from, s.from + marker - 1);
        item.ordered = item.marker.back() == '.' || item.marker.back() == ')';
        item.depth = static_cast<int>(leads_.size()) - 1;
        item.blankBefore = blankInList_ && !items_.empty();
        blankInList_ = false;
        item.lines.push_back({spansOf(line, page_, s.from + marker, s.to), false});
        items_.push_back(std::move(item));
        lastLength_ = line.chars.size();
    }

    void flushList() {
        blankInList_ = false;
        leads_.clear();
        hangs_.clear();
        if (items_.empty()) return;
        items_.back().lines.back().hardBreak = false;
        w_.list(items_);
        items_.clear();
    }

    void flushParagraph() {
        if (paragraph_.empty()) return;
        paragraph_.back().hardBreak = false;
        w_.paragraph(paragraph_);
        paragraph_.clear();
    }
    void flushCentred() {
        if (centred_.empty()) return;
        w_.centred(centred_);
        centred_.clear();
    }
    void flushTable() {
        if (rows_.empty()) return;
        if (rows_.size() == 1) {
            // One line of columns is a line of text: its cells parted by spaces.
            std::vector<ParagraphLine> one(1);
            for (size_t i = 0; i < rows_[0].size(); ++i) {
                if (i != 0) one[0].spans.push_back({0, "  "});
                one[0].spans.insert(one[0].spans.end(), rows_[0][i].begin(), rows_[0][i].end());
            }
            w_.paragraph(one);
        } else {
            w_.table(rows_);
        }
        rows_.clear();
    }

    BlockWriter& w_;
    const CodePage& page_;
    long width_;        // of the widest line
    long marginWidth_;  // between the header's margins, both included
    long rightMargin_;
    long wrapWidth_;    // the width the wrap filled
    std::vector<ParagraphLine> paragraph_;
    size_t lastLength_ = 0;
    std::vector<SpanLine> centred_;
    std::vector<std::vector<SpanLine>> rows_;
    std::vector<ListItem> items_;
    std::vector<size_t> leads_;  // the column of the markers of each list the line stands in
    std::vector<size_t> hangs_;  // the column of their text
    bool blankInList_ = false;   // a blank line stands after the list's last line
};

}  // namespace

bool writeBlocks(Reader& reader, BlockWriter& writer, const CodePage& page) {
    int width = 0;
    Line line;
    while (reader.next(line)) {
        if (line.afterEndMark || line.isCommand() || line.cut || line.continued) continue;
        width = std::max(width, static_cast<int>(std::min<size_t>(line.chars.size(), kWidestMeasured)));
    }
    if (reader.failed()) return false;
    reader.rewind();
    writer.begin(reader.layout());
    Blocks blocks(writer, page, width, reader.layout().header);
    while (reader.next(line)) {
        if (line.afterEndMark) continue;
        blocks.add(line);
    }
    if (reader.failed()) return false;
    blocks.flush();
    writer.end();
    return true;
}

bool writeBlocks(Reader& reader, std::ostream& out, const ExportOptions& options, const CodePage& page) {
    std::unique_ptr<BlockWriter> writer =
        options.format == Format::html ? htmlWriter(out, options, page) : markdownWriter(out);
    return writeBlocks(reader, *writer, page);
}

}  // namespace mrxt::reader
