// The document reader: the model it gives of a document, the problems it
// finds, its bounds (long lines cut, problems counted), the page geometry
// and the placing of lines on pages, and the code pages.
#include <gtest/gtest.h>

#include <mrxt/dump.h>
#include <mrxt/reader.h>

#include <cstring>
#include <sstream>

#include "hand_document.h"

namespace mrxt::readertest {
namespace {

using namespace mrxt::reader;

// Reads a whole document into lines. The layout is copied before the first next(), so the problems
// and the end mark that the tests look for in it must be there as soon as the Reader is
// constructed.
std::vector<Line> linesOf(const std::string& bytes, Layout* layout = nullptr) {
    std::unique_ptr<Source> source = bytesSource(bytes);
    Reader reader(*source);
    EXPECT_FALSE(reader.failed()) << reader.failure();
    if (layout != nullptr) *layout = reader.layout();
    std::vector<Line> lines;
    Line line;
    while (reader.next(line)) lines.push_back(line);
    return lines;
}

// Writes one line per listed problem, with its offset in the file. It serves both as a failure
// message and as a text the tests search for a reason.
std::string problemsOf(const Layout& layout) {
    std::string all;
    for (const Problem& p : layout.problems) {
        all += (p.error ? "error " : "warning ") + std::to_string(p.offset) + ": " + p.reason + "\n";
    }
    return all;
}

// How each line reads back: its bytes with every run under flags written
// [FLAGS:...], and its kind.
std::string shown(const Line& line) {
    std::string out;
    // Plain runs go in bare, so a plain space between two attributed words parts them into two
    // brackets.
    for (const Run& r : line.runs()) out += r.flags == 0 ? r.bytes : "[" + flagList(r.flags) + ":" + r.bytes + "]";
    return out;
}

// Offsets count from the start of the file. The header takes 1024 bytes and the body's opening
// form feed and line end two more, so the first text line starts at 1026; its 9 characters and its
// line end bring its end to 1036.
TEST(Reader, GivesTheHeaderAndTheBodyLineByLineWithOffsets) {
    HandDocument d;
    d.word(0x000, 60);
    d.word(0x00A, 5);
    d.word(0x00C, 65);
    d.word(0x00E, 2);
    d.word(0x0AC + 2, 30);
    // The second tab stop is entry 1 of two tables with two bytes to an entry: its column comes
    // from the table at 0x0AC, its code from the one at 0x010. The count at 0x00E goes up to 2 to
    // take it in.
    d.header[0x010 + 2] = 0x1A;
    d.text(0x148, "Page *1*");
    d.text(0x22E, "Foot");
    d.word(0x336, 3);
    d.body += "Dear Sir,\x0d*N*\x0d\xe1\xd2\xc2\xd2\xf1\xc2 \xe3\xd2\x0d ";
    Layout layout;
    std::vector<Line> lines = linesOf(d.bytes(), &layout);
    EXPECT_TRUE(layout.wellFormed()) << problemsOf(layout);
    EXPECT_EQ(layout.header.pageLength, 60);
    EXPECT_EQ(layout.header.leftMargin, 5);
    EXPECT_EQ(layout.header.rightMargin, 65);
    ASSERT_EQ(layout.header.tabs.size(), 2u);
    EXPECT_EQ(layout.header.tabs[1].column, 30);
    EXPECT_EQ(layout.header.tabs[1].code, 0x1A);
    EXPECT_EQ(layout.header.headerLines[0].text, "Page *1*");
    EXPECT_EQ(layout.header.footerLines[1].text, "Foot");
    EXPECT_EQ(layout.header.headerNumber, 3);
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(shown(lines[0]), "Dear Sir,");
    EXPECT_EQ(lines[0].offset, 1026u);
    EXPECT_EQ(lines[0].end, 1036u);
    EXPECT_EQ(lines[1].command, Command::pageBreak);
    EXPECT_EQ(shown(lines[2]), "[2:aB1] [2:c]");
    // Each character knows where it stands: an attributed one takes two bytes.
    ASSERT_EQ(lines[2].chars.size(), 5u);
    // The line starts at 1040, behind the four bytes of the page break line. Three pairs and a
    // plain space take 7 bytes, which puts the last pair at 1047.
    EXPECT_EQ(lines[2].chars[1].offset, 1042u);
    EXPECT_EQ(lines[2].chars[4].offset, 1047u);
    EXPECT_TRUE(lines[2].ended);
    EXPECT_FALSE(lines[3].ended);  // the space the closing put before the end-of-text byte
    EXPECT_EQ(shown(lines[3]), " ");
    // The third line ends at 1050, the lone space takes that byte, and the end-of-text byte
    // follows it.
    EXPECT_EQ(layout.endMark, 1051);
}

// A command line has a star as its first and another as its last character, with nothing outside
// them: two bare stars are a command of kind other, while a single star, a leading space or text
// behind the closing star makes the line plain text.
TEST(Reader, TellsTheKindsOfCommandLines) {
    const struct {
        const char* text;
        Command kind;
    } cases[] = {
        {"*N*", Command::pageBreak},       {"*JY YES*", Command::yesNo},
        {"*JY NO*", Command::yesNo},       {"*J ABC*", Command::field},
        {"*G chapter*", Command::field},   {"*PRINTER LPT1,66*", Command::printer},
        {"*PRINTER*", Command::printer},   {"*X*", Command::other},
        {"**", Command::other},            {"*", Command::none},
        {"*N* and text", Command::none},   {"text *N*", Command::none},
        {" *N*", Command::none},
    };
    for (const auto& c : cases) {
        HandDocument d;
        d.body += std::string(c.text) + "\x0d";
        std::vector<Line> lines = linesOf(d.bytes());
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines[0].command, c.kind) << c.text;
    }
    // A star under an attribute is text, not a command's.
    HandDocument d;
    // 0xAA 0xD1 is a star (0xAA - 0x80 = 0x2A) under flag 1. The line reads as *N*, but its last
    // star carries a flag and so closes no command.
    d.body += "*N\xaa\xd1\x0d";
    EXPECT_EQ(linesOf(d.bytes())[0].command, Command::none);
}

// An attributed character takes two bytes, the raised character and then an attribute byte whose
// low four bits are the flags. 0xC1 0xD1 gives 0xC1 - 0x80 = 'A' under flag 1; 0xE1 0xC2 gives
// 0xE1 - 0xC0 = '!' under flag 2.
TEST(Reader, DecodesAttributedPairsAndLeavesCodePageBytesPlain) {
    const struct {
        std::string bytes;
        const char* read;  // as `shown` writes it
    } cases[] = {
        {"\xc1\xd1", "[1:A]"},               // a letter: 0x80 added, bit 0x10 set
        {"\xff\xd8", "[8:\x7f]"},
        {"\xe1\xc2", "[2:!]"},               // a character below 64: 0xC0 added, bit 0x10 clear
        {"\xff\xcf", "[1+2+4+8:?]"},
        {"\xbf\xd4", "[4:?]"},               // a literal '?' under an attribute: only bit 7 set
        {"\xc4\xc4\xc4", "\xc4\xc4\xc4"},    // box-drawing bytes: no pair has bit 0x10 clear below 0xE1
        {"\xcd\xcd", "\xcd\xcd"},
        {"\x82\x9c", "\x82\x9c"},            // plain characters of the code page
        {"\xc1\xd0", "\xc1\xd0"},            // 0xD0 has no flag: no attribute byte
        {"\xc1\xe1", "\xc1\xe1"},
        {"a\xd1", "a\xd1"},                  // an attribute byte behind a plain letter is a character
    };
    for (const auto& c : cases) {
        HandDocument d;
        d.body += c.bytes + "\x0d";
        Layout layout;
        std::vector<Line> lines = linesOf(d.bytes(), &layout);
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(shown(lines[0]), c.read) << testing::PrintToString(c.bytes);
        // Bytes that form no pair must come through as ordinary characters and not count as
        // errors, or a text with box drawing or accented letters would be reported as damaged.
        EXPECT_TRUE(layout.wellFormed()) << problemsOf(layout);
    }
}

// A stray attribute byte is reported at its own offset and also stays in its line as a character
// marked stray. In the first case the pair takes 1026 and 1027, so the 0xD1 at 1028 has no
// character left. In the second the line end at 1029 parts 0xE1 from the 0xD2 at 1030.
TEST(Reader, FindsAttributeBytesWithoutTheirCharacter) {
    const struct {
        std::string body;
        size_t offset;
        const char* where;
    } cases[] = {
        {"\xc1\xd1\xd1x\x0d", 1028, "behind an attributed character"},
        {"ab\xe1\x0d\xd2z\x0d", 1030, "at the start of a line"},
    };
    for (const auto& c : cases) {
        HandDocument d;
        d.body += c.body;
        Layout layout;
        std::vector<Line> lines = linesOf(d.bytes(), &layout);
        const Problem* p = layout.firstError();
        ASSERT_NE(p, nullptr) << c.where;
        EXPECT_EQ(p->offset, c.offset) << c.where;
        EXPECT_NE(p->reason.find(c.where), std::string::npos) << p->reason;
        bool marked = false;
        for (const Line& l : lines) {
            for (const Char& ch : l.chars) marked = marked || (ch.stray && ch.offset == c.offset);
        }
        EXPECT_TRUE(marked) << c.where;
    }
    // Thousands of them are listed once, and counted.
    HandDocument many;
    // Each round adds one good pair and one stray byte. Of the 5000 strays the first is listed by
    // itself and the other 4999 go into one count, which keeps the list within kListedProblems.
    for (int i = 0; i < 5000; ++i) many.body += "\xc1\xd1\xd1";
    many.body += "\x0d";
    Layout layout;
    linesOf(many.bytes(), &layout);
    EXPECT_LE(layout.problems.size(), kListedProblems);
    EXPECT_NE(problemsOf(layout).find("4999 more attribute bytes stand without their character"), std::string::npos)
        << problemsOf(layout);
}

// Each case changes one field of the defaults (66 lines, 6 above and 6 below the text, margins 10
// and 70), and its message must be that of the first error. A page of 12 lines fails because 12 -
// 6 - 6 leaves 0 for the text.
TEST(Reader, RefusesHeaderNumbersThatMakeNoSense) {
    const struct {
        size_t at;
        int value;
        const char* reason;
    } cases[] = {
        {0x000, 0, "the page length 0 gives a page no lines"},
        {0x000, -1, "the page length -1 gives a page no lines"},
        {0x000, 12, "the page length 12 leaves no line for the text (6 above it, 6 below it)"},
        {0x002, 70, "the page length 66 leaves no line for the text (70 above it, 6 below it)"},
        {0x00A, -2, "the left margin -2 lies left of the page"},
        {0x00A, 71, "the margins cross: the left margin 71 lies right of the right margin 70"},
        {0x00C, 5, "the margins cross: the left margin 10 lies right of the right margin 5"},
    };
    for (const auto& c : cases) {
        HandDocument d;
        d.word(c.at, c.value);
        d.body += "text\x0d";
        Layout layout;
        linesOf(d.bytes(), &layout);
        ASSERT_NE(layout.firstError(), nullptr) << c.reason;
        EXPECT_NE(layout.firstError()->reason.find(c.reason), std::string::npos) << layout.firstError()->reason;
    }
    // Settings read from a missing field (-1) count as none; a page of 13
    // lines keeps one for the text.
    HandDocument fine;
    fine.word(0x000, 13);
    // With -1 taken as no lines below, 13 - 12 - 0 leaves exactly one line, the smallest number
    // that passes.
    fine.word(0x004, -1);
    fine.word(0x002, 12);
    Layout layout;
    linesOf(fine.bytes(), &layout);
    EXPECT_TRUE(layout.wellFormed()) << problemsOf(layout);
    EXPECT_EQ(pageGeometry(layout.header).textLines, 1);
}

TEST(Reader, CutsOverlongLinesIntoBoundedPieces) {
    HandDocument d;
    std::string longLine;
    // Pairs and plain letters alternate, kLongestLine + 50 of each, so a cut made by counting
    // bytes alone could fall inside a pair.
    for (size_t i = 0; i < 2 * kLongestLine + 100; ++i) longLine += (i % 2 == 0) ? "\xc1\xd1" : "b";
    d.body += longLine + "\x0dnext\x0d";
    std::vector<Line> lines = linesOf(d.bytes());
    // The line of 3 * kLongestLine + 150 bytes comes as four pieces.
    ASSERT_EQ(lines.size(), 5u);
    size_t characters = 0;
    uint64_t at = 1026;
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(lines[i].cut, i < 3) << i;
        EXPECT_EQ(lines[i].continued, i > 0) << i;
        // Each piece has to start where the one before it ended; otherwise bytes of the line would
        // be lost or read twice.
        EXPECT_EQ(lines[i].offset, at) << i;
        EXPECT_LE(lines[i].end - lines[i].offset, kLongestLine + 2) << i;
        at = lines[i].end;
        characters += lines[i].chars.size();
        // A pair is never cut.
        EXPECT_EQ(lines[i].chars.front().flags == 0, lines[i].chars.front().byte == 'b') << i;
    }
    EXPECT_EQ(characters, 2 * kLongestLine + 100);
    EXPECT_TRUE(lines[3].ended);
    EXPECT_EQ(shown(lines[4]), "next");
}

