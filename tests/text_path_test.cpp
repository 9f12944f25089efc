// Whole runs of plain text meeting the right margin: the spaces dropped there,
// the words that wrap, and text that crosses the margin in long stretches.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "entry/plain_run.h"
#include "output/output_stream.h"
#include "output/word_wrap.h"
#include "support/command_context.h"
#include "support/run_helpers.h"
#include "support/stream_writer.h"
#include "support/token_spelling.h"

namespace mrxt::test {

namespace {

std::string rep(char c, int n) { return std::string(static_cast<size_t>(n), c); }
const std::string kOpening("\x0c\x0d", 2);

struct MarginCase {
    const char* name;
    std::string text;
    std::string body;  // after the two opening bytes
    int16_t status;
};

TEST(TextPath, WordsMeetingTheMargin) {
    const MarginCase cases[] = {
        // The space at the margin is dropped; the line ends behind the word.
        {"spaceAtMargin", rep('a', 70) + " b", rep('a', 70) + "\r" + "b\x0e", 0},
        {"twoSpacesAtMargin", rep('a', 70) + "  bc", rep('a', 70) + "\rbc\x0e", 0},
        // The space before the word that crosses the margin becomes the line end.
        {"wordAcrossMargin", rep('a', 66) + " bcdefg", rep('a', 66) + "\rbcdefg\x0e", 0},
        // Two spaces in front of the word: both leave the old line.
        {"twoSpacesBeforeWord", rep('a', 65) + "  bcdefg", rep('a', 65) + "\rbcdefg\x0e", 0},
        // A tab at the margin is dropped with a warning; the space after it too.
        {"tabAtMargin", rep('a', 70) + "\t b", rep('a', 70) + "\rb\x0e", 12},
        // Three lines' worth: each wrap counts from the column the last left.
        {"threeLines", rep('a', 66) + " " + rep('b', 69) + " " + rep('c', 10),
         rep('a', 66) + "\r" + rep('b', 69) + "\r" + rep('c', 10) + "\x0e", 0},
    };
    for (const MarginCase& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        RunResult r = runText(dir, c.text);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(bodyOf(r.document), kOpening + c.body);
    }
}

// A long text without commands: every wrap must leave the old line ending in
// its last word and the new one starting with the word carried.
TEST(TextPath, LongProseKeepsEveryWord) {
    std::string text;
    std::string words;
    for (int i = 0; i < 3000; ++i) {
        const std::string word = rep(static_cast<char>('a' + i % 26), 1 + (i * 7) % 11);
        text += word + " ";
        words += word;
    }
    TempDir dir;
    RunResult r = runText(dir, text);
    ASSERT_EQ(r.status, 0);
    const std::string body = bodyOf(r.document);
    ASSERT_GT(body.size(), 3u);
    std::string kept;
    size_t lineLength = 0;
    for (size_t i = 2; i + 1 < body.size(); ++i) {
        const char b = body[i];
        if (b == '\r') {
            EXPECT_LE(lineLength, 73u);
            EXPECT_NE(body[i - 1], ' ');
            lineLength = 0;
            continue;
        }
        ++lineLength;
        if (b != ' ') kept += b;
    }
    EXPECT_EQ(kept, words);
    EXPECT_EQ(body.back(), '\x0e');
}

// Long plain texts, taken line after line in place, against the same texts
// taken byte by byte: spaces in runs where the margin falls, words long
// enough to be cut, lines that straddle the output halves and the read
// buffer's refills, and progress steps in between.
TEST(TextPath, LinesTakenInPlaceMatchByteByByte) {
    std::string spaced;
    std::string cutWords;
    std::string mixed;
    for (int i = 0; i < 2500; ++i) {
        spaced += rep('s', 1 + i % 9) + rep(' ', 1 + (i * 5) % 4);
        cutWords += rep(static_cast<char>('a' + i % 26), i % 7 == 0 ? 40 + i % 50 : 3 + i % 5) + " ";
        mixed += rep('m', 1 + (i * 3) % 13) + (i % 11 == 0 ? "  " : " ") + (i % 97 == 0 ? "\t" : "");
    }
    const std::string texts[] = {spaced, cutWords, mixed, rep('x', 30000)};
    for (const std::string& text : texts) {
        SCOPED_TRACE(text.substr(0, 40));
        RunResult inPlace;
        EXPECT_TRUE(sameBothWays(text, &inPlace));
        EXPECT_GT(inPlace.document.size(), text.size() / 2);
    }
}


// A space dropped at the margin right behind a word breaks the line there:
// the next character writes the line end and itself at once. Lines of 73
// letters and a space (74 body bytes each, the line end included) behind a
// lead of every length from 0 to 74 put that line end, and the character
// behind it, on every offset around the ends of the output's halves.
TEST(TextPath, DroppedSpaceBreaksAtEveryOffsetOfTheHalfMatchByteByByte) {
    std::string lines;
    while (lines.size() < 17000) lines += rep('w', 73) + " ";
    for (int lead = 0; lead <= 74; ++lead) {
        SCOPED_TRACE(lead);
        const std::string stream = StreamWriter().text(rep('l', lead)).cmd("HNL").text(lines).str();
        RunResult inPlace;
        ASSERT_TRUE(sameBothWays(stream, &inPlace));
        EXPECT_EQ(inPlace.status, 0);
    }
}

// Words whose lengths follow a small generator, so that the margin falls on
// every kind of byte: on a space (dropped there), in front of one, inside a
// word with a break point in reach of the look-back or without one (the
// word is cut), with two spaces at the margin or in front of the break.
std::string generatedWords(uint32_t seed, int count, int longest, int spaceEvery) {
    std::string text;
    for (int i = 0; i < count; ++i) {
        seed = seed * 1664525u + 1013904223u;
        const int length = 1 + static_cast<int>((seed >> 16) % static_cast<uint32_t>(longest));
        text += rep(static_cast<char>('a' + (seed >> 8) % 26), length);
        text += (spaceEvery != 0 && i % spaceEvery == 0) ? "  " : " ";
    }
    return text;
}

// The lines that wrap the common way, one after the other, against the same
// texts taken byte by byte: words of every length around the margin, runs
// restarted at every column by paragraph ends, margins set by a command (a
// left margin, and a text area too narrow for the look-back), and texts long
// enough to cross the read buffer's refills and the output halves.
TEST(TextPath, CommonWrapsMatchByteByByte) {
    constexpr uint16_t kParagraphEnd = tokenCode("HNL");
    constexpr uint16_t kSetMargins = tokenCode("RSM");
    struct Case {
        const char* name;
        std::string text;
    };
    StreamWriter paragraphs;
    StreamWriter leftMargin;
    StreamWriter narrow;
    StreamWriter wide;
    // Long words cut line after line, a space or nothing in front of the cut,
    // and a text area of 22 to 25 columns, where the cut falls next to the
    // line's first byte. Each text comes several times, so that most of its
    // lines lie clear of the progress steps.
    StreamWriter spaceAtEveryOffset;
    StreamWriter cutAtLineStart;
    for (int round = 0; round < 8; ++round) {
        for (int offset = 0; offset <= 90; ++offset) {
            spaceAtEveryOffset.text(rep('a', offset) + " " + rep('b', 150 + offset)).cmd(kParagraphEnd);
        }
    }
    for (int width = 22; width <= 25; ++width) {
        cutAtLineStart.cmd(kSetMargins, {"1", "2", "40", std::to_string(40 + width)});
        cutAtLineStart.text(rep('c', 400)).text(generatedWords(9, 200, 40, 2)).cmd(kParagraphEnd);
    }
    leftMargin.cmd(kSetMargins, {"1", "2", "10", "60"});
    narrow.cmd(kSetMargins, {"1", "2", "40", "60"});
    wide.cmd(kSetMargins, {"1", "2", "0", "120"});
    for (int i = 0; i < 400; ++i) {
        const std::string words = generatedWords(static_cast<uint32_t>(i), 3 + i % 17, 12, 0);
        paragraphs.text(words).cmd(kParagraphEnd);
        leftMargin.text(words);
        narrow.text(words);
        wide.text(words).text(i % 5 == 0 ? "\t" : "");
    }
    // Lines whose runs span 49 to 80 bytes and more, cut short by a byte the
    // run does not take (a tab, a byte above 127, a command) at every offset
    // of the line: in its first blocks, in the last two in front of the
    // margin, and just behind it.
    StreamWriter edgeMargins;
    std::string stopped;
    for (int i = 0; i < 600; ++i) {
        const std::string words = generatedWords(static_cast<uint32_t>(i) + 7, 2 + i % 13, 10, i % 4);
        const size_t at = static_cast<size_t>(i * 37) % (words.size() + 1);
        const std::string cut = words.substr(0, at) + (i % 3 == 0 ? "\t" : i % 3 == 1 ? "\xA0" : "") +
                                words.substr(at);
        stopped += cut;
        if (i % 150 == 0) {
            const char* right = i == 0 ? "48" : i == 150 ? "47" : i == 300 ? "79" : "80";
            edgeMargins.cmd(kSetMargins, {"1", "2", "0", right});
        }
        edgeMargins.text(cut);
        if (i % 3 == 2) edgeMargins.cmd(kParagraphEnd);
    }
    // Words cut line after line past the first lines of their run, with
    // commands and underlined words between them: the lines behind a wrap of
    // the buffered loop go on the shorter way again, up to the command, and
    // only while no pair mark is about.
    constexpr uint16_t kBeginUnderline = tokenCode("SPS");
    constexpr uint16_t kEndUnderline = tokenCode("EPS");
    StreamWriter cutBetweenCommands;
    for (int i = 0; i < 300; ++i) {
        cutBetweenCommands.text(rep(static_cast<char>('d' + i % 7), 100 + (i * 13) % 400));
        if (i % 3 == 0) cutBetweenCommands.cmd(kBeginUnderline).text(rep('u', 1 + i % 20)).cmd(kEndUnderline);
        if (i % 5 == 0) cutBetweenCommands.cmd(kParagraphEnd);
        if (i % 7 == 0) cutBetweenCommands.text(" " + generatedWords(static_cast<uint32_t>(i), 12, 30, 0));
    }
    const Case cases[] = {
        {"cutBetweenCommands", cutBetweenCommands.str()},
        {"stoppedAtEveryOffset", stopped},
        {"runsAroundFiveBlocks", edgeMargins.str()},
        {"shortWords", generatedWords(1, 6000, 6, 0)},
        {"wordsAroundTheCutReach", generatedWords(2, 3000, 30, 0)},
        {"longWordsCut", generatedWords(4, 2000, 90, 2)},
        {"spaceAtEveryOffsetOfACutLine", spaceAtEveryOffset.str()},
        {"cutNextToTheLineStart", cutAtLineStart.str()},
        {"doubleSpaces", generatedWords(3, 5000, 9, 3)},
        {"paragraphEnds", paragraphs.str()},
        {"leftMargin", leftMargin.str()},
        {"narrowTextArea", narrow.str()},
        {"wideTextAreaWithTabs", wide.str()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RunResult inPlace;
        EXPECT_TRUE(sameBothWays(c.text, &inPlace));
        EXPECT_GT(inPlace.document.size(), 1024u);
    }
}

// Commands at every position around the read buffer's refill and between
// progress steps: a command read and counted in one step must leave what the
// single reads leave, the progress sequence included.
TEST(TextPath, CommandsAroundRefillsAndStepsMatchByteByByte) {
    constexpr uint16_t kParagraphEnd = tokenCode("HNL");
    constexpr uint16_t kBeginUnderline = tokenCode("SPS");
    constexpr uint16_t kEndUnderline = tokenCode("EPS");
    StreamWriter s;
    for (int i = 0; s.size() < 40000; ++i) {
        s.text(rep('w', 1 + i % 7));
        if (i % 3 == 0) s.text(" ");
        s.cmd(i % 5 == 0 ? kBeginUnderline : i % 5 == 1 ? kEndUnderline : kParagraphEnd);
    }
    RunResult inPlace;
    EXPECT_TRUE(sameBothWays(s.str(), &inPlace));
    EXPECT_EQ(inPlace.progress.back(), 100);
}

// Runs of bytes that only raise the warning, of every length, around the read
// buffer's refills and the progress steps, with the host cancelling at a
// step or not: taken in one step, they must leave what the single reads
// leave. A cancelled run keeps its document here for the comparison.
TEST(TextPath, WarningBytesMatchByteByByteAlsoWhenCancelled) {
    constexpr uint16_t kParagraphEnd = tokenCode("HNL");
    const uint8_t warningBytes[] = {0x1E, 0x01, 0x09, 0x80, 0xFF, 0x1F};
    StreamWriter s;
    for (int i = 0; s.size() < 30000; ++i) {
        s.text(rep('v', 1 + i % 5)).text(" ");
        for (int j = 0; j < 1 + (i * 7) % 41; ++j) s.byte(warningBytes[(i + j) % 6]);
        if (i % 4 == 0) s.cmd(kParagraphEnd);
    }
    for (int cancelAt : {-1, 10, 52}) {
        SCOPED_TRACE(cancelAt);
        TempDir inPlaceDir;
        TempDir byteDir;
        RunOptions inPlace;
        inPlace.cancelAtPercent = cancelAt;
        inPlace.settings.keepCancelledDocument = true;
        RunOptions byteByByte = inPlace;
        byteByByte.settings.byteByByte = true;
        const RunResult fast = runText(inPlaceDir, s.str(), inPlace);
        const RunResult single = runText(byteDir, s.str(), byteByByte);
        EXPECT_EQ(fast.status, cancelAt < 0 ? 12 : 13);
        EXPECT_TRUE(fast.documentExists);
        EXPECT_EQ(fast.status, single.status);
        EXPECT_EQ(fast.progress, single.progress);
        EXPECT_EQ(fast.document, single.document);
        EXPECT_EQ(fast.intermediateExists, single.intermediateExists);
    }
}

// A short stream whose margins put the column past the right margin after
// its line break, so that every character wraps its line, with the host
// cancelling at every progress step: each step falls within a byte or two of
// the last, so that one falls on the space behind a character that wraps
// its line, the last the fast path may take; the run stops at the same byte
// both ways.
TEST(TextPath, WrapsAtEveryCharacterStopAtTheSameByteAtEveryStep) {
    const std::string stream("\0\0" "3\x1f" "4\x1f\x1e"
                             "\x1b\x1dRSM1\x1f" "2\x1f" "5\x9f" "65HNLt \0R\x1e"
                             " \x1b\x1dHNLLhL\x1dHNLNL\x1dHNL\x1e"
                             "hL\x1dHN \x1b\x1dHNLNL",
                             61);
    for (int cancelAt = 2; cancelAt <= 98; cancelAt += 2) {
        SCOPED_TRACE(cancelAt);
        TempDir inPlaceDir;
        TempDir byteDir;
        RunOptions inPlace;
        inPlace.extraOption = "/PC";
        inPlace.cancelAtPercent = cancelAt;
        inPlace.settings.keepCancelledDocument = true;
        RunOptions byteByByte = inPlace;
        byteByByte.settings.byteByByte = true;
        const RunResult fast = runText(inPlaceDir, stream, inPlace);
        const RunResult single = runText(byteDir, stream, byteByByte);
        // The cancellation takes effect: the run ends with 13 and keeps, for
        // the comparison, the document cut off where reading stopped. From
        // 96 % on the host is asked inside the last command, which the end
        // of the input cuts off: that fault (5) stays the result.
        EXPECT_EQ(fast.status, cancelAt <= 94 ? 13 : 5);
        EXPECT_TRUE(fast.documentExists);
        EXPECT_EQ(fast.status, single.status);
        EXPECT_EQ(fast.progress, single.progress);
        EXPECT_EQ(fast.document, single.document);
    }
}

// Short runs of text between commands, as in a command stream, against the
// same stream taken byte by byte: runs of 0 to 40 bytes (around the 32 that
// are looked at in one step), with spaces anywhere in them and characters on
// both sides of 64, plain and under an attribute, on lines that hold pair
// marks or none, near the margin or across it, behind a command line whose
// look for a line break gives text back, and around the read buffer's
// refills, the output halves and the progress steps.
TEST(TextPath, ShortRunsBetweenCommandsMatchByteByByte) {
    constexpr uint16_t kParagraphEnd = tokenCode("HNL");
    constexpr uint16_t kSetAttribute = tokenCode("BBT");
    constexpr uint16_t kClearAttribute = tokenCode("EBT");
    constexpr uint16_t kPrinterLine = tokenCode("PCD");
    constexpr uint16_t kSetMargins = tokenCode("RSM");
    const std::string letters = "Ab3;xY9(qR.z wv  Kp~";
    for (uint32_t seed : {1u, 7u, 12345u}) {
        SCOPED_TRACE(seed);
        StreamWriter s;
        uint32_t r = seed;
        const auto next = [&r](uint32_t n) {
            r = r * 1664525u + 1013904223u;
            return (r >> 12) % n;
        };
        while (s.size() < 60000) {
            std::string run;
            const uint32_t length = next(41);
            for (uint32_t i = 0; i < length; ++i) run.push_back(letters[next(static_cast<uint32_t>(letters.size()))]);
            s.text(run);
            switch (next(9)) {
            case 0: s.cmd(kParagraphEnd); break;
            case 1:
            case 2: s.cmd(kSetAttribute); break;
            case 3:
            case 4: s.cmd(kClearAttribute); break;
            case 5: s.cmd(kPrinterLine, {"p", "1"}); break;
            case 6: s.cmd(kSetMargins, {"1", "2", next(2) == 0 ? "0" : "10", next(2) == 0 ? "70" : "40"}); break;
            default: s.text(next(2) == 0 ? " " : "  "); break;
            }
        }
        RunResult inPlace;
        EXPECT_TRUE(sameBothWays(s.str(), &inPlace));
        EXPECT_EQ(inPlace.progress.back(), 100);
    }
}

// A run forgets the pair marks of the positions it writes, none beyond, and
// marks the attribute bytes of its pairs: stale marks stand on every position
// from the stream's end on, as a wrap that moved a line back leaves them.
// Runs of every length the paths take apart (up to 16, 32 and beyond), from
// positions inside a word of the map and across the end of one, near the end
// of the input or not.
TEST(TextPath, RunsForgetTheMarksWhereTheyGoAndMarkTheirPairs) {
    struct Case {
        std::string text;
        uint8_t attribute;
        int lead;    // body bytes written before the run
        int behind;  // input bytes behind the run and its ESC
    };
    const std::string mixed = "Ab3;x Y9(qR.z wv  Kp~ Mo!e t3xt, and m0re of it";
    std::vector<Case> cases;
    for (int length : {1, 5, 16, 17, 31, 40}) {
        for (uint8_t attribute : {uint8_t{0}, uint8_t{0xD2}}) {
            for (int lead : {0, 50, 63}) {
                for (int behind : {0, 40}) {
                    cases.push_back({mixed.substr(0, static_cast<size_t>(length)), attribute, lead, behind});
                }
            }
        }
    }
    constexpr uint32_t kStale = 120;
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << '"' << c.text << "\" attribute " << int{c.attribute} << " lead " << c.lead
                                          << " behind " << c.behind);
        // Without bytes behind it, the run lies too near the end of the
        // input for the paths that look at whole blocks ahead.
        CommandContext ctx(c.text + "\x1b" + std::string(static_cast<size_t>(c.behind), 'z'));
        ASSERT_TRUE(ctx.ready());
        reportProgress(ctx.rc(), 0);
        const std::string lead(static_cast<size_t>(c.lead), 'l');
        writeText(ctx.rc(), reinterpret_cast<const uint8_t*>(lead.data()), static_cast<int16_t>(lead.size()));
        const auto start = static_cast<uint32_t>(c.lead);
        for (uint32_t p = start; p < start + kStale; ++p) markAttributeByteAt(ctx.rc(), p);
        ctx.state().attributeByte = c.attribute;
        ctx.state().column = 0;
        ctx.state().rightMargin = 100;
        ctx.state().maxLineWidth = 94;
        ASSERT_EQ(copyPlainRun(ctx.rc()), static_cast<int32_t>(c.text.size()));
        std::vector<bool> expected;
        for (char ch : c.text) {
            expected.push_back(false);
            if (c.attribute != 0 && ch != ' ') expected.push_back(true);
        }
        const auto written = static_cast<uint32_t>(expected.size());
        ASSERT_EQ(ctx.rc().output.byteCount, start + written);
        uint32_t marks = 0;
        for (uint32_t i = 0; i < written; ++i) {
            EXPECT_EQ(isAttributeByteAt(ctx.rc(), start + i), expected[i]) << i;
            marks += expected[i] ? 1 : 0;
        }
        for (uint32_t p = start + written; p < start + kStale; ++p) EXPECT_TRUE(isAttributeByteAt(ctx.rc(), p)) << p;
        EXPECT_EQ(ctx.rc().wrap.pairMarks, marks + kStale - written);
    }
}

// A run and the command behind it taken in one step: the token goes into
// the buffer with the zero behind it and the command's first five bytes are
// counted with the run, only where a run was taken and the ESC, GS and token
// stand whole in front of the read buffer's last byte; anything else is left
// to the main loop, the work buffer holding the run's last byte.
TEST(TextPath, CommandBehindARunIsTakenWithIt) {
    struct Case {
        const char* name;
        std::string text;  // the run and what follows it
        uint8_t attribute;
        bool taken;
        int units;         // input units counted
    };
    const std::string command = "\x1b\x1dHNL\x1e";
    const std::string tail(40, 'z');
    const Case cases[] = {
        {"plainRun", "abc" + command + tail, 0, true, 8},
        {"attributedRun", "ab c" + command + tail, 0xD2, true, 9},
        {"noRun", command + tail, 0, false, 0},
        {"escapeWithoutGs", "abc\x1bx" + tail, 0, false, 3},
        {"controlByte", "abc\x09" + command + tail, 0, false, 3},
        // The token's last byte is the read buffer's last: its taking brings
        // the refill.
        {"tokenAtTheEnd", "abc\x1b\x1dHNL", 0, false, 3},
        {"oneByteBehindTheToken", "abc\x1b\x1dHNL\x1e", 0, true, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CommandContext ctx(c.text);
        ASSERT_TRUE(ctx.ready());
        reportProgress(ctx.rc(), 0);
        ctx.state().attributeByte = c.attribute;
        uint8_t* const buffer = ctx.buffer();
        const std::string run = c.text.substr(0, static_cast<size_t>(c.units - (c.taken ? 5 : 0)));
        const bool taken = copyPlainRunAndToken(ctx.rc(), buffer);
        EXPECT_EQ(taken, c.taken);
        EXPECT_EQ(ctx.units(), c.units);
        EXPECT_EQ(ctx.state().column, static_cast<int16_t>(run.size()));
        if (c.taken) {
            EXPECT_EQ(std::string(reinterpret_cast<const char*>(buffer), 4), std::string("HNL\0", 4));
        } else if (!run.empty()) {
            EXPECT_EQ(buffer[0], c.attribute != 0 ? c.attribute : static_cast<uint8_t>(run.back()));
        }
        EXPECT_EQ(ctx.rest(), c.text.substr(static_cast<size_t>(c.units)));
    }
}

// Pushed-back text taken by the plain run: the newest byte first, up to the
// first byte that is not plain or the margin, in blocks and byte by byte.
TEST(TextPath, PushedBackTextIsTakenNewestFirst) {
    struct Case {
        int plain;      // plain bytes before the control byte (or all of them)
        bool control;   // a control byte follows them
        int16_t column; // the column the run starts at
        int taken;
    };
    const Case cases[] = {
        {1, true, 0, 1},   {15, true, 0, 15},  {16, true, 0, 16}, {17, true, 0, 17},
        {31, true, 0, 31}, {40, false, 0, 40}, {64, false, 0, 64}, {40, false, 50, 21},
        {0, true, 0, 0},   {33, true, 20, 33},
        // Stacks of 3 to 9 bytes, those of 4 to 8 taken as one word: cut by
        // the control byte, by the margin or by the stack's end.
        {2, true, 0, 2},   {3, true, 0, 3},    {3, false, 0, 3},  {4, false, 0, 4},
        {7, false, 0, 7},  {8, false, 0, 8},   {9, false, 0, 9},  {8, false, 66, 5},
        {6, false, 70, 1}, {1, true, 68, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.plain << (c.control ? " control" : "") << " column " << c.column);
        CommandContext ctx("");
        ASSERT_TRUE(ctx.ready());
        // The first report takes the step at 0 %, as in a run.
        reportProgress(ctx.rc(), 0);
        std::string pushed;
        for (int i = 0; i < c.plain; ++i) pushed.push_back(static_cast<char>('A' + (i * 7) % 58));
        if (c.control) pushed += "\x1btail";
        ungetInputBytes(ctx.rc(), reinterpret_cast<const uint8_t*>(pushed.data()), static_cast<int16_t>(pushed.size()));
        ctx.state().column = c.column;
        const uint8_t* const first = ctx.rc().output.writePosition;
        EXPECT_EQ(copyPlainRun(ctx.rc()), c.taken);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(first), static_cast<size_t>(c.taken)),
                  pushed.substr(0, static_cast<size_t>(c.taken)));
        EXPECT_EQ(ctx.state().column, c.column + c.taken);
        EXPECT_EQ(ctx.rest(), pushed.substr(static_cast<size_t>(c.taken)));
    }
}

}  // namespace

}  // namespace mrxt::test
