// The word wrap at the right margin: carried words, cut runs of letters,
// spaces at the margin, narrow text areas, attributed pairs and words that
// must not be glued together where a space was dropped; the same wherever the
// stream's halves fall, and in whole runs.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <string>
#include <vector>

#include "entry/driver.h"
#include "format/header_block.h"
#include "output/breaks.h"
#include "output/output_stream.h"
#include "output/word_wrap.h"
#include "support/command_context.h"
#include "support/token_spelling.h"

namespace mrxt::test {
namespace {

constexpr uint8_t kAttribute = 0xD2;  // the attribute byte of a letter 64 to 127

// A body begun as a run begins it: the placeholder header and the two opening
// bytes, then text written the way the main loop writes it.
class Page : public CommandContext {
public:
    Page(int16_t left = 0, int16_t right = 70) : CommandContext("") {
        state().headerBlock = header_;
        initHeaderBlock(rc(), buffer());
        state().leftMargin = left;
        state().rightMargin = right;
        state().column = left;
    }

    // Plain text as the main loop writes it; '_' stands for a space written
    // by a handler, which is reserved as a space even at the margin, and '|'
    // for a line end that a handler makes.
    void text(const std::string& t) {
        for (char c : t) {
            auto b = static_cast<uint8_t>(c);
            if (c == '|') {
                state().nestedBreak = 1;
                breakLine(rc(), buffer(), tokenCode("HNL"));
                state().nestedBreak = 0;
                continue;
            }
            if (c == ' ' && state().column >= state().rightMargin) {
                noteDroppedSpace(rc());
                continue;
            }
            if (c == ' ' || c == '_') {
                b = ' ';
                reserveSpaceColumn(rc());
            } else {
                reserveColumns(rc(), 1);
            }
            writeText(rc(), &b, 1);
        }
    }
    // Lowercase letters under an attribute: each one a pair of bytes.
    void attributed(const std::string& t) {
        for (char c : t) {
            reserveColumns(rc(), 1);
            const uint8_t pair[2] = {static_cast<uint8_t>(c | 0x80), kAttribute};
            writeText(rc(), pair, 2);
            markAttributePair(rc());
        }
    }
    // A run of bytes given n columns at once, as a command line's field is.
    void field(int16_t columns, const std::string& bytes) {
        reserveColumns(rc(), columns);
        writeText(rc(), reinterpret_cast<const uint8_t*>(bytes.data()), static_cast<int16_t>(bytes.size()));
    }

