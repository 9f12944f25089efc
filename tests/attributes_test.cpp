// Attribute commands and the literal character over a run context: the
// attribute byte each command leaves, and the bytes a literal character gives.
#include <gtest/gtest.h>

#include <vector>

#include "support/command_context.h"
#include "support/stream_writer.h"

namespace mrxt::test {
namespace {

struct AttributeCase {
    const char* name;
    uint8_t start;                   // attributeByte before the first command
    std::vector<Token> commands;
    std::vector<uint8_t> after;      // attributeByte after each command
};

void PrintTo(const AttributeCase& c, std::ostream* os) { *os << c.name; }

class AttributeCommands : public ::testing::TestWithParam<AttributeCase> {};

TEST_P(AttributeCommands, LeaveTheAttributeByte) {
    const AttributeCase& c = GetParam();
    StreamWriter s;
    for (Token token : c.commands) s.cmd(token, {"9"});
    CommandContext ctx(s.str());
    ASSERT_TRUE(ctx.ready());
    ctx.state().attributeByte = c.start;
    for (size_t i = 0; i < c.commands.size(); ++i) {
        ASSERT_EQ(ctx.nextCommand(), 0) << i;
        EXPECT_EQ(ctx.state().attributeByte, c.after[i]) << i;
    }
    // Each command is consumed with its field and its RS counted.
    EXPECT_EQ(ctx.units(), static_cast<int64_t>(8 * c.commands.size()));
    EXPECT_EQ(ctx.document(), "");
}

const AttributeCase kAttributeCases[] = {
    {"TwoFlagsThenOneCleared", 0, {"BBT", "BUL", "EBT"}, {0xD2, 0xD3, 0xD1}},
    {"PairThenOneOfItsFlagsCleared", 0, {"SBS", "EPS"}, {0xDC, 0xD4}},
    {"PairClearsFlagsSetSingly", 0, {"SPS", "ITO", "EBS"}, {0xD8, 0xDC, 0}},
    {"SingleClearOutOfThePair", 0, {"SBS", "ITF", "EPS"}, {0xDC, 0xD8, 0}},
    {"EveryFlag", 0, {"BUL", "BBT", "ITO", "SPS", "EUL"}, {0xD1, 0xD3, 0xD7, 0xDF, 0xDE}},
    // After a character below 64 bit 4 is clear; clearing a flag that is off
    // sets it again while a flag stays on.
    {"ClearingAnOffFlagSetsBit4", 0xC1, {"EBT"}, {0xD1}},
    {"SettingSetsBit4", 0xC1, {"BBT"}, {0xD3}},
    {"ClearingWithNothingOn", 0, {"EBT", "EBS"}, {0, 0}},
};

INSTANTIATE_TEST_SUITE_P(Sequences, AttributeCommands, ::testing::ValuesIn(kAttributeCases),
                         [](const auto& p) { return std::string(p.param.name); });

struct LiteralCase {
    const char* name;
    uint8_t attribute;
    uint8_t character;
    std::string body;
};

void PrintTo(const LiteralCase& c, std::ostream* os) { *os << c.name; }

class LiteralCharacter : public ::testing::TestWithParam<LiteralCase> {};

TEST_P(LiteralCharacter, WritesTheCharacterAndTheAttributeAsItStands) {
    const LiteralCase& c = GetParam();
    StreamWriter s;
    s.open("WWW").byte(c.character).text("rest").rs().text("z");
    CommandContext ctx(s.str());
    ASSERT_TRUE(ctx.ready());
    ctx.state().attributeByte = c.attribute;
    ctx.state().column = 5;
    uint16_t before = ctx.state().bodyLength;
    ASSERT_EQ(ctx.nextCommand(), 0);
    EXPECT_EQ(ctx.state().attributeByte, c.attribute);
    EXPECT_EQ(ctx.state().column, 6);  // the attribute byte takes no column
    EXPECT_EQ(static_cast<uint16_t>(ctx.state().bodyLength - before), c.body.size());
    EXPECT_EQ(ctx.units(), 5 + 1 + 4 + 1);
    EXPECT_EQ(ctx.rest(), "z");
    EXPECT_EQ(ctx.document(), c.body);
}

const LiteralCase kLiteralCases[] = {
    {"PlainLetter", 0, 'x', "x"},
    {"ControlByteWithoutAttribute", 0, 9, "\x09"},
    {"HighByteWithoutAttribute", 0, 200, "\xC8"},
    // Only bit 7 is set, and the attribute byte is not fitted to the character.
    {"LetterUnderAttribute", 0xC2, 'x', "\xF8\xC2"},
    {"DigitUnderAttribute", 0xD2, '1', "\xB1\xD2"},
    {"HighByteUnderAttribute", 0xD1, 200, "\xC8\xD1"},
    {"SpaceUnderAttributeStaysPlain", 0xD2, ' ', " "},
    {"EscapeByteIsJustACharacter", 0, 27, "\x1b"},
};

INSTANTIATE_TEST_SUITE_P(Bytes, LiteralCharacter, ::testing::ValuesIn(kLiteralCases),
                         [](const auto& p) { return std::string(p.param.name); });

TEST(LiteralCharacterFailures, ReadFailureOfTheCharacterReturns2) {
    CommandContext ctx(StreamWriter().open("WWW").text("x").str());
    ASSERT_TRUE(ctx.ready());
    ctx.rc().files.failOp = FileOp::read;
    ctx.rc().files.failAt = ctx.rc().files.calls[static_cast<int>(FileOp::read)] + 1;
    EXPECT_EQ(ctx.nextCommand(), 2);
    EXPECT_EQ(ctx.document(), "");
}

TEST(LiteralCharacterFailures, MissingRsIsMalformed) {
    CommandContext ctx(StreamWriter().open("WWW").text("x").str());
    ASSERT_TRUE(ctx.ready());
    EXPECT_EQ(ctx.nextCommand(), 5);
}

}  // namespace
}  // namespace mrxt::test
