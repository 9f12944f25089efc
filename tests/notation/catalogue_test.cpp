// The command catalogue held against the filter itself: its rows are the
// token table's, its behaviours follow the table's handlers, the commands it
// calls silent leave no mark, and every example converts cleanly.
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "input/token_characters.h"
#include "mrxt/notation.h"
#include "support/run_helpers.h"
#include "tokens/token_table.h"

namespace mrxt::notation {
namespace {

TEST(Catalogue, HoldsEveryRowOfTheTokenTableInItsPlace) {
    std::set<int> rows;
    for (const CommandSpec& spec : catalogue()) {
        if (spec.row < 0) continue;
        ASSERT_LT(spec.row, kTokenRows) << spec.name;
        EXPECT_TRUE(rows.insert(spec.row).second) << spec.name << " repeats row " << spec.row;
        const TokenRow& row = kTokenTable[spec.row];
        EXPECT_EQ(spec.code, row.code) << spec.name;
        EXPECT_STREQ(spec.name, row.spelling) << spec.name;
        EXPECT_EQ(spec.outputCharacter, row.outputCharacter) << spec.name;
    }
    EXPECT_EQ(rows.size(), static_cast<size_t>(kTokenRows));
}

TEST(Catalogue, GivesOneBehaviourToEachHandler) {
    std::map<TokenHandler, Behaviour> byHandler;
    std::map<Behaviour, TokenHandler> byBehaviour;
    for (const CommandSpec& spec : catalogue()) {
        if (spec.row < 0) continue;
        const TokenHandler handler = kTokenTable[spec.row].handler;
        auto [h, newHandler] = byHandler.emplace(handler, spec.behaviour);
        EXPECT_TRUE(h->second == spec.behaviour) << spec.name << " has another behaviour than its handler's rows";
        auto [b, newBehaviour] = byBehaviour.emplace(spec.behaviour, handler);
        EXPECT_TRUE(b->second == handler) << spec.name << " shares a behaviour with rows of another handler";
    }
}

TEST(Catalogue, NamesPackToTheirCodesAndAreFoundByBoth) {
    std::set<TokenCode> codes;
    for (const CommandSpec& spec : catalogue()) {
        ASSERT_EQ(std::string_view(spec.name).size(), 3u);
        const auto* n = reinterpret_cast<const unsigned char*>(spec.name);
        EXPECT_EQ(packToken(n[0], n[1], n[2]), spec.code) << spec.name;
        EXPECT_EQ(packTokenCharacters(n[0], n[1], n[2]), spec.code) << spec.name;
        EXPECT_TRUE(codes.insert(spec.code).second) << spec.name << " repeats a code";
        EXPECT_EQ(findCommand(spec.code), &spec);
        EXPECT_EQ(findCommand(spec.name), &spec);
        EXPECT_NE(std::string_view(spec.example).find(std::string("{") + spec.name), std::string_view::npos)
            << spec.name;
        EXPECT_GT(std::string_view(spec.summary).size(), 5u) << spec.name;
        EXPECT_GT(std::string_view(spec.details).size(), 10u) << spec.name;
    }
    EXPECT_EQ(findCommand("XYZ"), nullptr);
}

// The checker and the notation pack tokens as the filter does, for every
// byte in each place.
TEST(Catalogue, PacksTokensAsTheFilterDoes) {
    const unsigned char others[] = {0, ' ', '0', '9', 'A', 'Z', 'a', 200, 255};
    for (int c = 0; c < 256; ++c) {
        for (unsigned char x : others) {
            for (unsigned char y : others) {
                const auto b = static_cast<unsigned char>(c);
                EXPECT_EQ(packToken(b, x, y), packTokenCharacters(b, x, y));
                EXPECT_EQ(packToken(x, b, y), packTokenCharacters(x, b, y));
                EXPECT_EQ(packToken(x, y, b), packTokenCharacters(x, y, b));
            }
        }
    }
}

std::string streamOf(std::string_view notation) {
    std::string stream;
    EncodeError error;
    EXPECT_TRUE(encode(notation, stream, &error)) << notation << ": " << error.message;
    return stream;
}

// With unknown commands marked in the text, a command the catalogue calls
// silent leaves no mark and one it does not know is marked.
TEST(Catalogue, SilentCommandsLeaveNoMarkAndOthersAreMarked) {
    test::TempDir dir;
    test::RunOptions marks;
    marks.extraOption = "/PC";
    for (const CommandSpec& spec : catalogue()) {
        if (spec.behaviour != Behaviour::silent) continue;
        const test::RunResult r = test::runText(dir, std::string("a ") + streamOf(std::string("{") + spec.name + "|x}") + "b", marks);
        EXPECT_EQ(r.status, 0) << spec.name;
        EXPECT_EQ(r.document.find('<'), std::string::npos) << spec.name << " was marked";
    }
    // The page number mark is known inside page text only.
    const test::RunResult r = test::runText(dir, "a " + streamOf("{PPN}") + "b", marks);
    EXPECT_NE(r.document.find("<PPN>"), std::string::npos);
}

// Every example converts with status 0 and passes the checker.
TEST(Catalogue, ExamplesConvertCleanlyAndPassTheChecker) {
    test::TempDir dir;
    for (const CommandSpec& spec : catalogue()) {
        const std::string stream = streamOf(spec.example);
        const CheckResult checked = check(stream);
        EXPECT_EQ(checked.errors + checked.warnings, 0u)
            << spec.example << ": " << (checked.findings.empty() ? "" : checked.findings[0].message);
        const test::RunResult r = test::runText(dir, stream);
        EXPECT_EQ(r.status, 0) << spec.example;
    }
}

}  // namespace
}  // namespace mrxt::notation