    // The whole file; the streams are closed by the first call.
    const std::string& fileBytes() {
        if (!closed_) {
            bytes_ = document();
            closed_ = true;
        }
        return bytes_;
    }
    // The lines of the body behind the opening bytes, the unfinished last
    // line included.
    std::vector<std::string> lines() {
        const std::string& d = fileBytes();
        EXPECT_GE(d.size(), size_t{kHeaderBlockSize + 2});
        EXPECT_EQ(d.substr(kHeaderBlockSize, 2), "\f\r");
        std::vector<std::string> out(1);
        for (size_t i = kHeaderBlockSize + 2; i < d.size(); ++i) {
            if (d[i] == '\r') {
                out.emplace_back();
            } else {
                out.back().push_back(d[i]);
            }
        }
        return out;
    }

private:
    uint8_t header_[kHeaderBlockSize] = {};
    std::string bytes_;
    bool closed_ = false;
};

std::string rep(char c, int n) { return std::string(static_cast<size_t>(n), c); }
std::string letters(int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s.push_back("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"[i % 52]);
    return s;
}
std::vector<size_t> lengths(const std::vector<std::string>& lines) {
    std::vector<size_t> out;
    for (const auto& l : lines) out.push_back(l.size());
    return out;
}

// Every attributed character stands with its attribute byte on one line.
void expectWholePairs(const std::vector<std::string>& lines) {
    for (size_t n = 0; n < lines.size(); ++n) {
        const std::string& l = lines[n];
        for (size_t i = 0; i < l.size(); ++i) {
            auto b = static_cast<uint8_t>(l[i]);
            if (b == kAttribute) {
                ADD_FAILURE() << "line " << n << " byte " << i << ": attribute byte without its character";
            } else if (b >= 0xC0) {
                if (i + 1 >= l.size() || static_cast<uint8_t>(l[i + 1]) != kAttribute) {
                    ADD_FAILURE() << "line " << n << " byte " << i << ": character without its attribute byte";
                }
                ++i;
            }
        }
    }
}

TEST(WordWrap, CarriesTheUnfinishedWordToTheNextLine) {
    Page page;
    page.text(rep('a', 59) + " hello world");  // the d of world at column 70
    ASSERT_EQ(page.state().column, 71);
    page.text("s");
    EXPECT_EQ(page.state().column, 4);
    EXPECT_EQ(page.state().lineCount, 1);
    EXPECT_EQ(page.lines(), (std::vector<std::string>{rep('a', 59) + " hello", "worlds"}));
}

TEST(WordWrap, CutsALongWordTwentyTwoColumnsLeftOfTheMargin) {
    Page page;
    const std::string word = letters(40);
    page.text(rep('a', 39) + " " + word.substr(0, 31));  // the word starts at column 40
    ASSERT_EQ(page.state().column, 71);
    page.text(word.substr(31, 1));
    EXPECT_EQ(page.state().column, 22);
    page.text(word.substr(32));
    EXPECT_EQ(page.lines(), (std::vector<std::string>{rep('a', 39) + " " + word.substr(0, 8), word.substr(8)}));
}

TEST(WordWrap, WrapsOnlyAtTheReservationAfterTheMarginIsPassed) {
    struct Case {
        int16_t startColumn;
        int16_t columns;
        int16_t columnAfter;
    };
    for (Case c : {Case{70, 1, 71}, Case{68, 8, 76}, Case{50, 30, 80}}) {
        SCOPED_TRACE(c.startColumn);
        Page page;
        page.text(letters(c.startColumn));
        page.field(c.columns, rep('x', c.columns));
        EXPECT_EQ(page.state().column, c.columnAfter);
        EXPECT_EQ(page.state().lineCount, 0);
        page.text("y");  // the next reservation wraps
        EXPECT_EQ(page.state().lineCount, 1);
        const std::vector<std::string> lines = page.lines();
        ASSERT_EQ(lines.size(), 2u);
        EXPECT_EQ(lines[1].back(), 'y');
    }
}

TEST(WordWrap, ALineBegunByAWrapHoldsTwoCharactersMore) {
    struct Case {
        int count;
        std::vector<size_t> lineLengths;
    };
    // 71 characters fit after a line end (columns 0 to 70); a line begun by a
    // wrap takes 73, its 23 carried ones included.
    const Case cases[] = {
        {71, {71}},
        {72, {48, 24}},
        {71 + 49 + 1, {48, 73}},
        {71 + 49 + 2, {48, 50, 24}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.count);
        Page page;
        page.text(rep('x', c.count));
        EXPECT_EQ(lengths(page.lines()), c.lineLengths);
    }
}

TEST(WordWrap, SpacesAtTheMarginTravelAndSpacesBeforeTheBreakAreDropped) {
    struct Case {
        const char* name;
        std::string before;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        // A handler's space at column 70 stands at the margin: it goes along.
        {"space at the margin", rep('a', 64) + " hello_", {rep('a', 64), "hello x"}},
        // The first space left of column 70 is the break; those before it go.
        {"spaces before the break", "abc" + rep(' ', 5) + rep('b', 50) + "   cdefghijkl",
         {"abc" + rep(' ', 5) + rep('b', 50), "cdefghijklx"}},
        // Nothing but spaces in front of the break: the old line is one space.
        {"only spaces before the break", rep(' ', 55) + "abcdefghijklmnop", {" ", "abcdefghijklmnopx"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Page page;
        page.text(c.before);
        page.text("x");
        EXPECT_EQ(page.lines(), c.lines);
        EXPECT_EQ(page.state().lineCount, 1);
    }
}

TEST(WordWrap, NarrowTextAreaCutsAtTheMarginAndKeepsTheLinesBefore) {
    struct Case {
        int16_t left;
        int16_t right;
        std::string text;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {0, 10, "abcdefghijklmnopqrstuvwxyz", {"abcdefghijk", "lmnopqrstuvwx", "yz"}},
        {50, 70, rep('x', 30), {rep('x', 21), rep('x', 9)}},
        {0, 10, "ab cdefghijklmno", {"ab", "cdefghijklmno"}},
        // Margins crossed: every character on a line of its own, none empty.
        {20, 10, "abc", {"a", "b", "c"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Page page(c.left, c.right);
        page.text(c.text);
        EXPECT_EQ(page.lines(), c.lines);
        // Nothing in front of the first line moved: the placeholder is intact.
        uint8_t expected[kHeaderBlockSize];
        fillDefaultHeaderBlock(expected);
        EXPECT_EQ(page.fileBytes().substr(0, kHeaderBlockSize),
                  std::string(reinterpret_cast<const char*>(expected), kHeaderBlockSize));
    }
}

TEST(WordWrap, MarginMovedLeftMidLineCutsAtTheNewMargin) {
    Page page;
    page.text(letters(30));
    page.state().rightMargin = 10;
    page.text("!");
    EXPECT_EQ(page.state().column, 18);  // 19 carried, one less
    EXPECT_EQ(page.lines(), (std::vector<std::string>{letters(11), letters(30).substr(11) + "!"}));
}

TEST(WordWrap, LookBackOfAFullLineWidthCarriesItAll) {
    Page page;
    page.field(140, rep('a', 22) + letters(78));  // far beyond the margin
    page.text("!");
    EXPECT_EQ(page.state().column, 77);
    EXPECT_EQ(page.lines(), (std::vector<std::string>{rep('a', 22), letters(78) + "!"}));
}

TEST(WordWrap, AttributedPairsStayWholeAcrossWraps) {
    {
        // The cut of a long attributed word would land between a character
        // and its attribute byte: the character goes along.
        Page page;
        page.attributed(rep('m', 150));
        std::vector<std::string> lines = page.lines();
        expectWholePairs(lines);
        EXPECT_EQ(lengths(lines), (std::vector<size_t>{118, 98, 84}));
    }
    {
        // The same at the end of a full-width look-back, and again in the
        // next wrap, which reaches the pairs the first one carried.
        Page page;
        reserveColumns(page.rc(), 140);  // 50 pairs and an x, far beyond the margin
        for (int i = 0; i < 50; ++i) {
            const uint8_t pair[2] = {static_cast<uint8_t>(0xE1 + i % 20), kAttribute};
            writeText(page.rc(), pair, 2);
            markAttributePair(page.rc());
        }
        const uint8_t x = 'x';
        writeText(page.rc(), &x, 1);
        page.attributed("pq");
        std::vector<std::string> lines = page.lines();
        expectWholePairs(lines);
        EXPECT_EQ(lengths(lines), (std::vector<size_t>{22, 50, 33}));
    }
}

TEST(WordWrap, NoWordsGluedWhereASpaceWasDropped) {
    struct Case {
        const char* name;
        std::string text;
        std::vector<std::string> lines;
    };
    const std::string p67 = rep('p', 67);
    const std::string p66 = rep('p', 66);
    const Case cases[] = {
        // The wrap would carry abc behind the dropped space onto efg's line.
        {"dropped beyond the margin", p67 + " abc efg", {p67 + " abc", "efg"}},
        // e would stand at column 70 right behind c.
        {"dropped at the margin", p66 + " abc efg", {p66 + " abc", "efg"}},
        // The body ends in a space already: nothing is marked.
        {"after a space", p66 + " abc_ efg", {p66, "abc efg"}},
        // A space reserved after the drop keeps the words apart itself.
        {"handler space after the drop", p67 + " abc _efg", {p67, "abc efg"}},
        // A line end in between takes the mark away.
        {"line end after the drop", p67 + " abc |efg", {p67 + " abc", "efg"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Page page;
        page.text(c.text);
        EXPECT_EQ(page.lines(), c.lines);
        EXPECT_EQ(page.state().lineCount, 1);
    }
}

TEST(WordWrap, BreakAtADroppedSpaceLeavesTheColumnOneLeftOfTheMargin) {
    Page page(5, 70);
    page.text(rep('p', 62) + " abc");  // c at column 70
    page.text(" ");
    EXPECT_TRUE(page.rc().wrap.droppedSpaceBreak);
    page.text("e");
    EXPECT_FALSE(page.rc().wrap.droppedSpaceBreak);
    EXPECT_EQ(page.state().column, 4);
}


// Mixed plain and attributed words that begin at stream position `begin`,
// behind filler lines: the lines of the mixed text alone, and the marks they
// leave.
struct WrappedText {
    std::vector<std::string> lines;
    std::vector<bool> marks;  // of the text's last bytes, oldest first
};

WrappedText wrapFrom(uint32_t begin) {
    Page page;
    OutputStream& out = page.rc().output;
    size_t fillerLines = 0;
    // Lines of 'f' with their line ends, the last one short enough to make
    // the filler come out exactly.
    while (out.byteCount < begin) {
        const auto left = static_cast<int>(begin - out.byteCount);
        page.text(rep('f', left <= 61 ? left - 1 : std::min(60, left - 3)) + "|");
        ++fillerLines;
    }
    EXPECT_EQ(out.byteCount, begin);
    for (int i = 0; i < 16; ++i) {
        page.attributed(i % 3 == 0 ? rep('m', 75) : "word");  // the long ones are cut
        page.text(i % 2 == 0 ? " and " : " ");
        page.attributed("pairs");
        page.text(" ");
    }
    WrappedText text;
    for (uint32_t p = out.byteCount - 64; p < out.byteCount; ++p) text.marks.push_back(isAttributeByteAt(page.rc(), p));
    const std::vector<std::string> all = page.lines();
    text.lines.assign(all.begin() + static_cast<std::ptrdiff_t>(fillerLines), all.end());
    return text;
}

TEST(WordWrap, PairsWrapAlikeWhereverTheHalvesOfTheStreamFall) {
    // The text starting well inside the first half, and then shifted byte by
    // byte across the end of that half, so each of its wraps in turn meets a
    // line that the halves split.
    Page empty;
    const uint32_t first = empty.rc().output.byteCount + 2;
    const WrappedText reference = wrapFrom(first);
    ASSERT_GE(reference.lines.size(), size_t{6});
    expectWholePairs(reference.lines);
    for (uint32_t begin = 8192 - 1000; begin <= 8192; ++begin) {
        SCOPED_TRACE(begin);
        const WrappedText shifted = wrapFrom(begin);
        EXPECT_EQ(shifted.lines, reference.lines);
        EXPECT_EQ(shifted.marks, reference.marks);
    }
}

// The body of a whole run of `text` as lines, without the opening bytes and
// the end mark.
std::vector<std::string> runLines(const std::string& text) {
    TempDir dir;
    RunResult r = runText(dir, text);
    EXPECT_EQ(r.status, 0);
    std::string body = bodyOf(r.document);
    EXPECT_EQ(body.substr(0, 2), "\f\r");
    EXPECT_EQ(body.empty() ? '\0' : body.back(), '\x0e');
    body = body.size() >= 3 ? body.substr(2, body.size() - 3) : std::string();
    std::vector<std::string> out(1);
    for (char c : body) {
        if (c == '\r') {
            out.emplace_back();
        } else {
            out.back().push_back(c);
        }
    }
    return out;
}

TEST(WordWrap, AWholeRunLaysTextOutAsCharacterByCharacter) {
    // The main loop takes runs of plain characters in one piece: they must
    // reach the margin, drop a space there and wrap exactly as characters
    // written one at a time do, wherever the margin falls in the run.
    const std::string tails[] = {
        " abc efg hij",
        "  abc  efg",
        " a b c d e f g h",
        " " + letters(40),
        " hello worlds and more words to fill another line or two of the text",
    };
    for (int lead = 58; lead <= 76; ++lead) {
        for (const std::string& tail : tails) {
            const std::string text = rep('p', lead) + tail + " " + letters(50) + " and the end";
            SCOPED_TRACE(text);
            Page page;
            page.text(text);
            EXPECT_EQ(runLines(text), page.lines());
        }
    }
}

}  // namespace
}  // namespace mrxt::test
