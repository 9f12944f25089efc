// Tabs, indents, centring and right alignment through the dispatcher: the
// spaces each command writes, the layout state it leaves, and what it leaves
// of the stream for the main loop.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "../bench/streams.h"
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
// does before its text, and a header block with its defaults.
class LayoutContext : public CommandContext {
public:
    explicit LayoutContext(const std::string& stream) : CommandContext(stream) {
        fillDefaultHeaderBlock(header_);
        state().headerBlock = header_;
        writeOpeningBytes();
    }

private:
    uint8_t header_[kHeaderBlockSize] = {};
};

std::string spaces(int n) { return std::string(static_cast<size_t>(n), ' '); }

struct TabCase {
    const char* name;
    uint16_t code;
    std::vector<int16_t> stops;  // empty: the run's initial single stop at 15
    int16_t column;
    int16_t tabIndex;
    int spaces;
    int16_t tabIndexAfter;
};
void PrintTo(const TabCase& c, std::ostream* os) { *os << c.name; }

class Tab : public ::testing::TestWithParam<TabCase> {};

TEST_P(Tab, PadsToTheStopAndMovesTheIndex) {
    const TabCase& c = GetParam();
    LayoutContext ctx(StreamWriter().cmd(c.code, {"x"}).text("z").str());
    ASSERT_TRUE(ctx.ready());
    if (!c.stops.empty()) {
        ctx.state().tabCount = static_cast<int16_t>(c.stops.size());
        for (size_t i = 0; i < c.stops.size(); ++i) ctx.state().tabStops[i] = c.stops[i];
    }
    ctx.state().column = c.column;
    ctx.state().tabIndex = c.tabIndex;

    EXPECT_EQ(ctx.nextCommand(), 0);
    EXPECT_EQ(ctx.state().column, c.column + c.spaces);
    EXPECT_EQ(ctx.state().tabIndex, c.tabIndexAfter);
    // The introducer, the token and the field count; the RS does not.
    EXPECT_EQ(ctx.units(), 7);
    EXPECT_EQ(ctx.rest(), "z");
    EXPECT_EQ(ctx.body(), spaces(c.spaces));
}

const TabCase kTabCases[] = {
    {"InitialStopFromColumnZero", tokenCode("TAB"), {}, 0, 0, 15, 1},
    {"SecondTabOnTheInitialStopWritesNothing", tokenCode("TAB"), {}, 15, 1, 0, 1},
    {"SearchFindsTheFirstStopBeyondTheColumn", tokenCode("DTB"), {5, 10, 15, 20}, 7, 0, 3, 2},
    {"IndexedStopAfterTwoMoreCharacters", tokenCode("OLM"), {5, 10, 15, 20}, 12, 2, 3, 3},
    // The indexed stop is not checked against the column: once the text has
    // passed it, no later tab on the line writes anything.
    {"PassedIndexedStopWritesNothing", tokenCode("TAB"), {5, 10}, 12, 1, 0, 1},
    {"BeyondEveryStop", tokenCode("TAB"), {5, 10}, 30, 0, 0, 2},
    {"IndexAtTheEndOfTheStops", tokenCode("DTB"), {5, 10}, 0, 2, 0, 2},
};

INSTANTIATE_TEST_SUITE_P(Stops, Tab, ::testing::ValuesIn(kTabCases),
                         [](const auto& p) { return std::string(p.param.name); });

TEST(Indent, PadsToTheColumnAndTheNextIndentedLineEndReturnsThere) {
    LayoutContext ctx(StreamWriter().cmd("STM", {"0", "8"}).cmd("SNL").str());
    ASSERT_TRUE(ctx.ready());
    ctx.writeLine("abc");
    ASSERT_EQ(ctx.nextCommand(), 0);
    EXPECT_EQ(ctx.state().indentColumn, 8);
    EXPECT_EQ(ctx.state().column, 8);
    EXPECT_EQ(ctx.units(), 10);  // every byte of the command, its RS included
    ASSERT_EQ(ctx.nextCommand(), 0);
    EXPECT_EQ(ctx.state().column, 8);
    EXPECT_EQ(ctx.body(), "abc\r" + spaces(8));
}