// The body has its own end-of-text byte at 1031, so bytes(false) adds none, and the length field
// still counts what follows it. Reading goes on at 1032 with the later lines marked, and the last
// one, which has no line end, runs up to the counted length.
TEST(Reader, KeepsTheLinesBehindAnEarlyEndOfTextByteApart) {
    HandDocument d;
    d.body += "Body\x0d\x0eLater\x0dLast";
    Layout layout;
    std::vector<Line> lines = linesOf(d.bytes(false), &layout);
    EXPECT_TRUE(layout.wellFormed());
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_FALSE(lines[0].afterEndMark);
    EXPECT_TRUE(lines[1].afterEndMark);
    EXPECT_TRUE(lines[2].afterEndMark);
    EXPECT_EQ(shown(lines[2]), "Last");
    EXPECT_EQ(lines[1].offset, 1032u);
}

TEST(Reader, StartsAgainOnRewindAndReadsTheSameWhole) {
    HandDocument d;
    for (int i = 0; i < 50; ++i) d.body += "line " + std::to_string(i) + "\x0d";
    std::string bytes = d.bytes();
    std::unique_ptr<Source> source = bytesSource(bytes);
    Reader reader(*source);
    Line line;
    std::vector<std::string> first, second;
    while (reader.next(line)) first.push_back(shown(line));
    // The same Reader has to give the same lines a second time; the dump test below relies on this
    // to write one document under two code pages.
    reader.rewind();
    while (reader.next(line)) second.push_back(shown(line));
    EXPECT_EQ(first, second);
    Document whole;
    std::string error;
    ASSERT_TRUE(readDocument(*source, whole, error)) << error;
    ASSERT_EQ(whole.lines.size(), first.size());
    for (size_t i = 0; i < first.size(); ++i) EXPECT_EQ(shown(whole.lines[i]), first[i]);
    // The limit of 100 bytes is smaller than the header block alone, so the call returns false
    // with a reason that names the limit.
    EXPECT_FALSE(readDocument(*source, whole, error, 100));
    EXPECT_NE(error.find("too long to be held whole (100 bytes at most)"), std::string::npos) << error;
}

