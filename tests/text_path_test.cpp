// Whole runs of plain text meeting the right margin: the spaces dropped there,
// the words that wrap, and text that crosses the margin in long stretches.
#include <gtest/gtest.h>

#include <string>

#include "support/run_helpers.h"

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

}  // namespace

}  // namespace mrxt::test