TEST(Indent, ColumnLeftOfTheTextSetsTheIndentOnly) {
    LayoutContext ctx(StreamWriter().cmd("STM", {"0", "2"}).str());
    ASSERT_TRUE(ctx.ready());
    ctx.writeLine("abc");
    ASSERT_EQ(ctx.nextCommand(), 0);
    EXPECT_EQ(ctx.state().indentColumn, 2);
    EXPECT_EQ(ctx.state().column, 3);
    EXPECT_EQ(ctx.body(), "abc");
}

TEST(Indent, ResetReturnsToTheLeftMarginWithoutWriting) {
    LayoutContext ctx(StreamWriter().cmd("ETM", {"7"}).str());
    ASSERT_TRUE(ctx.ready());
    ctx.state().leftMargin = 4;
    ctx.state().indentColumn = 9;
    ASSERT_EQ(ctx.nextCommand(), 0);
    EXPECT_EQ(ctx.state().indentColumn, 4);
    EXPECT_EQ(ctx.units(), 7);  // the RS is not counted
    EXPECT_EQ(ctx.body(), "");
}

struct FixedCase {
    const char* name;
    uint16_t code;
    std::vector<std::string> fields;
    int16_t column;
    int spaces;
};
void PrintTo(const FixedCase& c, std::ostream* os) { *os << c.name; }

class FixedSpaces : public ::testing::TestWithParam<FixedCase> {};

TEST_P(FixedSpaces, WritesTheCountWhateverFollows) {
    const FixedCase& c = GetParam();
    StreamWriter s;
    s.open(c.code);
    for (const std::string& f : c.fields) s.text(f).us();
    s.rs().text("follows").cmd("ECT");
    LayoutContext ctx(s.str());
    ASSERT_TRUE(ctx.ready());
    ctx.state().column = c.column;
    uint32_t blocks = ctx.rc().heap.liveBlocks;

    ASSERT_EQ(ctx.nextCommand(), 0);
    EXPECT_EQ(ctx.state().column, c.column + c.spaces);
    EXPECT_EQ(ctx.rc().heap.liveBlocks, blocks);
    // Every byte of the command; a field reader that meets the RS counts it
    // once more before pushing it back.
    int64_t commandBytes = static_cast<int64_t>(s.size()) - 7 - 6;
    EXPECT_EQ(ctx.units(), commandBytes + (c.fields.size() < 3 ? 1 : 0));
    EXPECT_EQ(ctx.rest(), StreamWriter().text("follows").cmd("ECT").str());
    EXPECT_EQ(ctx.body(), spaces(c.spaces));
}

const FixedCase kFixedCases[] = {
    {"CentreCodeWithOneTakesTheSecondField", tokenCode("CTX"), {"1", "4"}, 0, 4},
    {"CentreCodeWith44TakesTheThird", tokenCode("CTX"), {"44", "9", "6"}, 0, 6},
    {"CentreCodeWith46TakesTheThird", tokenCode("CTX"), {"46", "9", "2"}, 5, 2},
    {"CentreCodeWithOneWritesASingleSpace", tokenCode("CTX"), {"1", "1"}, 7, 1},
    {"MissingCountWritesNothing", tokenCode("CTX"), {"1"}, 0, 0},
    {"RightCodeWithOneTakesTheThirdField", tokenCode("AFR"), {"1", "9", "3"}, 0, 3},
    {"RightCodeWith44PadsToTheColumn", tokenCode("AFR"), {"44", "30"}, 10, 20},
    {"RightCodeWith44BeyondTheColumn", tokenCode("AFR"), {"44", "30"}, 35, 0},
    {"EmptyCountWritesNothing", tokenCode("AFR"), {"1", "9", ""}, 0, 0},
};

INSTANTIATE_TEST_SUITE_P(Modes, FixedSpaces, ::testing::ValuesIn(kFixedCases),
                         [](const auto& p) { return std::string(p.param.name); });

