// Line, paragraph and page breaks, the end-of-text mark, the hyphen break and
// the single space, called as handlers with the rest of their command unread.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "entry/driver.h"
#include "format/header_block.h"
#include "input/fields.h"
#include "output/breaks.h"
#include "output/output_stream.h"
#include "output/word_wrap.h"
#include "support/command_context.h"
#include "support/run_helpers.h"
#include "support/stream_writer.h"
#include "support/token_spelling.h"

namespace mrxt::test {
namespace {

constexpr TokenCode kParagraphEnd = tokenCode("HNL");
constexpr TokenCode kIndentedLineEnd = tokenCode("SNL");
constexpr TokenCode kSetupCode = tokenCode("FIC");  // any command that is no line break

// A body begun as a run begins it; `stream` is what the handler still reads:
// the rest of its command and whatever follows it.
class Body : public CommandContext {
public:
    explicit Body(const std::string& stream) : CommandContext(stream) {
        state().headerBlock = header_;
        initHeaderBlock(rc(), buffer());
    }

    void text(const std::string& t) { writeLine(t); }
    // The body behind the two opening bytes.
    std::string after() {
        std::string d = document();
        EXPECT_EQ(d.substr(kHeaderBlockSize, 2), "\f\r");
        return d.substr(kHeaderBlockSize + 2);
    }
    // The whole body, the opening bytes included.
    std::string whole() { return document().substr(kHeaderBlockSize); }

private:
    uint8_t header_[kHeaderBlockSize] = {};
};

std::string spaces(int n) { return std::string(static_cast<size_t>(n), ' '); }

TEST(BreakLine, EndsTheLineWithoutTrailingSpacesAndResetsOrKeepsTheIndent) {
    struct Case {
        const char* name;
        std::string before;
        TokenCode code;
        int16_t leftMargin;
        int16_t indent;
        std::string body;
        int16_t column;
        int16_t indentAfter;
        int16_t tabIndexAfter;
    };
    const Case cases[] = {
        {"paragraph end", "abc  ", kParagraphEnd, 0, 4, "abc\r", 0, 0, 0},
        {"paragraph end with a margin", "abc", kParagraphEnd, 3, 6, "abc\r", 3, 3, 0},
        {"indented line end", "abc", kIndentedLineEnd, 0, 5, "abc\r" + spaces(5), 5, 5, 2},
        {"indent left of the margin", "abc ", kIndentedLineEnd, 3, 1, "abc\r", 3, 1, 2},
        {"empty line", "abc\r", kParagraphEnd, 0, 0, "abc\r \r", 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Body body("\x1e" "next");
        body.text(c.before.substr(0, c.before.find('\r')));
        if (c.before.find('\r') != std::string::npos) {
            body.state().nestedBreak = 1;
            breakLine(body.rc(), body.buffer(), kParagraphEnd);
            body.state().nestedBreak = 0;
        }
        int16_t lines = body.state().lineCount;
        body.state().leftMargin = c.leftMargin;
        body.state().indentColumn = c.indent;
        body.state().tabIndex = 2;
        EXPECT_EQ(breakLine(body.rc(), body.buffer(), c.code), 0);
        EXPECT_EQ(body.state().lineCount, lines + 1);
        EXPECT_EQ(body.state().column, c.column);
        EXPECT_EQ(body.state().indentColumn, c.indentAfter);
        EXPECT_EQ(body.state().tabIndex, c.tabIndexAfter);
        EXPECT_EQ(body.buffer()[0], kRs);
        EXPECT_EQ(body.units(), 1);  // the RS
        EXPECT_EQ(body.rest(), "next");
        EXPECT_EQ(body.after(), c.body);
    }
}

TEST(BreakLine, AtTheVeryStartOfTheBodyKeepsTheOpeningLineEnd) {
    Body body("\x1e");
    breakLine(body.rc(), body.buffer(), kParagraphEnd);
    EXPECT_EQ(body.whole(), "\f\r \r");
}

TEST(BreakLine, NestedLeavesTheRestOfTheCommandToItsCaller) {
    Body body("more\x1e");
    body.text("ab");
    body.state().nestedBreak = 1;
    EXPECT_EQ(breakLine(body.rc(), body.buffer(), kParagraphEnd), 0);
    EXPECT_EQ(body.units(), 0);
    EXPECT_EQ(body.rest(), "more\x1e");
    EXPECT_EQ(body.after(), "ab\r");
}

TEST(ConsumeRestOfCommand, StopsAtTheFirstRecordEndOrTheEndOfTheInput) {
    struct Case {
        std::string stream;
        bool finalUnit;
        int64_t units;
        uint8_t lastByte;
        std::string rest;
    };
    const Case cases[] = {
        {"ab\x1e" "c", true, 3, kRs, "c"},
        {"ab\x1e" "c", false, 2, kRs, "c"},
        {"\x1e", true, 1, kRs, ""},
        // A nested command's own RS ends the consumption.
        {"a\x1b\x1dXYZ\x1fq\x1e" "b\x1e", true, 9, kRs, "b\x1e"},
        // The end of the input: no RS, the space the reader leaves there.
        {"ab", true, 3, ' ', ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stream);
        Body body(c.stream);
        EXPECT_EQ(consumeRestOfCommand(body.rc(), body.buffer(), c.finalUnit), 0);
        EXPECT_EQ(body.units(), c.units);
        EXPECT_EQ(body.buffer()[0], c.lastByte);
        EXPECT_EQ(body.rest(), c.rest);
    }
}

TEST(ConsumeRestOfCommand, ReadFailureGivesTwo) {
    Body body("abc");
    body.rc().files.failOp = FileOp::read;
    body.rc().files.failAt = 2;  // the read after the first block
    EXPECT_EQ(consumeRestOfCommand(body.rc(), body.buffer(), true), statusReadError);
}

TEST(StartFreshLine, EndsAnUnfinishedLineOnlyAndReadsNothing) {
    struct Case {
        const char* name;
        bool textFirst;
        std::string body;
    };
    for (Case c : {Case{"after text", true, "ab\r"}, Case{"after a line end", false, ""}}) {
        SCOPED_TRACE(c.name);
        Body body("x\x1e");
        body.state().indentColumn = 4;
        if (c.textFirst) body.text("ab  ");
        uint32_t count = body.rc().output.byteCount;
        body.buffer()[0] = 'k';
        EXPECT_EQ(startFreshLine(body.rc()), 0);
        EXPECT_EQ(body.state().nestedBreak, 0);
        EXPECT_EQ(body.buffer()[0], 'k');  // the handler's buffer is left alone
        if (c.textFirst) {
            EXPECT_EQ(body.state().indentColumn, 0);  // reset as by a paragraph end
        } else {
            EXPECT_EQ(body.rc().output.byteCount, count);
        }
        EXPECT_EQ(body.rest(), "x\x1e");
        EXPECT_EQ(body.after(), c.body);
    }
}

TEST(EndCommandLine, LeavesTheLineEndToALineBreakThatFollows) {
    struct Case {
        std::string following;
        bool lineEnd;
    };
    const Case cases[] = {
        {StreamWriter().cmd(kParagraphEnd).str(), false},
        {StreamWriter().cmd(kIndentedLineEnd).str(), false},
        {StreamWriter().cmd(kSetupCode, {"1"}).str(), true},
        {"text", true},
        {"", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.following);
        Body body(c.following);
        body.text("*X*");
        endCommandLine(body.rc(), body.buffer());
        EXPECT_EQ(body.rest(), c.following);
        EXPECT_EQ(body.after(), c.lineEnd ? "*X*\r" : "*X*");
    }
}

TEST(WriteSpace, WrapsFirstBeyondTheMarginThenWritesTheSpace) {
    Body body("\x1e");
    body.text(std::string(64, 'p') + " abc");
    reserveColumns(body.rc(), 7);  // a field taken at once: column 75
    const uint8_t field[] = {'d', 'e', 'f', 'g', 'h', 'i', 'j'};
    writeText(body.rc(), field, 7);
    ASSERT_EQ(body.state().column, 75);
    EXPECT_EQ(writeSpace(body.rc(), body.buffer(), tokenCode("NBR")), 0);
    EXPECT_EQ(body.buffer()[0], kRs);
    EXPECT_EQ(body.after(), std::string(64, 'p') + "\rabcdefghij ");
}

TEST(WritePageBreak, StandsAloneOnItsLine) {
    struct Case {
        const char* name;
        std::string before;
        std::string stream;  // the rest of the command and what follows it
        std::string body;
        std::string rest;
    };
    const std::string lineBreak = StreamWriter().cmd(kParagraphEnd).str();
    const Case cases[] = {
        {"text on both sides", "abc", "\x1e" "def", "abc\r*N*\r", "def"},
        {"a line break follows", "abc", "q\x1e" + lineBreak, "abc\r*N*", lineBreak},
        {"right after a line end", "", "\x1e" "def", "*N*\r", "def"},
        {"input ends inside the command", "abc", "q", "abc\r*N*\r", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Body body(c.stream);
        body.text(c.before);
        body.state().leftMargin = 2;
        body.state().indentColumn = 6;
        EXPECT_EQ(writePageBreak(body.rc(), body.buffer(), tokenCode("HNP")), 0);
        EXPECT_EQ(body.buffer()[0], kRs);
        EXPECT_EQ(body.state().column, 2);
        EXPECT_EQ(body.state().indentColumn, 2);
        EXPECT_EQ(body.rest(), c.rest);
        EXPECT_EQ(body.after(), c.body);
    }
}

TEST(WritePageBreak, CountsNothingOfItsOwnCommand) {
    const std::string lineBreak = StreamWriter().cmd(kParagraphEnd).str();
    Body body("xyz\x1e" + lineBreak);
    writePageBreak(body.rc(), body.buffer(), tokenCode("ELP"));
    // Only the look at the next command's five opening bytes was counted.
    EXPECT_EQ(body.units(), 5);
}

TEST(WriteEndMark, ClosesTheTextAndLetsFollowingTextStand) {
    struct Case {
        const char* name;
        bool lineEndFirst;
        std::string body;
    };
    for (Case c : {Case{"after text", false, "ab\x0e" "cd"}, Case{"after a line end", true, "ab\r \x0e" "cd"}}) {
        SCOPED_TRACE(c.name);
        Body body("\x1e");
        body.text("ab");
        if (c.lineEndFirst) {
            body.state().nestedBreak = 1;
            breakLine(body.rc(), body.buffer(), kParagraphEnd);
            body.state().nestedBreak = 0;
        }
        EXPECT_EQ(writeEndMark(body.rc(), body.buffer(), tokenCode("EOD")), 0);
        EXPECT_EQ(body.state().endMarkWritten, 1);
        EXPECT_EQ(body.buffer()[0], kRs);
        EXPECT_EQ(body.units(), 1);
        body.text("cd");
        EXPECT_EQ(body.after(), c.body);
    }
}

TEST(WriteEndMark, AnAttributedPairBeforeTheMarkStaysMarked) {
    Body body("\x1e");
    reserveColumns(body.rc(), 1);
    const uint8_t pair[] = {0xE1, 0xD2};
    writeText(body.rc(), pair, 2);
    markAttributePair(body.rc());
    uint32_t attributeAt = body.rc().output.byteCount - 1;
    writeEndMark(body.rc(), body.buffer(), tokenCode("EOD"));
    EXPECT_TRUE(isAttributeByteAt(body.rc(), attributeAt));
    EXPECT_FALSE(isAttributeByteAt(body.rc(), attributeAt + 1));
}

TEST(BreakAfterHyphen, IndentsTheNextLineButCountsNoColumns) {
    Body body("\x1e" "z");
    body.state().indentColumn = 4;
    body.text("abc-");  // the hyphen comes from the dispatcher
    EXPECT_EQ(breakAfterHyphen(body.rc(), body.buffer(), tokenCode("SHL")), 0);
    EXPECT_EQ(body.state().column, 0);
    EXPECT_EQ(body.state().indentColumn, 4);
    EXPECT_EQ(body.state().nestedBreak, 0);
    EXPECT_EQ(body.state().lineCount, 1);
    EXPECT_EQ(body.units(), 1);
    EXPECT_EQ(body.rest(), "z");
    EXPECT_EQ(body.after(), "abc-\r" + spaces(4));
}

// Line ends written in place must leave what the take-backs and single writes
// leave: trailing spaces, empty lines, indents, attributed text in front of
// the break, and breaks that fall on every offset around the output halves'
// limits and the read buffer's refills.
TEST(BreakLine, LineEndsInPlaceMatchByteByByte) {
    StreamWriter s;
    s.cmd("STM", {"0", "3"});  // an indent for the line ends that keep it
    for (int i = 0; i < 3000; ++i) {
        s.text(std::string(static_cast<size_t>(1 + i % 23), static_cast<char>('a' + i % 26)));
        s.text(spaces(i % 4));
        if (i % 17 == 0) s.cmd("BBT").text("bold").cmd("EBT");
        s.cmd(i % 5 == 0 ? kIndentedLineEnd : kParagraphEnd);
        if (i % 7 == 0) s.cmd(kParagraphEnd);  // an empty line
        if (i % 13 == 0) s.cmd("STM", {"0", std::to_string(i % 9)});
    }
    RunResult inPlace;
    EXPECT_TRUE(sameBothWays(s.str(), &inPlace));
    EXPECT_EQ(inPlace.status, 0);
    EXPECT_GT(inPlace.document.size(), 3u * 8192u);
}

// A line end that would reach the output half's limit is not written in
// place: the half switches as the single writes switch it.
TEST(BreakLine, LineEndsAtTheHalfLimitMatchByteByByte) {
    std::string words;
    // The words bring the body to a little short of the first half's end.
    while (words.size() < 7130) words += "abcdefghi ";
    for (int extra = 0; extra < 96; ++extra) {
        SCOPED_TRACE(extra);
        StreamWriter s;
        s.text(words).text(std::string(static_cast<size_t>(extra % 48), 'y')).text(spaces(extra / 48));
        s.cmd(extra % 2 == 0 ? kParagraphEnd : kIndentedLineEnd).text("tail");
        EXPECT_TRUE(sameBothWays(s.str()));
    }
}

// The scans that find a field's end or a byte: every length up to past the
// blocks they look at together, the byte they look for at every place, with
// look-alikes (the byte next to it in value) around it and none at all.
TEST(Scans, FindTheFirstMatchWhereverItStands) {
    for (int32_t n = 0; n <= 80; ++n) {
        for (int32_t at = 0; at <= n; ++at) {
            for (uint8_t end : {kUs, kRs}) {
                std::vector<uint8_t> run(static_cast<size_t>(n) + 1, 'a');
                for (int32_t i = 0; i < n; ++i) run[static_cast<size_t>(i)] = i % 2 == 0 ? 29 : 28;
                if (at < n) run[static_cast<size_t>(at)] = end;
                if (at + 1 < n) run[static_cast<size_t>(at + 1)] = kUs;  // a second end behind the first
                run[static_cast<size_t>(n)] = end;                       // past the run: never seen
                EXPECT_EQ(fieldEndIn(run.data(), n), at) << n << " " << at;
                EXPECT_EQ(scanForByte(run.data(), n, end), at) << n << " " << at;
            }
        }
    }
}

}  // namespace
}  // namespace mrxt::test