// A source whose reads fail from a given offset on.
class FailingSource final : public Source {
public:
    FailingSource(std::string bytes, uint64_t from) : bytes_(std::move(bytes)), from_(from) {}
    uint64_t size() const override { return bytes_.size(); }
    long long read(uint64_t offset, void* into, size_t n, std::string& error) override {
        // A read that would reach past from_ fails as a whole, even if it starts before it, and no
        // partial count is given. size() still reports the full length, so the failure shows only
        // in read().
        if (offset + n > from_) {
            error = "reading the document failed: Input/output error";
            return -1;
        }
        std::memcpy(into, bytes_.data() + offset, n);
        return static_cast<long long>(n);
    }

private:
    std::string bytes_;
    uint64_t from_;
};

TEST(Reader, ReportsAReadThatFails) {
    HandDocument d;
    d.body += std::string(100, 'x') + "\x0d";
    // The three limits fail the reading at different stages: at the first byte, inside the
    // 1024-byte header, and among the x characters, which stand from 1026 to 1125.
    for (uint64_t from : {uint64_t{0}, uint64_t{1000}, uint64_t{1100}}) {
        FailingSource source(d.bytes(), from);
        Reader reader(source);
        Line line;
        // The loop ends only if next() returns false once a read has failed. That looks like the
        // normal end of a document, so callers have to ask failed() to tell the two apart.
        while (reader.next(line)) {
        }
        EXPECT_TRUE(reader.failed()) << from;
        EXPECT_EQ(reader.failure(), "reading the document failed: Input/output error") << from;
    }
}