TEST(SpacesThenTab, PadsToTheColumnThenToTheNextStopBeyondIt) {
    LayoutContext ctx(StreamWriter().cmd("AFR", {"46", "0", "20"}).text("z").str());
    ASSERT_TRUE(ctx.ready());
    ctx.state().tabCount = 5;
    const int16_t stops[] = {5, 10, 15, 20, 25};
    for (int i = 0; i < 5; ++i) ctx.state().tabStops[i] = stops[i];
    ctx.state().column = 10;
    ctx.state().tabIndex = 3;  // the tab searches from the start all the same

    ASSERT_EQ(ctx.nextCommand(), 0);
    EXPECT_EQ(ctx.state().column, 25);
    EXPECT_EQ(ctx.state().tabIndex, 0);
    EXPECT_EQ(ctx.rest(), "z");
    EXPECT_EQ(ctx.body(), spaces(15));
}

struct PaddingCase {
    const char* name;
    uint16_t code;
    int16_t leftMargin;
    int16_t rightMargin;
    std::string text;  // everything up to and including the closing command
    int spaces;
};
void PrintTo(const PaddingCase& c, std::ostream* os) { *os << c.name; }

StreamWriter closedBy(const std::string& text, Token closing) {
    return StreamWriter().text(text).cmd(closing);
}

class Padding : public ::testing::TestWithParam<PaddingCase> {};

TEST_P(Padding, PadsForTheTextAndGivesItBack) {
    const PaddingCase& c = GetParam();
    LayoutContext ctx(StreamWriter().cmd(c.code, {"0"}).text(c.text).text("after").str());
    ASSERT_TRUE(ctx.ready());
    ctx.state().leftMargin = c.leftMargin;
    ctx.state().rightMargin = c.rightMargin;
    ctx.state().column = c.leftMargin;
    uint32_t blocks = ctx.rc().heap.liveBlocks;

    ASSERT_EQ(ctx.nextCommand(), 0);
    EXPECT_EQ(ctx.rc().heap.liveBlocks, blocks);
    // Only the command is counted (its RS twice, by the field reader that
    // meets it and at the end); the collected text counts when read again.
    EXPECT_EQ(ctx.units(), 9);
    EXPECT_EQ(ctx.rest(), c.text + "after");
    EXPECT_EQ(ctx.body(), spaces(c.spaces));
}

const PaddingCase kPaddingCases[] = {
    // Six letters and the closing command's ESC count 7: 35 - 3.
    {"CentredWord", tokenCode("CTX"), 0, 70, closedBy("centre", "ECT").str(), 32},
    {"CentredWordClosedByTheOtherCode", tokenCode("CTX"), 0, 70, closedBy("centre", "EAT").str(), 32},
    {"CentredBetweenMovedMargins", tokenCode("CTX"), 10, 60, closedBy("centre", "ECT").str(), 22},
    // Five letters and the ESC: 70 - 6.
    {"RightAlignedWord", tokenCode("AFR"), 0, 70, closedBy("right", "EAT").str(), 64},
    {"RightAlignedUpToALineEnd", tokenCode("AFR"), 0, 70, closedBy("right", "HNL").str(), 64},
    {"RightAlignedBetweenMovedMargins", tokenCode("AFR"), 10, 60, closedBy("right", "ECT").str(), 44},
    // A line end does not close a centred text: the collection goes on to
    // the closing command, counting the line end's ESC.
    {"CentredAcrossALineEnd", tokenCode("CTX"), 0, 70,
     StreamWriter().text("ab").cmd("HNL").text("cd").cmd("ECT").str(), 32},
    // Embedded commands count their ESC only; a closing token with a field
    // does not close.
    {"EmbeddedCommandsCountTheirEscape", tokenCode("CTX"), 0, 70,
     StreamWriter().text("a").cmd("BBT").text("b").cmd("ECT", {"1"}).cmd("ECT").str(), 33},
    {"TextWiderThanTheLine", tokenCode("AFR"), 0, 10, closedBy("a longer title", "ECT").str(), 0},
    // A closing command nested in another's field ends only the outer
    // command's token; the outer RS left over counts as text: 8 bytes, 35 - 4.
    {"ClosingCommandInsideAFieldDoesNotClose", tokenCode("CTX"), 0, 70,
     StreamWriter().text("ab").open("BBT").us().cmd("ECT").rs().text("cde").cmd("ECT").str(), 31},
};

