// The dispatcher over a run context: what each kind of row writes, how much of
// the stream it consumes and reports, and the malformed and failing commands.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "input/fields.h"
#include "support/command_context.h"
#include "support/stream_writer.h"
#include "tokens/dispatch.h"
#include "tokens/token_table.h"

namespace mrxt::test {
namespace {

std::string esc() { return std::string(1, kEsc); }

TEST(TokenTable, EveryCodeHasOneRowAndEveryRowAHandler) {
    std::set<TokenCode> codes;
    for (const TokenRow& row : kTokenTable) {
        EXPECT_TRUE(codes.insert(row.code).second) << std::hex << row.code;
        EXPECT_NE(row.handler, nullptr) << std::hex << row.code;
        EXPECT_EQ(findTokenRow(row.code), &row) << std::hex << row.code;
    }
    EXPECT_EQ(codes.size(), 54u);
    EXPECT_EQ(findTokenRow(0x0C41), nullptr);  // the characters A, B, C
    EXPECT_EQ(findTokenRow(0), nullptr);
}

// A stream written by a row's spelling holds the characters its code gives:
// the tests that name commands by spelling write what the filter reads as
// that row, and the rows' spellings are the ones the dispatcher finds by
// their characters.
TEST(TokenTable, EachRowsSpellingIsTheTokenOfItsCode) {
    for (const TokenRow& row : kTokenTable) {
        EXPECT_EQ(Token(row.spelling), Token(row.code)) << row.spelling;
        uint8_t token[4] = {};
        std::copy(row.spelling, row.spelling + 3, token);
        const SpellingSlot& slot = spellingSlotFor(tokenKey(token));
        EXPECT_EQ(slot.key, tokenKey(token)) << row.spelling;
        EXPECT_EQ(slot.code, row.code) << row.spelling;
    }
}

// The dispatcher's slot of a code holds that code exactly where a row does,
// and then the row's character and handler.
TEST(TokenTable, SlotsAgreeWithTheRowsForEveryCode) {
    for (uint32_t c = 0; c <= 0xFFFF; ++c) {
        const auto code = static_cast<TokenCode>(c);
        const TokenRow* row = findTokenRow(code);
        const TokenSlot& slot = tokenSlotFor(code);
        ASSERT_EQ(slot.code == code, row != nullptr) << std::hex << c;
        if (row == nullptr) continue;
        EXPECT_EQ(slot.outputCharacter, row->outputCharacter) << std::hex << c;
        EXPECT_EQ(slot.handler, row->handler) << std::hex << c;
    }
}

// The dispatcher writes no character itself: a row with one (1 to 127) has a
// handler that writes it first, and only such rows have one of those.
TEST(TokenTable, RowsWithACharacterHaveTheHandlersThatWriteIt) {
    for (const TokenRow& row : kTokenTable) {
        const bool written = row.outputCharacter >= 1 && row.outputCharacter <= 127;
        const bool writes =
            row.handler == writeCharacterThenIgnore || row.handler == writeCharacterThenBreakAfterHyphen;
        EXPECT_EQ(written, writes) << std::hex << row.code;
    }
}

// The slot of a token's characters is found for exactly one spelling of each
// row, in capitals and digits, and holds what the code's slot holds; every
// other token of three bytes misses and goes to its code.
TEST(TokenTable, SpellingSlotsAgreeWithTheCodesForEveryToken) {
    std::set<TokenCode> spelt;
    for (uint32_t key = 0; key <= 0xFFFFFF; ++key) {
        const SpellingSlot& slot = spellingSlotFor(key);
        if (slot.key != key) continue;
        const uint8_t characters[4] = {static_cast<uint8_t>(key), static_cast<uint8_t>(key >> 8),
                                       static_cast<uint8_t>(key >> 16), 0};
        ASSERT_EQ(tokenKey(characters), key);
        for (int i = 0; i < 3; ++i) {
            const bool capitalOrDigit =
                (characters[i] >= 'A' && characters[i] <= 'Z') || (i > 0 && characters[i] >= '0' && characters[i] <= '9');
            EXPECT_TRUE(capitalOrDigit) << std::hex << key;
        }
        const TokenCode code = packTokenCode(characters);
        const TokenSlot& byCode = tokenSlotFor(code);
        ASSERT_EQ(byCode.code, code) << std::hex << key;
        EXPECT_EQ(slot.code, code) << std::hex << key;
        EXPECT_EQ(slot.outputCharacter, byCode.outputCharacter) << std::hex << key;
        EXPECT_EQ(slot.handler, byCode.handler) << std::hex << key;
        EXPECT_TRUE(spelt.insert(code).second) << std::hex << key;
    }
    EXPECT_EQ(spelt.size(), 54u);
}

TEST(TokenTable, LookUpAgreesWithASearchInOrderForEveryCode) {
    int found = 0;
    for (uint32_t c = 0; c <= 0xFFFF; ++c) {
        const auto code = static_cast<TokenCode>(c);
        const TokenRow* first = nullptr;
        for (const TokenRow& row : kTokenTable) {
            if (row.code == code) {
                first = &row;
                break;
            }
        }
        ASSERT_EQ(findTokenRow(code), first) << std::hex << c;
        found += first != nullptr;
    }
    EXPECT_EQ(found, 54);
}

struct DispatchCase {
    const char* name;
    std::string stream;    // begins with the ESC that the driver reads
    int16_t result;
    std::string body;      // what the document receives
    int64_t units;         // progress units, the ESC included
    std::string rest;      // what the stream still holds afterwards
};

void PrintTo(const DispatchCase& c, std::ostream* os) { *os << c.name; }

class Dispatch : public ::testing::TestWithParam<DispatchCase> {};

TEST_P(Dispatch, WritesConsumesAndCounts) {
    const DispatchCase& c = GetParam();
    CommandContext ctx(c.stream);
    ASSERT_TRUE(ctx.ready());
    EXPECT_EQ(ctx.nextCommand(), c.result);
    EXPECT_EQ(ctx.units(), c.units);
    EXPECT_EQ(ctx.rest(), c.rest);
    EXPECT_EQ(ctx.document(), c.body);
}

StreamWriter nested(uint16_t outer) {
    StreamWriter s;
    s.open(outer).text("a").us().cmd("HSP").text("b").rs().text("z");
    return s;
}

const DispatchCase kDispatchCases[] = {
    {"SpaceRowWritesASpace", StreamWriter().cmd("HSP").text("z").str(), 0, " ", 6, "z"},
    {"HyphenRowWritesAHyphenAndSkipsItsFields", StreamWriter().cmd("SHC", {"12", "x"}).text("z").str(), 0, "-",
     11, "z"},
    {"AttributeRowWritesNothing", StreamWriter().cmd("BBT").str(), 0, "", 6, ""},
    {"NoGsAfterEsc", esc() + "XHSP" + std::string(1, kRs), 5, "", 2, "HSP\x1e"},
    {"EscAtTheVeryEnd", esc(), 5, "", 2, ""},
    // Unknown without options: nested commands are consumed with it, unseen.
    {"UnknownConsumedWithItsNestedCommands", nested(0x0C41).str(), 0, "", 15, "z"},
    // On the silent list: only up to the nested command's RS.
    {"SilentStopsAtTheFirstRs", nested(0x60C8).str(), 0, "", 13, "b\x1ez"},
    {"UncountedRs", StreamWriter().cmd("ECT").str(), 0, "", 5, ""},
    {"UncountedRsAfterAField", StreamWriter().cmd("EAT", {"7"}).str(), 0, "", 7, ""},
    {"NumberThenRest", StreamWriter().cmd("RSP", {"12", "x"}).text("z").str(), 0, "", 11, "z"},
    // The number command supplies the RS the input lacks; the space row cannot.
    {"NumberAtTheEndOfTheInput", StreamWriter().open("RSP").text("12").str(), 0, "", 9, ""},
    {"SpaceRowAtTheEndOfTheInput", StreamWriter().open("HSP").str(), 5, " ", 6, ""},
    {"HexPairs", StreamWriter().open("HEX").text("1F00").rs().text("z").str(), 0, "", 10, "z"},
    // An odd digit takes the RS as its partner; reading goes on to the next RS
    // that starts a pair.
    {"HexPairsOddDigits", StreamWriter().open("HEX").text("1F0").rs().text("AB").rs().text("z").str(), 0, "", 12,
     "z"},
    {"HexPairsAtTheEndOfTheInput", StreamWriter().open("HEX").text("1F").str(), 5, "", 8, ""},
};

INSTANTIATE_TEST_SUITE_P(Rows, Dispatch, ::testing::ValuesIn(kDispatchCases),
                         [](const auto& p) { return std::string(p.param.name); });

TEST(DispatchRows, AttributeRowHandsItsPatternToTheHandler) {
    CommandContext ctx(StreamWriter().cmd("BBT").cmd("SBS").str());
    ASSERT_TRUE(ctx.ready());
    ASSERT_EQ(ctx.nextCommand(), 0);
    EXPECT_EQ(ctx.state().attributeByte, 0xD2);
    ASSERT_EQ(ctx.nextCommand(), 0);
    EXPECT_EQ(ctx.state().attributeByte, 0xDE);
}

TEST(DispatchRows, OutputCharacterTakesAColumnAndCountsAsBody) {
    CommandContext ctx(StreamWriter().cmd("PHS").cmd("HHC").str());
    ASSERT_TRUE(ctx.ready());
    ctx.state().column = 10;
    uint16_t before = ctx.state().bodyLength;
    ASSERT_EQ(ctx.nextCommand(), 0);
    ASSERT_EQ(ctx.nextCommand(), 0);
    EXPECT_EQ(ctx.state().column, 12);
    EXPECT_EQ(static_cast<uint16_t>(ctx.state().bodyLength - before), 2);
    EXPECT_EQ(ctx.document(), " -");
}

// The token is cut off by the end of the input: whatever an earlier command
// left in the buffer behind the delivered bytes is not taken for a token.
TEST(DispatchRows, TokenCutOffIsMalformedAndNotPacked) {
    for (const std::string& tail : {std::string(""), std::string("H"), std::string("HS")}) {
        CommandContext ctx(esc() + std::string(1, kGs) + tail);
        ASSERT_TRUE(ctx.ready());
        auto stale = Token("HSP").characters;  // a row that writes a space
        std::copy(stale.begin(), stale.end(), ctx.buffer());
        EXPECT_EQ(ctx.nextCommand(), 5) << tail;
        EXPECT_EQ(ctx.units(), 2) << tail;  // the ESC and the GS; the token is not counted
        EXPECT_EQ(ctx.document(), "") << tail;
    }
}

struct ReadFailureCase {
    const char* name;
    std::string stream;
};

void PrintTo(const ReadFailureCase& c, std::ostream* os) { *os << c.name; }

// The input file holds the whole stream after the first read; the next read,
// made when the last byte is taken, fails.
class DispatchReadFailure : public ::testing::TestWithParam<ReadFailureCase> {};

TEST_P(DispatchReadFailure, Returns2) {
    CommandContext ctx(GetParam().stream);
    ASSERT_TRUE(ctx.ready());
    ctx.rc().files.failOp = FileOp::read;
    ctx.rc().files.failAt = ctx.rc().files.calls[static_cast<int>(FileOp::read)] + 1;
    EXPECT_EQ(ctx.nextCommand(), 2);
    EXPECT_TRUE(ctx.rc().files.faultMet);
}

const ReadFailureCase kReadFailures[] = {
    {"ByteAfterEsc", esc() + std::string(1, kGs)},
    {"TokenCharacters", esc() + std::string(1, kGs) + "HS" + "P"},
    {"RestOfAnIgnoredCommand", StreamWriter().open("HSP").text("xy").str()},
    {"RestAfterANumber", StreamWriter().open("RSP").text("1").us().text("xy").str()},
    {"SecondHexDigit", StreamWriter().open("HEX").text("1F").str()},
    {"FirstHexDigit", StreamWriter().open("HEX").text("1F0").str()},
};

INSTANTIATE_TEST_SUITE_P(Reads, DispatchReadFailure, ::testing::ValuesIn(kReadFailures),
                         [](const auto& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace mrxt::test
