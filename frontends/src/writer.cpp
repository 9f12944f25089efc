/*
 * Turns page settings and glyphs into the command stream while tracking where the text stands on
 * the line. writePageSetup comes first: it writes the set-up commands and returns the margins and
 * tab stops that the layout after it works with. In Writer, flow and verbatim decide where lines
 * end and pass glyphs to put, which writes them and moves the column on. The column, the indent,
 * the attributes in force and whether the line has text are shared by these methods, so a method
 * that writes text or a line end must update them too.
 */
#include "writer.h"

#include <algorithm>
#include <cstdio>

namespace mrxt::frontends::detail {

namespace {
constexpr char kEsc = 27, kGs = 29, kUs = 31, kRs = 30;
constexpr int kTextWidth = 60;     // the format's default header margins 10 to 70
constexpr int kWidestRight = 78;   // the widest line the format holds
constexpr int kDefaultTab = 15;
constexpr int kMaxTabStops = 78;
constexpr int kMapBytes = 32;      // the tab-stop map: 32 bytes, columns 0 to 255
constexpr size_t kPageLineRoom = 70;
}  // namespace

// The cap at column 78 comes last and wins over the widening. 0,78 shifts to 1,79 and ends as
// 1,78; 20,30 widens to 20,80 and ends as 20,78.
Margins marginsFor(int left, int right) {
    Margins m;
    int l = left, r = right;
    if (l == 0) {
        l = 1;
        r += 1;
    }
    if (kTextWidth > r - l) r = l + kTextWidth;
    m.left = l;
    m.headerLeft = l;
    m.right = std::min(r, kWidestRight);
    m.headerRight = m.right;
    return m;
}

void writeTabStops(std::string& out, const std::vector<int>& stops) {
    uint8_t map[kMapBytes] = {};
    for (int c : stops) {
        // Column c is bit c % 8 of byte c / 8, counted from the top bit: stop 15 sets 0x80 >> 7 =
        // 0x01 in byte 1. Columns that do not fit the map are passed over, and a stop given twice
        // sets the same bit.
        if (c > 0 && c < kMapBytes * 8) map[c / 8] = static_cast<uint8_t>(map[c / 8] | (0x80 >> (c % 8)));
    }
    // ESC GS NTB, each byte of the map as two upper-case hex digits ended
    // by US, and RS; written in place, as tables write it twice each.
    static constexpr char kHex[] = "0123456789ABCDEF";
    out += kEsc;
    out += kGs;
    out += "NTB";
    for (uint8_t b : map) {
        out += kHex[b >> 4];
        out += kHex[b & 15];
        out += kUs;
    }
    out += kRs;
}

bool checkPageSetup(const PageSetup& page, std::vector<Message>& messages) {
    auto error = [&](std::string text) {
        Message m;
        m.error = true;
        m.text = std::move(text);
        messages.push_back(std::move(m));
        return false;
    };
    if (page.pageLength && (*page.pageLength < kShortestPage || *page.pageLength > kLongestPage)) {
        return error("page length " + std::to_string(*page.pageLength) + " is not between " +
                     std::to_string(kShortestPage) + " and " + std::to_string(kLongestPage) +
                     ": the page keeps 6 lines above the text and 6 below it");
    }
    if (page.leftMargin || page.rightMargin) {
        // A margin given alone is checked against the default of the other, so a left margin of 75
        // by itself is refused. writePageSetup fills in the same 10 and 70, and the two must
        // agree.
        int l = page.leftMargin.value_or(10), r = page.rightMargin.value_or(70);
        if (l < 0 || r > kWidestRight || l >= r) {
            return error("margins " + std::to_string(l) + "," + std::to_string(r) +
                         " do not fit: the left margin must lie left of the right one, within columns 0 to 78");
        }
    }
    return true;
}

namespace {

// Page header or footer text: printable ASCII as it stands, "{page}" as the
// page number mark (PPN), "#" and the code page's characters through the
// literal-character command, which the line stores as it stands.
void writePageLine(std::string& out, const char* name, const std::string& text, Characters& characters,
                   const Source& source, std::vector<Message>& messages) {
    command(out, name, {"0", "0", "0", "0", "1"});
    // Counts characters as they will stand in the line, not bytes written: a literal character
    // takes one although its command is longer.
    size_t room = kPageLineRoom;
    std::string_view rest = text;
    bool cut = false;
    while (!rest.empty()) {
        size_t mark = rest.find("{page}");
        std::string_view piece = rest.substr(0, mark);
        Glyphs glyphs;
        // Messages are gathered apart first so that each can be told to concern the header or the
        // footer; the text is not part of the input, so the empty Place gives them no position.
        std::vector<Message> found;
        characters.encode(piece, 0, Place{}, source, glyphs, found);
        for (Message& m : found) {
            m.text = std::string(name[2] == '2' ? "page header: " : "page footer: ") + m.text;
            messages.push_back(std::move(m));
        }
        for (const Glyph& g : glyphs) {
            if (room == 0) {
                // This leaves only the inner loop. With a mark still to come, the test of the room
                // below then ends the outer one, and HFX is written in either case to close the
                // line.
                cut = true;
                break;
            }
            --room;
            if (g.literal || g.byte == '#') {
                out += kEsc;
                out += kGs;
                out += "WWW";
                out += static_cast<char>(g.byte);
                out += kRs;
            } else {
                out += static_cast<char>(g.byte);
            }
        }
        if (mark == std::string_view::npos) break;
        // The mark goes in whole or not at all: 68 characters before it leave room for 2, so it is
        // dropped with what follows.
        if (room < 3) {
            cut = true;
            break;
        }
        room -= 3;  // the mark stands as three characters in the line
        command(out, "PPN");
        rest = rest.substr(mark + 6);
    }
    command(out, "HFX");
    if (cut) {
        Message m;
        m.text = std::string(name[2] == '2' ? "page header" : "page footer") + " is longer than " +
                 std::to_string(kPageLineRoom) + " characters; the rest is left out";
        messages.push_back(std::move(m));
    }
}

}  // namespace

Prelude writePageSetup(std::string& out, const PageSetup& page, Characters& characters, const Source& source,
                       std::vector<Message>& messages) {
    Prelude p;
    if (page.pageLength) command(out, "SFL", {"0", "0", std::to_string(*page.pageLength)});
    if (page.leftMargin || page.rightMargin) {
        int l = page.leftMargin.value_or(10), r = page.rightMargin.value_or(70);
        // The command carries the margins as given, and p.margins holds what the filter makes of
        // them. Without this command p.margins keeps its defaults.
        command(out, "RSM", {"0", "0", std::to_string(l), std::to_string(r)});
        p.margins = marginsFor(l, r);
        if (p.margins.left != l || p.margins.right != r) {
            Message m;
            m.text = "margins " + std::to_string(l) + "," + std::to_string(r) + " become " +
                     std::to_string(p.margins.left) + "," + std::to_string(p.margins.right) +
                     ": the format keeps the left margin at 1 or more and the text at least 60 columns wide";
            messages.push_back(std::move(m));
        }
    }
    if (page.tabs) {
        for (int c : *page.tabs) {
            // Must come after the margins, as the right one sets the limit: with 78, a stop at 77
            // is kept and one at 78 is left out. Stops keep the order given.
            if (c > 0 && c < p.margins.headerRight && static_cast<int>(p.tabs.size()) < kMaxTabStops) {
                p.tabs.push_back(c);
            } else {
                Message m;
                m.text = "tab stop " + std::to_string(c) + " lies outside the text (columns 1 to " +
                         std::to_string(p.margins.headerRight - 1) + "); it is left out";
                messages.push_back(std::move(m));
            }
        }
        // A list that is given but ends up empty still writes a map, one with no stops; only
        // without a list is the format's own stop left in force.
        writeTabStops(out, p.tabs);
    } else {
        p.tabs = {kDefaultTab};
    }
    if (page.header) writePageLine(out, "HF2", *page.header, characters, source, messages);
    if (page.footer) writePageLine(out, "HF1", *page.footer, characters, source, messages);
    return p;
}

void Writer::setFlags(uint8_t flags) {
    if (flags == flags_) return;
    // Attributes that end are turned off before new ones are turned on, and those in both sets are
    // not touched. Going from bold to italic writes EBT, ITO; from bold to bold italic just ITO.
    for (const AttributeNames& a : kAttributes) {
        bool was = (flags_ & a.flag) != 0, is = (flags & a.flag) != 0;
        if (was && !is) command(out_, a.off);
    }
    for (const AttributeNames& a : kAttributes) {
        bool was = (flags_ & a.flag) != 0, is = (flags & a.flag) != 0;
        if (!was && is) command(out_, a.on);
    }
    flags_ = flags;
}

void Writer::putSlow(const Glyph& g) {
    if (g.byte == kHardBreak && !g.literal) {
        lineBreak();
        return;
    }
    // A space leaves the attributes in force as they are, whatever its own flags, so they do not
    // go off and on again between two bold words.
    if (g.isSpace()) {
        out_ += ' ';
    } else {
        setFlags(g.flags);
        if (g.literal) {
            out_ += kEsc;
            out_ += kGs;
            out_ += "WWW";
            out_ += static_cast<char>(g.byte);
            out_ += kRs;
        } else {
            out_ += static_cast<char>(g.byte);
        }
    }
    // One glyph is one column, however many bytes its command took.
    ++column_;
    lineHasText_ = true;
}

void Writer::putAll(const Glyphs& glyphs) {
    for (const Glyph& g : glyphs) put(g);
}

// Drops the indent as well, unlike lineBreak. Attributes stay on until a later glyph or setFlags
// changes them.
void Writer::endParagraph() {
    command(out_, "HNL");
    column_ = m_.left;
    indent_ = m_.left;
    lineHasText_ = false;
}

void Writer::lineBreak() {
    command(out_, "SNL");
    column_ = std::max(indent_, m_.left);
    lineHasText_ = false;
}

void Writer::indentTo(int column) {
    command(out_, "STM", {"0", std::to_string(column)});
    indent_ = column;
    // The column never moves back: text already past the indent stays where it is. The padding
    // does not count as text, so flow still drops spaces after it.
    column_ = std::max(column_, column);
}

// The command names no column, so `stop` must be the one the filter will really go to, or the
// count is off for the rest of the line. A tab counts as text, unlike an indent.
void Writer::tabTo(int stop) {
    command(out_, "TAB");
    column_ = std::max(column_, stop);
    lineHasText_ = true;
}

void Writer::pageBreak() {
    command(out_, "HNP");
    column_ = m_.left;
    indent_ = m_.left;
    lineHasText_ = false;
}

void Writer::flow(const Glyphs& glyphs, int right) {
    bool filterReflows = indent_ <= m_.left && right >= m_.right;
    if (filterReflows) {
        // Spaces as they come, but none at the start of a line; the filter
        // breaks the lines.
        int pendingSpace = 0;
        for (const Glyph& g : glyphs) {
            if (g.isSpace()) {
                if (lineHasText_) ++pendingSpace;
                continue;
            }
            if (g.byte == kHardBreak && !g.literal) {
                lineBreak();
                pendingSpace = 0;
                continue;
            }
            // Only attributes the next glyph lacks go off here; new ones wait for put, after the
            // space. From underlined bold to bold, 3 & 2 = 2 writes EUL before the space.
            if (pendingSpace > 0) setFlags(flags_ & g.flags);  // an attribute that ends, ends before the space
            for (; pendingSpace > 0; --pendingSpace) space();
            // The column may run past `right` here, since the filter breaks the line; it is true
            // again after the next line end.
            put(g);
        }
        // Spaces still pending are dropped, so a space between two calls of flow has to be written
        // by the caller.
        return;
    }
    // Lines broken here: a word that would reach `right` goes to the next
    // line, which starts at the indent; a word longer than a line is cut.
    size_t i = 0;
    bool pendingSpace = false;
    while (i < glyphs.size()) {
        const Glyph& g = glyphs[i];
        if (g.isSpace()) {
            // Spaces in a row become one here, while the branch above keeps their number.
            pendingSpace = lineHasText_;
            ++i;
            continue;
        }
        if (g.byte == kHardBreak && !g.literal) {
            lineBreak();
            pendingSpace = false;
            ++i;
            continue;
        }
        size_t end = i;
        while (end < glyphs.size() && !glyphs[end].isSpace() &&
               !(glyphs[end].byte == kHardBreak && !glyphs[end].literal)) {
            ++end;
        }
        int length = static_cast<int>(end - i);
        int room = right + 1 - std::max(indent_, m_.left);
        if (room < 1) room = 1;
        // column_ is the next free column. With right 70 and column 66, a space and a word of 4
        // end at 70 and fit (71 > 71 is false); a word of 5 moves down. A line without text is
        // never broken, or it would be left empty.
        if (lineHasText_ && column_ + (pendingSpace ? 1 : 0) + length > right + 1) {
            lineBreak();
            pendingSpace = false;
        }
        if (pendingSpace) {
            setFlags(flags_ & g.flags);
            space();
        }
        pendingSpace = false;
        for (size_t k = i; k < end; ++k) {
            // Cuts only a word longer than a whole line. With indent 14 and right 70 the room is
            // 57, so a word of 100 gives pieces of 57 and 43.
            if (lineHasText_ && column_ > right && length > room) lineBreak();
            put(glyphs[k]);
        }
        i = end;
    }
}

void Writer::verbatim(const Glyphs& glyphs, int right) {
    for (const Glyph& g : glyphs) {
        // Tested before each glyph, so a line that just fits leaves no empty one behind it: from
        // column 10 to 70, 61 glyphs stay on one line and the 62nd starts the next.
        if (lineHasText_ && column_ > right) lineBreak();
        put(g);
    }
}

}  // namespace mrxt::frontends::detail