INSTANTIATE_TEST_SUITE_P(Alignment, Padding, ::testing::ValuesIn(kPaddingCases),
                         [](const auto& p) { return std::string(p.param.name); });

// Without a closing command the text's length is unknown: no padding, and
// every byte read ahead is given back.
TEST(Alignment, UnclosedTextGetsNoPaddingAndLosesNothing) {
    const std::string tail[] = {
        "no closing command",
        std::string(600, 'x'),
        // The closing command's RS would be the 501st byte.
        std::string(495, 'y') + StreamWriter().cmd("ECT").str(),
    };
    for (const std::string& t : tail) {
        LayoutContext ctx(StreamWriter().cmd("AFR", {"0"}).text(t).str());
        ASSERT_TRUE(ctx.ready());
        ctx.state().rightMargin = 1000;
        ASSERT_EQ(ctx.nextCommand(), 0) << t.size();
        EXPECT_EQ(ctx.rest(), t) << t.size();
        EXPECT_EQ(ctx.body(), "") << t.size();
    }
}

TEST(Alignment, ClosingCommandThatEndsTheBlockStillCloses) {
    std::string text = std::string(494, 'y') + StreamWriter().cmd("ECT").str();  // 500 bytes
    LayoutContext ctx(StreamWriter().cmd("AFR", {"0"}).text(text).str());
    ASSERT_TRUE(ctx.ready());
    ctx.state().rightMargin = 1000;
    ASSERT_EQ(ctx.nextCommand(), 0);
    EXPECT_EQ(ctx.rest(), text);
    EXPECT_EQ(ctx.body(), spaces(1000 - 495));
}

TEST(Alignment, WithoutItsBlockTheCommandFailsWithNoMemory) {
    LayoutContext ctx(StreamWriter().cmd("CTX", {"1", "4"}).str());
    ASSERT_TRUE(ctx.ready());
    ctx.rc().heap.failAt = ctx.rc().heap.allocations + 1;
    EXPECT_EQ(ctx.nextCommand(), 8);
    EXPECT_EQ(ctx.body(), "");
}

// The refill of the input buffer fails while the text is collected.
TEST(Alignment, ReadFailureWhileCollectingFails) {
    std::string lead(8185, 'x');
    LayoutContext ctx(StreamWriter().text(lead).cmd("CTX", {}).text("centre").cmd("ECT").str());
    ASSERT_TRUE(ctx.ready());
    std::vector<uint8_t> skipped(lead.size());
    ASSERT_EQ(readInput(ctx.rc(), skipped.data(), static_cast<int16_t>(lead.size())),
              static_cast<int16_t>(lead.size()));
    ctx.rc().files.failOp = FileOp::read;
    ctx.rc().files.failAt = ctx.rc().files.calls[static_cast<int>(FileOp::read)] + 1;
    EXPECT_EQ(ctx.nextCommand(), 2);
    EXPECT_EQ(ctx.body(), "");
}

// The text is looked at where it lies in the read buffer; a collection that
// meets the buffer's edge goes on byte by byte, and comes out as it does when
// every byte is read singly.
TEST(Alignment, CollectionAcrossTheBufferEdgeMatchesByteByByte) {
    const std::string text = closedBy("centre", "ECT").str();
    for (size_t lead = 8170; lead <= 8192; ++lead) {
        std::string bodies[2], rests[2];
        for (int singly = 0; singly < 2; ++singly) {
            LayoutContext ctx(
                StreamWriter().text(std::string(lead, 'x')).cmd("CTX", {"0"}).text(text).text("after").str());
            ASSERT_TRUE(ctx.ready());
            std::vector<uint8_t> skipped(lead);
            ASSERT_EQ(readInput(ctx.rc(), skipped.data(), static_cast<int16_t>(lead)), static_cast<int16_t>(lead));
            ctx.rc().byteByByte = singly == 1;
            ASSERT_EQ(ctx.nextCommand(), 0) << lead;
            rests[singly] = ctx.rest();
            bodies[singly] = ctx.body();
        }
        EXPECT_EQ(bodies[0], spaces(32)) << lead;
        EXPECT_EQ(rests[0], text + "after") << lead;
        EXPECT_EQ(bodies[1], bodies[0]) << lead;
        EXPECT_EQ(rests[1], rests[0]) << lead;
    }
}

