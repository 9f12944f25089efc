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

std::string cmd(uint16_t code, std::initializer_list<std::string_view> fields = {}) {
    return StreamWriter().cmd(code, fields).str();
}

std::string unterminated(uint16_t code, const std::string& fieldText) {
    return StreamWriter().open(code).text(fieldText).rs().str();
}

const LineCase kLineCases[] = {
    // The line in front loses its trailing spaces; the text after the
    // command starts a line of its own.
    {"YesInTheMiddleOfALine", "some text  ", cmd(0x2A42) + "more", "some text\r*JY YES*\r", "more", 0},
    // The line break that follows writes the only line end.
    {"YesBeforeALineBreak", "text", cmd(0x2A42) + cmd(0x31C8), "text\r*JY YES*", cmd(0x31C8), 8},
    {"YesBeforeAnIndentedLineBreak", "", cmd(0x2A42) + cmd(0x31D3), "*JY YES*", cmd(0x31D3), 8},
    {"NoRightAfterALineEnd", "", cmd(0x2A45, {"x"}) + "z", "*JY NO*\r", "z", 0},
    // Only the first field is copied; the others are consumed.
    {"JumpLine", "ab", cmd(0x0D26, {"ABC", "skip", "me"}) + "z", "ab\r*J ABC*\r", "z", 0},
    {"GoLine", "", cmd(0x48E9, {"ABC"}), "*G ABC*\r", "", 0},
    // Inline: no line of its own, and the asterisk takes no column.
    {"InlineField", "ab", cmd(0x4A89, {"ABC", "x"}) + "z", "abABC*", "z", 5},
    // A first field ended by the RS ends the command: nothing behind it is read.
    {"JumpLineFieldEndedByTheRs", "", unterminated(0x0D26, "ABC") + "more", "*J ABC*\r", "more", 0},
    {"InlineFieldEndedByTheRs", "x", unterminated(0x4A89, "ABC") + "more", "xABC*", "more", 4},
    {"PrinterWithTwoFields", "", cmd(0x1070, {"LPT1", "66"}) + "z", "*PRINTER LPT1,66*\r", "z", 0},
    {"PrinterWithAnEmptyField", "", cmd(0x59C9, {"A", "", "C"}), "*PRINTER A,,C*\r", "", 0},
    {"PrinterWithoutFields", "text", cmd(0x1070), "text\r*PRINTER*\r", "", 0},
    {"PrinterFieldEndedByTheRs", "", unterminated(0x1070, "LPT1") + "more", "*PRINTER LPT1*\r", "more", 0},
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
        {cmd(0x2A45, {"x"}), 8, true},
        // The US that ends the copied field is not counted.
        {cmd(0x0D26, {"ABC", "skip", "me"}), 17, true},
        {cmd(0x4A89, {"ABC", "x"}), 11, false},
        // The RS that ends the copied field counts once.
        {unterminated(0x0D26, "ABC"), 9, true},
        {unterminated(0x4A89, "ABC"), 9, false},
        // The printer line counts neither its RS nor the US behind a field
        // with bytes; the US of an empty field is counted.
        {cmd(0x1070, {"LPT1", "66"}), 11, true},
        {cmd(0x59C9, {"A", "", "C"}), 8, true},
        {unterminated(0x1070, "LPT1"), 9, true},
    };
    for (const Case& c : cases) {
        LineContext ctx(c.command + cmd(0x31C8));
        ASSERT_TRUE(ctx.ready());
        ASSERT_EQ(ctx.nextCommand(), 0);
        EXPECT_EQ(ctx.units(), c.units + (c.looksAhead ? 5 : 0)) << c.units;
        EXPECT_EQ(ctx.rest(), cmd(0x31C8)) << c.units;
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
        {StreamWriter().open(0x2A42).text("x").str(), "*JY YES*\r"},
        {StreamWriter().open(0x0D26).text("AB").str(), "*J AB*\r"},
        {StreamWriter().open(0x4A89).text("AB").str(), "AB*"},
        {StreamWriter().open(0x1070).text("LPT1").us().text("6").str(), "*PRINTER LPT1,6*\r"},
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
    LineContext ctx(cmd(0x1070, {longField, "9"}));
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
    LineContext ctx(cmd(0x1070, {"0123456789", "B"}));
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
        cmd(0x0D26, {"ABCDEFGHIJKLMNOPQRST", "skip", "me"}),
        cmd(0x4A89, {"ABCDEFGHIJKLMNOPQRST", "x"}),
        unterminated(0x48E9, "ABCDEFGHIJKLMNOPQRST"),
        cmd(0x1070, {"LPT1", "", "66", longField}),
        cmd(0x1070, {"", "LPT1", "", "", "66", "ABCDEFGHIJKLMNOPQRST", "9"}),
        unterminated(0x59C9, "LPT1"),
        cmd(0x2A42, {"x"}),
    };
    for (const std::string& command : commands) {
        for (int16_t margin : {int16_t{70}, int16_t{12}, int16_t{8}}) {
            for (size_t lead = 8160; lead <= 8192; lead += 2) {
                std::string bodies[2], rests[2];
                int64_t units[2] = {};
                for (int singly = 0; singly < 2; ++singly) {
                    LineContext ctx(std::string(lead, 'x') + command + cmd(0x31C8) + "z");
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
                EXPECT_EQ(rests[0], cmd(0x31C8) + "z") << lead << " " << margin;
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
        cmd(0x0D26, {"ABC"}),
        cmd(0x0D26, {"ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789abcdefghij"}),
        cmd(0x4A89, {"ABCDEFGHIJKLMNOPQRST", "x"}),
        cmd(0x1070, {"LPT1", "", "66"}),
        cmd(0x1070, {"", "A", "", "", "BC", "DEFGHIJKLMNOPQRSTUVWXYZ"}),
        cmd(0x2A42, {"x"}),
        cmd(0x2A45),
        cmd(0x41C8),
    };
    for (const std::string& command : commands) {
        for (int extra = 0; extra < 60; ++extra) {
            SCOPED_TRACE(extra);
            const std::string stream =
                words + std::string(static_cast<size_t>(extra), 'y') + command + "tail" + cmd(0x31C8);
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
        cmd(0x2A42),
        cmd(0x0D26, {"ABC", "x"}),
        cmd(0x1070, {"LPT1", "66"}),
        cmd(0x41C8),
    };
    const std::string behind[] = {
        "after words ",
        cmd(0x31C8) + "next ",
        cmd(0x31D3) + "next ",
        cmd(0x3693, {"0", "4"}) + "indented ",
        cmd(0x5042) + "bold" + cmd(0x5045),
        cmd(0x1070, {"LPT2"}),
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
    const std::string lines[] = {cmd(0x2A42), cmd(0x0D26, {"ABC", "x"}), cmd(0x1070, {"", "LPT1", "", "66"}),
                                 cmd(0x41C8)};
    const std::string behind[] = {"after words", cmd(0x31C8) + "next", cmd(0x5042) + "bold"};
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
        cmd(0x2A42),
        cmd(0x2A45, {"x"}),
        cmd(0x41C8),
        cmd(0x4185, {"1", "2"}),
        cmd(0x0D26, {"ABC", "skip", "me"}),
        cmd(0x48E9, {"G1"}),
        cmd(0x48E9, {""}),
        cmd(0x0D26, {"", "x"}),
        cmd(0x0D26, {std::string(47, 'f')}),
        cmd(0x48E9, {std::string(48, 'g'), "x"}),
        cmd(0x0D26, {"ABC", std::string(40, 's')}),
        unterminated(0x0D26, "ABC"),
        cmd(0x1070, {"LPT1", "66"}),
        cmd(0x59C9),
        cmd(0x1070, {""}),
        cmd(0x1070, {"", "LPT1", "", "", "66"}),
        unterminated(0x59C9, "LPT1"),
        cmd(0x1070, {"1", "2", "3", "4", "5", "6", "7", "8"}),
        cmd(0x1070, {"1", "2", "3", "4", "5", "6", "7", "8", "9"}),
        cmd(0x1070, {std::string(30, 'p'), std::string(29, 'q')}),
        cmd(0x1070, {std::string(30, 'p'), std::string(30, 'q')}),
    };
    const std::string fronts[] = {
        "",
        "words ",
        "words    ",
        "words" + cmd(0x31C8),
        "words" + cmd(0x31C8) + "   ",
        cmd(0x5042) + "bold" + cmd(0x5045),
        cmd(0x5042) + "bold ",
    };
    const std::string behind[] = {"after", cmd(0x31C8) + "next ", cmd(0x31D3) + "next "};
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
    const std::string lines[] = {cmd(0x0D26, {"ABCDEFGHIJ", "x"}), cmd(0x48E9, {"G1"}), cmd(0x2A42), cmd(0x41C8),
                                 cmd(0x1070, {"LPT1", "", "66"})};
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
    for (uint16_t code : {uint16_t{0x0D26}, uint16_t{0x1070}}) {
        LineContext ctx(lead + cmd(code, {"ABCDEF"}));
        ASSERT_TRUE(ctx.ready());
        std::string skipped(lead.size(), '\0');
        ASSERT_EQ(readInput(ctx.rc(), reinterpret_cast<uint8_t*>(skipped.data()), static_cast<int16_t>(lead.size())),
                  static_cast<int16_t>(lead.size()));
        ctx.rc().files.failOp = FileOp::read;
        ctx.rc().files.failAt = ctx.rc().files.calls[static_cast<int>(FileOp::read)] + 1;
        EXPECT_EQ(ctx.nextCommand(), 2) << std::hex << code;
    }
}

}  // namespace
}  // namespace mrxt::test
