// Text under an attribute taken by a whole run: the pairs, the spaces dropped
// at the margin and the wraps must come out as writing the characters one at
// a time gives them, wherever the margin, the output halves or a progress
// step fall in the text.
#include <gtest/gtest.h>

#include <string>

#include "entry/driver.h"
#include "format/header_block.h"
#include "output/output_stream.h"
#include "output/word_wrap.h"
#include "support/command_context.h"
#include "support/run_helpers.h"
#include "support/stream_writer.h"
#include "support/token_spelling.h"
#include "tokens/attributes.h"

namespace mrxt::test {
namespace {

constexpr uint16_t kSetAttribute = tokenCode("BBT");  // turns on the flag 0x02: attribute byte 0xD2
constexpr uint8_t kAttributeAfterSet = 0xD2;

// The body that the characters of `text` give when they are written one at a
// time under the attribute, from the start of a body on: each character
// encoded, given its column and followed by its marked attribute byte, a
// space at or beyond the margin dropped.
std::string oneByOne(const std::string& text) {
    CommandContext ctx("");
    uint8_t header[kHeaderBlockSize] = {};
    ctx.state().headerBlock = header;
    initHeaderBlock(ctx.rc(), ctx.buffer());
    ctx.state().attributeByte = kAttributeAfterSet;
    for (char ch : text) {
        auto c = static_cast<uint8_t>(ch);
        const bool paired = c != ' ';
        if (paired) c = encodeAttributed(ctx.state().attributeByte, c);
        if (c == ' ' && ctx.state().column >= ctx.state().rightMargin) {
            noteDroppedSpace(ctx.rc());
            continue;
        }
        if (c == ' ') {
            reserveSpaceColumn(ctx.rc());
        } else {
            reserveColumns(ctx.rc(), 1);
        }
        writeText(ctx.rc(), &c, 1);
        if (paired) {
            writeText(ctx.rc(), &ctx.state().attributeByte, 1);
            markAttributePair(ctx.rc());
        }
    }
    const std::string d = ctx.document();
    return d.size() > kHeaderBlockSize ? d.substr(kHeaderBlockSize) : std::string();
}

// The body of a whole run of the text behind the setting command, without
// its end mark. The text ends in a character, so the closing keeps every
// byte of it.
std::string wholeRun(const std::string& text) {
    StreamWriter s;
    s.cmd(kSetAttribute).text(text);
    TempDir dir;
    RunResult r = runText(dir, s.str());
    EXPECT_EQ(r.status, 0);
    std::string body = bodyOf(r.document);
    EXPECT_FALSE(body.empty());
    if (!body.empty() && body.back() == '\x0e') body.pop_back();
    return body;
}

std::string rep(char c, int n) { return std::string(static_cast<size_t>(n), c); }

// Letters, digits and signs: characters on both sides of 64, so the attribute
// byte's class bit changes within the words.
std::string mixed(int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s.push_back("Ab3;xY9(qR.z"[i % 12]);
    return s;
}

TEST(AttributedRun, LaysTextOutAsCharacterByCharacter) {
    const std::string tails[] = {
        " abc efg hij",
        "  a1c  e;g",
        " a b c d e f g h",
        " " + mixed(40),
        " 12 words, 3 lines: and (more) words to fill another line or two of it",
    };
    for (int lead = 58; lead <= 76; ++lead) {
        for (const std::string& tail : tails) {
            const std::string text = rep('p', lead) + tail + " " + mixed(50) + " and the end";
            SCOPED_TRACE(text);
            EXPECT_EQ(wholeRun(text), oneByOne(text));
        }
    }
}

TEST(AttributedRun, AcrossTheOutputHalvesAndProgressSteps) {
    // Some 30,000 body bytes: several switches of the output halves, and a
    // progress step every 2 % of the input, fall inside the runs.
    std::string text;
    for (int i = 0; i < 2500; ++i) {
        text += mixed(1 + (i * 5) % 9);
        text += i % 7 == 0 ? "  " : " ";
    }
    text += "end";
    const std::string expected = oneByOne(text);
    ASSERT_GT(expected.size(), 24000u);
    EXPECT_EQ(wholeRun(text), expected);
}

TEST(AttributedRun, ShortRunsBetweenCommands) {
    // Runs of 1 to 33 characters, each ended by a command, with a space at
    // each place in turn or none: the stretches of sixteen and their groups
    // of eight filled partly, wholly or not at all, wherever the column lies.
    StreamWriter s;
    s.cmd(kSetAttribute);
    for (int n = 1; n <= 33; ++n) {
        for (int space = -1; space < n; ++space) {
            std::string run = mixed(n);
            if (space >= 0) run[static_cast<size_t>(space)] = ' ';
            s.text(run).cmd(kSetAttribute);
        }
    }
    s.text("end");
    EXPECT_TRUE(sameBothWays(s.str()));
}

}  // namespace
}  // namespace mrxt::test