// With two text lines to a page, b and c fill page 2 and d opens page 3 without any break command.
// Pages count from 1 and rows from 0; the plus sign marks a line that starts a new page.
TEST(Pages, PlacesTextLinesAndBreaksPages) {
    HandDocument d;
    d.body += "a\x0d*N*\x0d*N*\x0d" "b\x0d*JY YES*\x0d" "c\x0d" "d\x0d" "e\x0d*N*\x0d";
    std::vector<Line> lines = linesOf(d.bytes());
    Pager pager(2);
    std::string placed;
    for (const Line& l : lines) {
        Pager::Place where;
        // The result says whether the line takes a row, and the place is read only when it does.
        if (pager.place(l, where)) {
            placed += shown(l) + "@" + std::to_string(where.page) + "." + std::to_string(where.row) +
                      (where.newPage ? "+ " : " ");
        }
    }
    // Two breaks in a row make one new page; a command that does not print
    // takes no line; a break at the very end starts no page.
    EXPECT_EQ(placed, "a@1.0 b@2.0+ c@2.1 d@3.0+ e@3.1 ");
    EXPECT_EQ(pager.pages(), 3);
}

TEST(Pages, TheClosingSpaceTakesNoLine) {
    // As the filter ends a body: a page break, the last line end, the space
    // before the end-of-text byte. A space line that is ended is text.
    const struct {
        const char* body;
        const char* placed;
        int pages;
    } cases[] = {
        {"a\x0d*N*\x0d \x0e", "a@1.0 ", 1},
        {"a\x0d \x0e", "a@1.0 ", 1},
        {"a\x0d \x0d \x0e", "a@1.0  @1.1 ", 1},
        {"a\x0d*N*\x0d \x0d \x0e", "a@1.0  @2.0+ ", 2},
    };
    for (const auto& c : cases) {
        HandDocument d;
        d.body += c.body;
        Pager pager(5);
        std::string placed;
        // These bodies bring their own end-of-text byte, so none is added. In the first case the
        // break is followed only by the unended space, which is not placed, so the count stays at
        // 1; in the last an ended space line follows the break and opens page 2.
        for (const Line& l : linesOf(d.bytes(false))) {
            Pager::Place where;
            if (pager.place(l, where)) {
                placed += shown(l) + "@" + std::to_string(where.page) + "." + std::to_string(where.row) +
                          (where.newPage ? "+ " : " ");
            }
        }
        EXPECT_EQ(placed, c.placed) << c.body;
        EXPECT_EQ(pager.pages(), c.pages) << c.body;
    }
}

