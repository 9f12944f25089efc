// Command lines in the body through the dispatcher: each stands on a line of
// its own (the inline field form aside), and the command is read no further
// than its RS.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "format/header_block.h"
#include "output/output_stream.h"
#include "output/word_wrap.h"
#include "support/command_context.h"
#include "support/run_helpers.h"
#include "support/stream_writer.h"
#include "support/token_spelling.h"

namespace mrxt::test {
namespace {

// A command context whose body holds the two opening bytes, as a run's body
// does before its text.
class LineContext : public CommandContext {
public:
    explicit LineContext(const std::string& stream) : CommandContext(stream) {
        writeOpeningBytes();
    }
};

struct LineCase {
    const char* name;
    std::string before;  // text on the line when the command arrives
    std::string stream;
    std::string body;
    std::string rest;
    int16_t column;  // after the command
};
void PrintTo(const LineCase& c, std::ostream* os) { *os << c.name; }

class CommandLine : public ::testing::TestWithParam<LineCase> {};

TEST_P(CommandLine, WritesItsLine) {
    const LineCase& c = GetParam();
    LineContext ctx(c.stream);
    ASSERT_TRUE(ctx.ready());
    ctx.writeLine(c.before);
    EXPECT_EQ(ctx.nextCommand(), 0);
    EXPECT_EQ(ctx.state().column, c.column);
    EXPECT_EQ(ctx.rest(), c.rest);
    EXPECT_EQ(ctx.body(), c.body);
}

std::string cmd(Token token, std::initializer_list<std::string_view> fields = {}) {
    return StreamWriter().cmd(token, fields).str();
}

std::string unterminated(Token token, const std::string& fieldText) {
    return StreamWriter().open(token).text(fieldText).rs().str();
}

const LineCase kLineCases[] = {
    // The line in front loses its trailing spaces; the text after the
    // command starts a line of its own.
    {"YesInTheMiddleOfALine", "some text  ", cmd("BRJ") + "more", "some text\r*JY YES*\r", "more", 0},
    // The line break that follows writes the only line end.
    {"YesBeforeALineBreak", "text", cmd("BRJ") + cmd("HNL"), "text\r*JY YES*", cmd("HNL"), 8},
    {"YesBeforeAnIndentedLineBreak", "", cmd("BRJ") + cmd("SNL"), "*JY YES*", cmd("SNL"), 8},
    {"NoRightAfterALineEnd", "", cmd("ERJ", {"x"}) + "z", "*JY NO*\r", "z", 0},
    // Only the first field is copied; the others are consumed.
    {"JumpLine", "ab", cmd("FIC", {"ABC", "skip", "me"}) + "z", "ab\r*J ABC*\r", "z", 0},
    {"GoLine", "", cmd("IGR", {"ABC"}), "*G ABC*\r", "", 0},
    // Inline: no line of its own, and the asterisk takes no column.
    {"InlineField", "ab", cmd("ITR", {"ABC", "x"}) + "z", "abABC*", "z", 5},
    // A first field ended by the RS ends the command: nothing behind it is read.
    {"JumpLineFieldEndedByTheRs", "", unterminated("FIC", "ABC") + "more", "*J ABC*\r", "more", 0},
    {"InlineFieldEndedByTheRs", "x", unterminated("ITR", "ABC") + "more", "xABC*", "more", 4},
    {"PrinterWithTwoFields", "", cmd("PCD", {"LPT1", "66"}) + "z", "*PRINTER LPT1,66*\r", "z", 0},
    {"PrinterWithAnEmptyField", "", cmd("INV", {"A", "", "C"}), "*PRINTER A,,C*\r", "", 0},
    {"PrinterWithoutFields", "text", cmd("PCD"), "text\r*PRINTER*\r", "", 0},
    {"PrinterFieldEndedByTheRs", "", unterminated("PCD", "LPT1") + "more", "*PRINTER LPT1*\r", "more", 0},
};

INSTANTIATE_TEST_SUITE_P(Kinds, CommandLine, ::testing::ValuesIn(kLineCases),
                         [](const auto& p) { return std::string(p.param.name); });

// Each command counts its own bytes as it reads them; the look at the
// command that follows a command line counts that command's five bytes once.
TEST(CommandLine, CountsItsOwnBytes) {
    struct Case {
        std::string command;
        int64_t units;  // the ESC included
        bool looksAhead;
    };
    const Case cases[] = {
        {cmd("ERJ", {"x"}), 8, true},
        // The US that ends the copied field is not counted.
        {cmd("FIC", {"ABC", "skip", "me"}), 17, true},
        {cmd("ITR", {"ABC", "x"}), 11, false},
        // The RS that ends the copied field counts once.
        {unterminated("FIC", "ABC"), 9, true},
        {unterminated("ITR", "ABC"), 9, false},
        // The printer line counts neither its RS nor the US behind a field
        // with bytes; the US of an empty field is counted.
        {cmd("PCD", {"LPT1", "66"}), 11, true},
        {cmd("INV", {"A", "", "C"}), 8, true},
        {unterminated("PCD", "LPT1"), 9, true},
    };
    for (const Case& c : cases) {
        LineContext ctx(c.command + cmd("HNL"));
        ASSERT_TRUE(ctx.ready());
        ASSERT_EQ(ctx.nextCommand(), 0);
        EXPECT_EQ(ctx.units(), c.units + (c.looksAhead ? 5 : 0)) << c.units;
        EXPECT_EQ(ctx.rest(), cmd("HNL")) << c.units;
    }
}

// The input ends inside the command: the line is completed as far as it was
// read and the handler supplies the RS, so the command counts as whole.
TEST(CommandLineAtTheEnd, CompletesTheLine) {
    struct Case {
        std::string stream;
        std::string body;
    };
    const Case cases[] = {
        {StreamWriter().open("BRJ").text("x").str(), "*JY YES*\r"},
        {StreamWriter().open("FIC").text("AB").str(), "*J AB*\r"},
        {StreamWriter().open("ITR").text("AB").str(), "AB*"},
        {StreamWriter().open("PCD").text("LPT1").us().text("6").str(), "*PRINTER LPT1,6*\r"},
    };
    for (const Case& c : cases) {
        LineContext ctx(c.stream);
        ASSERT_TRUE(ctx.ready());
        EXPECT_EQ(ctx.nextCommand(), 0) << c.body;
        EXPECT_EQ(ctx.body(), c.body);
    }
}

// A field is reserved as a whole: the line does not wrap inside it, and a
// field longer than the field buffer is written whole.
TEST(PrinterLine, LongFieldIsWrittenWhole) {
    std::string longField(150, 'p');
    LineContext ctx(cmd("PCD", {longField, "9"}));
    ASSERT_TRUE(ctx.ready());
    ctx.state().rightMargin = 1000;
    ASSERT_EQ(ctx.nextCommand(), 0);
    // Every byte but the US bytes and the RS; the two looks for a line break
    // behind the command meet the end of the input and count once each.
    EXPECT_EQ(ctx.units(), 5 + 150 + 1 + 2);
    EXPECT_EQ(ctx.body(), "*PRINTER " + longField + ",9*\r");
}

// Behind a field that runs past the right margin, the next reservation wraps
// the line; the field itself stays together.
TEST(PrinterLine, FieldPastTheMarginWrapsAtTheNextReservation) {
    LineContext ctx(cmd("PCD", {"0123456789", "B"}));
    ASSERT_TRUE(ctx.ready());
    ctx.state().rightMargin = 12;
    ASSERT_EQ(ctx.nextCommand(), 0);
    std::string body = ctx.body();
    EXPECT_NE(body.find("0123456789"), std::string::npos) << body;
    EXPECT_EQ(body.substr(body.size() - 4), ",B*\r") << body;
}

// Fields are taken where they lie in the read buffer and the line goes into
// the body in few writes; a field that meets the buffer's edge, a long
// printer field and a margin that wraps inside the line come out as they do
// when every byte is read singly, progress included.
TEST(CommandLine, InPlaceMatchesByteByByte) {
    const std::string longField(130, 'p');
    const std::string commands[] = {
        cmd("FIC", {"ABCDEFGHIJKLMNOPQRST", "skip", "me"}),
        cmd("ITR", {"ABCDEFGHIJKLMNOPQRST", "x"}),
        unterminated("IGR", "ABCDEFGHIJKLMNOPQRST"),
        cmd("PCD", {"LPT1", "", "66", longField}),
        cmd("PCD", {"", "LPT1", "", "", "66", "ABCDEFGHIJKLMNOPQRST", "9"}),
        unterminated("INV", "LPT1"),
        cmd("BRJ", {"x"}),
    };
    for (const std::string& command : commands) {
        for (int16_t margin : {int16_t{70}, int16_t{12}, int16_t{8}}) {
            for (size_t lead = 8160; lead <= 8192; lead += 2) {
                std::string bodies[2], rests[2];
                int64_t units[2] = {};
                for (int singly = 0; singly < 2; ++singly) {
                    LineContext ctx(std::string(lead, 'x') + command + cmd("HNL") + "z");
                    ASSERT_TRUE(ctx.ready());
                    std::string skipped(lead, '\0');
                    ASSERT_EQ(
                        readInput(ctx.rc(), reinterpret_cast<uint8_t*>(skipped.data()), static_cast<int16_t>(lead)),
                        static_cast<int16_t>(lead));
                    ctx.rc().byteByByte = singly == 1;
                    ctx.state().rightMargin = margin;
                    ctx.writeLine("some words on the line");
                    ASSERT_EQ(ctx.nextCommand(), 0) << lead;
                    units[singly] = ctx.units();
                    rests[singly] = ctx.rest();
                    bodies[singly] = ctx.body();
                }
                EXPECT_EQ(rests[0], cmd("HNL") + "z") << lead << " " << margin;
                EXPECT_EQ(bodies[1], bodies[0]) << lead << " " << margin;
                EXPECT_EQ(rests[1], rests[0]) << lead << " " << margin;
                EXPECT_EQ(units[1], units[0]) << lead << " " << margin;
            }
        }
    }
}

// Whole runs in which the lines, written where the stream ends, fall on
// every offset around the end of the output's first half: short and long
// lines, a field line of its own and one inside the text, a printer line.
TEST(CommandLine, LinesAroundTheHalfLimitMatchByteByByte) {
    std::string words;
    // The words bring the body to a little short of the first half's end.
    while (words.size() < 7100) words += "abcdefghi ";
    const std::string commands[] = {
        cmd("FIC", {"ABC"}),
        cmd("FIC", {"ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789abcdefghij"}),
        cmd("ITR", {"ABCDEFGHIJKLMNOPQRST", "x"}),
        cmd("PCD", {"LPT1", "", "66"}),
        cmd("PCD", {"", "A", "", "", "BC", "DEFGHIJKLMNOPQRSTUVWXYZ"}),
        cmd("BRJ", {"x"}),
        cmd("ERJ"),
        cmd("HNP"),
    };
    for (const std::string& command : commands) {
        for (int extra = 0; extra < 60; ++extra) {
            SCOPED_TRACE(extra);
            const std::string stream =
                words + std::string(static_cast<size_t>(extra), 'y') + command + "tail" + cmd("HNL");
            EXPECT_TRUE(sameBothWays(stream));
        }
    }
}

// Whole runs of `unit` repeated behind fillers of every length up to `spread`,
// converted with the shortcuts and byte by byte, and again with a host that
// cancels half way: the same status, progress and document each time (the
// cancelled runs keep their documents for the comparison).
void expectRepeatedAlike(const std::string& unit, int spread) {
    std::string stream;
    for (int i = 0; i < 40; ++i) stream += std::string(static_cast<size_t>(1 + i % spread), 'w') + " " + unit;
    EXPECT_TRUE(sameBothWays(stream));
    for (int cancelAt : {30, 62}) {
        TempDir inPlaceDir;
        TempDir byteDir;
        RunOptions options;
        options.cancelAtPercent = cancelAt;
        options.settings.keepCancelledDocument = true;
        const RunResult fast = runText(inPlaceDir, stream, options);
        options.settings.byteByByte = true;
        const RunResult single = runText(byteDir, stream, options);
        EXPECT_EQ(fast.status, single.status) << cancelAt;
        EXPECT_TRUE(fast.documentExists) << cancelAt;
        EXPECT_EQ(fast.progress, single.progress) << cancelAt;
        EXPECT_EQ(fast.document, single.document) << cancelAt;
    }
}

// The look for a line break behind a command line leaves the five bytes it
// counts where they stand, unless a progress step falls among them: text, a
// command with fields or without, either line break, an attribute, a few
// bytes before the input's end behind each kind of line, with steps falling
// on every offset around them.
TEST(CommandLine, LookBehindTheLineMatchesByteByByte) {
    const std::string lines[] = {
        cmd("BRJ"),
        cmd("FIC", {"ABC", "x"}),
        cmd("PCD", {"LPT1", "66"}),
        cmd("HNP"),
    };
    const std::string behind[] = {
        "after words ",
        cmd("HNL") + "next ",
        cmd("SNL") + "next ",
        cmd("STM", {"0", "4"}) + "indented ",
        cmd("BBT") + "bold" + cmd("EBT"),
        cmd("PCD", {"LPT2"}),
        "ab",
    };
    for (const std::string& line : lines) {
        for (const std::string& next : behind) {
            SCOPED_TRACE(testing::Message() << line.size() << " " << next);
            expectRepeatedAlike(line + next, 11);
        }
    }
}

// The same look with the next progress step on every byte of the line and of
// the five behind it, with a host that goes on and one that cancels: the
// step is taken on the same byte, and the count, the body and what is left to
// read come out as they do byte by byte.
TEST(CommandLine, LookBehindTheLineTakesTheStepWhereItFalls) {
    const std::string lines[] = {cmd("BRJ"), cmd("FIC", {"ABC", "x"}), cmd("PCD", {"", "LPT1", "", "66"}),
                                 cmd("HNP")};
    const std::string behind[] = {"after words", cmd("HNL") + "next", cmd("BBT") + "bold"};
    ProgressFn hosts[] = {[](void*, int16_t) -> int16_t { return 0; },
                          [](void*, int16_t) -> int16_t { return -1; }};
    for (const std::string& line : lines) {
        for (const std::string& next : behind) {
            for (ProgressFn host : hosts) {
                for (int64_t step = 1; step <= static_cast<int64_t>(line.size()) + 7; ++step) {
                    SCOPED_TRACE(testing::Message() << line.size() << " " << next << " " << step);
                    std::string bodies[2], rests[2];
                    int64_t units[2] = {}, thresholds[2] = {};
                    int16_t percents[2] = {}, cancels[2] = {};
                    for (int singly = 0; singly < 2; ++singly) {
                        LineContext ctx(line + next);
                        ASSERT_TRUE(ctx.ready());
                        ctx.rc().byteByByte = singly == 1;
                        ctx.rc().progress.callback = host;
                        ctx.rc().progress.threshold = ctx.units() + step;
                        ctx.writeLine("some words");
                        ASSERT_EQ(ctx.nextCommand(), 0);
                        units[singly] = ctx.units();
                        thresholds[singly] = ctx.rc().progress.threshold;
                        percents[singly] = ctx.rc().progress.percent;
                        cancels[singly] = ctx.state().cancelFlag;
                        rests[singly] = ctx.rest();
                        bodies[singly] = ctx.body();
                    }
                    EXPECT_EQ(rests[0], next);
                    EXPECT_EQ(units[1], units[0]);
                    EXPECT_EQ(thresholds[1], thresholds[0]);
                    EXPECT_EQ(percents[1], percents[0]);
                    EXPECT_EQ(cancels[1], cancels[0]);
                    EXPECT_EQ(rests[1], rests[0]);
                    EXPECT_EQ(bodies[1], bodies[0]);
                }
            }
        }
    }
}

// The yes/no lines, the page break, the field lines of their own and the
// printer lines, written whole where the stream ends when they can be: behind
// a line that has ended already, one that ends in spaces, one with an
// attributed pair at its end, at the start of the input, with the command's
// RS next or behind a field, with empty fields and fields about as long and
// as many as the whole way takes, and with a line break or text behind them;
// repeated behind fillers of every length, with steps falling on every
// offset around them.
TEST(CommandLine, WholeLinesMatchByteByByte) {
    const std::string lines[] = {
        cmd("BRJ"),
        cmd("ERJ", {"x"}),
        cmd("HNP"),
        cmd("ELP", {"1", "2"}),
        cmd("FIC", {"ABC", "skip", "me"}),
        cmd("IGR", {"G1"}),
        cmd("IGR", {""}),
        cmd("FIC", {"", "x"}),
        cmd("FIC", {std::string(47, 'f')}),
        cmd("IGR", {std::string(48, 'g'), "x"}),
        cmd("FIC", {"ABC", std::string(40, 's')}),
        unterminated("FIC", "ABC"),
        cmd("PCD", {"LPT1", "66"}),
        cmd("INV"),
        cmd("PCD", {""}),
        cmd("PCD", {"", "LPT1", "", "", "66"}),
        unterminated("INV", "LPT1"),
        cmd("PCD", {"1", "2", "3", "4", "5", "6", "7", "8"}),
        cmd("PCD", {"1", "2", "3", "4", "5", "6", "7", "8", "9"}),
        cmd("PCD", {std::string(30, 'p'), std::string(29, 'q')}),
        cmd("PCD", {std::string(30, 'p'), std::string(30, 'q')}),
    };
    const std::string fronts[] = {
        "",
        "words ",
        "words    ",
        "words" + cmd("HNL"),
        "words" + cmd("HNL") + "   ",
        cmd("BBT") + "bold" + cmd("EBT"),
        cmd("BBT") + "bold ",
    };
    const std::string behind[] = {"after", cmd("HNL") + "next ", cmd("SNL") + "next "};
    for (const std::string& line : lines) {
        for (const std::string& front : fronts) {
            for (const std::string& next : behind) {
                SCOPED_TRACE(testing::Message() << line.size() << " " << front << " " << next);
                EXPECT_TRUE(sameBothWays(front + line + next));
                expectRepeatedAlike(front + line + next, 7);
            }
        }
    }
}

// The same lines with the right margin on every column around their ends,
// behind text that leaves a line ended or still open, with a space dropped at
// the margin or not: where a reservation would wrap, the line goes the way
// of single reads, with the same body, rest and count.
TEST(CommandLine, WholeLinesAtTheMarginMatchByteByByte) {
    const std::string lines[] = {cmd("FIC", {"ABCDEFGHIJ", "x"}), cmd("IGR", {"G1"}), cmd("BRJ"), cmd("HNP"),
                                 cmd("PCD", {"LPT1", "", "66"})};
    const std::string fronts[] = {"", "words ", "two words "};
    for (const std::string& line : lines) {
        for (const std::string& front : fronts) {
            for (int16_t margin = 0; margin <= 30; ++margin) {
                for (int dropped = 0; dropped < 2; ++dropped) {
                    SCOPED_TRACE(testing::Message() << line.size() << " " << front << " " << margin << " " << dropped);
                    std::string bodies[2], rests[2];
                    int64_t units[2] = {};
                    int16_t columns[2] = {};
                    for (int singly = 0; singly < 2; ++singly) {
                        LineContext ctx(line + "after the line");
                        ASSERT_TRUE(ctx.ready());
                        ctx.rc().byteByByte = singly == 1;
                        if (!front.empty()) ctx.writeLine(front);
                        ctx.state().rightMargin = margin;
                        ctx.rc().wrap.droppedSpaceBreak = dropped == 1;
                        ASSERT_EQ(ctx.nextCommand(), 0);
                        units[singly] = ctx.units();
                        rests[singly] = ctx.rest();
                        bodies[singly] = ctx.body();
                        columns[singly] = ctx.state().column;
                    }
                    EXPECT_EQ(rests[0], "after the line");
                    EXPECT_EQ(bodies[1], bodies[0]);
                    EXPECT_EQ(rests[1], rests[0]);
                    EXPECT_EQ(units[1], units[0]);
                    EXPECT_EQ(columns[1], columns[0]);
                }
            }
        }
    }
}

TEST(CommandLineFailure, ReadFailureInAFieldFails) {
    // The refill of the input buffer fails inside the field.
    std::string lead(8185, 'x');
    for (Token token : {Token("FIC"), Token("PCD")}) {
        LineContext ctx(lead + cmd(token, {"ABCDEF"}));
        ASSERT_TRUE(ctx.ready());
        std::string skipped(lead.size(), '\0');
        ASSERT_EQ(readInput(ctx.rc(), reinterpret_cast<uint8_t*>(skipped.data()), static_cast<int16_t>(lead.size())),
                  static_cast<int16_t>(lead.size()));
        ctx.rc().files.failOp = FileOp::read;
        ctx.rc().files.failAt = ctx.rc().files.calls[static_cast<int>(FileOp::read)] + 1;
        EXPECT_EQ(ctx.nextCommand(), 2) << std::string(token.characters.data(), 3);
    }
}

}  // namespace
}  // namespace mrxt::test