// A right-aligned, then a centred alignment over `text`, with a right margin
// of 1000, taken in place and byte by byte: both leave `text` for the main
// loop, and the same body and progress.
void expectAlignedTwiceAlike(const std::string& text) {
    const std::string stream = StreamWriter().cmd("AFR", {"0"}).cmd("CTX", {"0"}).text(text).str();
    std::string bodies[2], rests[2];
    int64_t units[2] = {};
    for (int singly = 0; singly < 2; ++singly) {
        LayoutContext ctx(stream);
        ASSERT_TRUE(ctx.ready());
        ctx.rc().byteByByte = singly == 1;
        ctx.state().rightMargin = 1000;
        ASSERT_EQ(ctx.nextCommand(), 0);
        ASSERT_EQ(ctx.nextCommand(), 0);
        units[singly] = ctx.units();
        rests[singly] = ctx.rest();
        bodies[singly] = ctx.body();
    }
    EXPECT_EQ(rests[0], text);
    EXPECT_EQ(bodies[1], bodies[0]);
    EXPECT_EQ(rests[1], rests[0]);
    EXPECT_EQ(units[1], units[0]);
}

// An alignment inside text that another alignment gave back collects from
// the push-back, and from the read buffer once that is spent: closed there,
// closed only behind it, or with the block full. It comes out as it does
// when every byte is read singly, progress included.
TEST(Alignment, CollectionFromTheGivenBackTextMatchesByteByByte) {
    const std::string close = StreamWriter().cmd("ECT").str();
    const std::string texts[] = {
        "ab" + close + "z",
        std::string(480, 'y') + close + "z",
        std::string(495, 'y') + close + "z",
        std::string(600, 'y'),
        std::string(300, 'y') + close + std::string(300, 'w'),
    };
    for (const std::string& text : texts) {
        SCOPED_TRACE(text.size());
        expectAlignedTwiceAlike(text);
    }
}

// An unclosed alignment gives 500 bytes back and a second one, inside them,
// collects from the push-back and then from the read buffer: its closing
// command, a stretch of text or another command falls on every offset
// around the end of the push-back. The padding, what is left for the main
// loop and the progress come out as they do when every byte is read singly.
TEST(Alignment, CollectionAroundThePushBackEndMatchesByteByByte) {
    const std::string close = StreamWriter().cmd("ECT").str();
    const std::string inner = StreamWriter().cmd("BBT").str();
    for (int n = 470; n <= 505; ++n) {
        const std::string y(static_cast<size_t>(n), 'y');
        const std::string texts[] = {
            y + close + "after",
            y + inner + "ab" + close + "after",
            y.substr(0, y.size() - 4) + close + y + close,
        };
        for (const std::string& text : texts) {
            SCOPED_TRACE(n);
            expectAlignedTwiceAlike(text);
        }
    }
}