TEST(Pages, FillsInThePageNumberAndTakesTheGeometryFromTheHeader) {
    const struct {
        const char* text;
        int page;
        const char* want;
    } lines[] = {
        {"Page *1*", 7, "Page 7"},
        {"*1* of *1*", 12, "12 of 12"},
        {"*1", 3, "*1"},
        {"no number", 2, "no number"},
        {"**1**", 5, "*5*"},
    };
    for (const auto& l : lines) {
        TextField f;
        f.text = l.text;
        // The length is a field apart from the text, so a field built by hand needs it set to
        // match. In the case with doubled stars the mark is found from the second star on, and the
        // outer stars stay.
        f.length = static_cast<int>(f.text.size());
        EXPECT_EQ(pageLineText(f, l.page), l.want) << l.text;
    }
    Header h;
    h.pageLength = 66;
    h.pageSetting2 = 1;
    h.pageSetting4 = -1;
    // Lengths alone are set here, without any text, and they are enough to make two header lines
    // and one footer line count as used.
    h.headerLines[0].length = 1;
    h.headerLines[1].length = 1;
    h.footerLines[0].length = 1;
    h.leftMargin = 10;
    h.rightMargin = 70;
    PageGeometry g = pageGeometry(h);
    // The page header needs two lines although the setting leaves one; the
    // footer one although the setting leaves none.
    EXPECT_EQ(g.top, 2);
    EXPECT_EQ(g.bottom, 1);
    // The text gets what the raised margins leave: 66 - 2 - 1 = 63.
    EXPECT_EQ(g.textLines, 63);
    EXPECT_EQ(g.headerLines, 2);
    EXPECT_EQ(g.footerLines, 1);
    EXPECT_EQ(pageLineAlignment(0), Alignment::centre);
    EXPECT_EQ(pageLineAlignment(3), Alignment::left);
}

// The bytes include some on which the two pages part: 0x9B is a cent sign in 437 and an o with a
// stroke in 850, and 0xD5 a box corner in 437 and a dotless i in 850. A mix-up of the tables would
// show there, but not at 0x82, which is the same in both.
TEST(CodePages, DecodeAsIcuDoes) {
    const struct {
        int page;
        uint8_t byte;
        const char* utf8;
    } cases[] = {
        {437, 'A', "A"},           {437, 0x82, "\xc3\xa9"},     {437, 0x9b, "\xc2\xa2"},
        {437, 0x9c, "\xc2\xa3"},   {437, 0xc4, "\xe2\x94\x80"}, {437, 0xe1, "\xc3\x9f"},
        {437, 0xff, "\xc2\xa0"},   {850, 0x82, "\xc3\xa9"},     {850, 0x9b, "\xc3\xb8"},
        {850, 0xd5, "\xc4\xb1"},   {850, 0x9e, "\xc3\x97"},     {437, 0xd5, "\xe2\x95\x92"},
    };
    for (const auto& c : cases) {
        const CodePage* page = CodePage::find(c.page);
        ASSERT_NE(page, nullptr);
        EXPECT_EQ(page->utf8(c.byte), c.utf8) << c.page << " " << int(c.byte);
    }
    // An unknown number gives null and not the standard page, so callers must check the result
    // before they use it.
    EXPECT_EQ(CodePage::find(1252), nullptr);
    EXPECT_EQ(CodePage::standard().number(), 437);
    EXPECT_EQ(knownCodePages(), "437, 850");
}

TEST(Dump, JsonKeepsTheBytesOfNames) {
    const struct {
        std::string name;
        const char* json;
    } cases[] = {
        {"plain.doc", "\"plain.doc\""},
        {"caf\xc3\xa9.doc", "\"caf\xc3\xa9.doc\""},       // valid UTF-8 stays
        {"bad\xff.doc", "\"bad\\udcff.doc\""},             // a byte that is no character
        {"\xc3", "\"\\udcc3\""},                           // a sequence cut short
        {"\xed\xa0\x80", "\"\\udced\\udca0\\udc80\""},     // an encoded surrogate
        {"\xc0\xaf", "\"\\udcc0\\udcaf\""},                // an overlong form
        {"new\nline\"q\\", "\"new\\u000aline\\\"q\\\\\""},
    };
    for (const auto& c : cases) EXPECT_EQ(jsonBytes(c.name), c.json) << testing::PrintToString(c.name);
}

TEST(Dump, ListsEveryFlagAndShowsCodePageCharacters) {
    const struct {
        uint8_t flags;
        const char* list;
    } flags[] = {{0, ""}, {1, "1"}, {2, "2"}, {4, "4"}, {8, "8"}, {9, "1+8"}, {12, "4+8"}, {15, "1+2+4+8"}};
    for (const auto& f : flags) EXPECT_EQ(flagList(f.flags), f.list) << int(f.flags);

    HandDocument d;
    // The low four bits of 0xD9 are 9, so B stands under flags 1 and 8. The byte 0x82 is dumped as
    // its hex value with the decoded character in braces, which is the same in both code pages, so
    // one expected text serves both rounds.
    d.body += "\xc1\xd8 \xc2\xd9 Caf\x82\x0d";
    std::unique_ptr<Source> source = bytesSource(d.bytes());
    Reader reader(*source);
    for (int page : {437, 850}) {
        // The first round leaves the reader at the end of the document; without the rewind the
        // second dump would hold no lines.
        reader.rewind();
        std::ostringstream out;
        std::unique_ptr<DumpWriter> w = textDumpWriter(out, *CodePage::find(page));
        w->begin(reader.layout(), "doc");
        Line line;
        size_t n = 0;
        while (reader.next(line)) w->line(line, ++n);
        w->end(reader.layout());
        EXPECT_NE(out.str().find("\"[8:A] [1+8:B] Caf\\x82{\xc3\xa9}\""), std::string::npos) << out.str();
    }
}

}  // namespace
}  // namespace mrxt::readertest