// An alignment whose collection lies whole in the read buffer, and the bytes
// behind it read on as the main loop reads them: text a byte at a time,
// counted, and commands dispatched. Text with only its closing command stays
// in the buffer; text holding other commands, with fields or without, or no
// closing at all, goes onto the push-back, where the field readers count
// nothing. The body, the count and what is left come out as byte by byte.
TEST(Alignment, CollectionLeftInTheReadBufferMatchesByteByByte) {
    const std::string centre = StreamWriter().cmd("CTX", {"0"}).str();
    const std::string right = StreamWriter().cmd("AFR", {"0"}).str();
    const std::string closeCentre = StreamWriter().cmd("ECT").str();
    const std::string closeRight = StreamWriter().cmd("EAT").str();
    const std::string lineEnd = StreamWriter().cmd("HNL").str();
    const std::string withFields = StreamWriter().cmd("STM", {"0", "2"}).str();
    const std::string bold = StreamWriter().cmd("BBT").str();
    const std::string texts[] = {
        centre + "a centred title" + closeCentre + lineEnd + withFields,
        right + "right" + closeRight + withFields + "after",
        right + "to the line end" + lineEnd + withFields,
        centre + "ab" + withFields + "cd" + closeCentre + withFields,
        centre + "ab" + bold + "cd" + closeCentre + withFields,
        right + "x" + right + "y" + closeRight + withFields,
        centre + std::string(520, 'n') + withFields,
        centre + std::string(498, 'n') + closeCentre + withFields,
    };
    for (const std::string& text : texts) {
        SCOPED_TRACE(text.size());
        std::string bodies[2];
        int64_t units[2] = {};
        for (int singly = 0; singly < 2; ++singly) {
            LayoutContext ctx(text + "tail");
            ASSERT_TRUE(ctx.ready());
            ctx.rc().byteByByte = singly == 1;
            ASSERT_EQ(ctx.nextCommand(), 0);
            RunContext& rc = ctx.rc();
            for (int b = ctx.readByte(); b >= 0; b = ctx.readByte()) {
                reportProgress(rc, 1);
                if (b == 27) {
                    ASSERT_EQ(dispatchCommand(rc, ctx.buffer()), 0);
                } else {
                    const auto byte = static_cast<uint8_t>(b);
                    writeText(rc, &byte, 1);
                }
            }
            units[singly] = ctx.units();
            bodies[singly] = ctx.body();
        }
        EXPECT_EQ(bodies[1], bodies[0]);
        EXPECT_EQ(units[1], units[0]);
    }
}

// Padding written where the stream ends falls on every offset around the end
// of the output's first half, fitting in front of it, reaching it or beyond.
TEST(Alignment, PaddingAroundTheHalfLimitMatchesByteByByte) {
    std::string words;
    // The words bring the body to a little short of the first half's end.
    while (words.size() < 7100) words += "abcdefghi ";
    for (int extra = 0; extra < 100; ++extra) {
        SCOPED_TRACE(extra);
        const std::string stream = StreamWriter()
                                       .text(words)
                                       .text(std::string(static_cast<size_t>(extra % 50), 'y'))
                                       .cmd("HNL")
                                       .cmd("CTX", {"1", extra < 50 ? "40" : "70"})
                                       .text("tail")
                                       .cmd("HNL")
                                       .str();
        EXPECT_TRUE(sameBothWays(stream));
    }
}

// A single space of padding goes where the stream ends as longer ones do:
// in front of the right margin, on it and past it (where it wraps the line),
// and around the end of the output's first half.
TEST(Alignment, SingleSpaceMatchesByteByByte) {
    std::string words;
    while (words.size() < 7100) words += "abcdefghi ";
    for (int extra = 0; extra < 90; ++extra) {
        SCOPED_TRACE(extra);
        const std::string stream = StreamWriter()
                                       .text(words)
                                       .text(std::string(static_cast<size_t>(extra), 'y'))
                                       .cmd("CTX", {"1", "1"})
                                       .text("tail")
                                       .cmd("CTX", {"1", "1"})
                                       .cmd("HNL")
                                       .str();
        EXPECT_TRUE(sameBothWays(stream));
    }
}

}  // namespace
}  // namespace mrxt::test

namespace mrxt::test {
namespace {

// Centring commands left open push the text they collected back, and the
// text path takes it again from the push-back: long documents of them,
// where the pushed-back text meets the margin at every place, lay out as
// they do byte by byte.
TEST(OpenCentring, PushedBackTextLaysOutAsByteByByte) {
    for (size_t size : {size_t{4000}, size_t{40000}, size_t{150001}}) {
        EXPECT_TRUE(sameBothWays(bench::makeStream(bench::StreamKind::openCentring, size))) << size;
    }
}

}  // namespace
}  // namespace mrxt::test
