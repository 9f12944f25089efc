// The notation: what streams decode to, what notations encode to, the errors
// of a notation that spells no stream, and decoding then encoding giving back
// every stream of the corpora byte for byte.
#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "../bench/streams.h"
#include "../fuzz/sample_streams.h"
#include "mrxt/notation.h"
#include "support/test_files.h"

namespace mrxt::notation {
namespace {

using namespace std::string_literals;

// Tests decode and encode, first on tables of small streams and then as a pair that must lose
// nothing. One table is read in both directions, one holds notations that are only encoded, and
// one holds notations that must be refused with a line, a column and a reason. The source map that
// encode fills is tested by hand-counted offsets and by the line ends that join words. Corpus
// files, generated streams and random bytes then go through decode and encode and must come back
// unchanged.
struct DecodeCase {
    const char* what;
    std::string stream;
    std::string notation;
};

class Decoding : public ::testing::TestWithParam<DecodeCase> {};

// Each row is tested both ways, so its notation must be exactly the spelling decode writes. Other
// spellings that encode accepts belong in the Encoding table.
TEST_P(Decoding, GivesTheNotationAndEncodesBack) {
    const DecodeCase& c = GetParam();
    EXPECT_EQ(decode(c.stream), c.notation);
    std::string back;
    EncodeError error;
    ASSERT_TRUE(encode(c.notation, back, &error)) << error.message;
    EXPECT_EQ(back, c.stream);
}

// A bar opens a field that a US ends, and a colon opens a last part that the RS ends, so XYZa US b
// RS is {XYZ|a:b}. A missing closing brace stands for a command the stream cuts off. The literals
// are split after an escape where the next character is a hex digit, which the escape would
// otherwise take in.
INSTANTIATE_TEST_SUITE_P(
    Streams, Decoding,
    ::testing::Values(
        DecodeCase{"fields each ended by US", "\x1b\x1dRSM0\x1f" "0\x1f" "10\x1f" "70\x1f\x1e", "{RSM|0|0|10|70}\n"},
        DecodeCase{"no fields", "a\x1b\x1dHNL\x1e" "b", "a{HNL}\nb"},
        DecodeCase{"a last part the RS ends", "\x1b\x1dWWW\x82\x1e", "{WWW:\\x82}"},
        DecodeCase{"fields and a last part", "\x1b\x1dXYZa\x1f" "b\x1e", "{XYZ|a:b}"},
        DecodeCase{"an empty field", "\x1b\x1dPCDA\x1f\x1f" "C\x1f\x1e", "{PCD|A||C}\n"},
        DecodeCase{"marks in text and in fields",
                   "{a|b:c}\\\x1b\x1dITR{|:}\\\x1f\x1e", "\\{a|b:c\\}\\\\{ITR|\\{\\|\\:\\}\\\\}"},
        DecodeCase{"control bytes and bytes above 127", "\t\n\r\x01\x7f\xff", "\\t\\n\\r\\x01\\x7F\\xFF"},
        DecodeCase{"a nested command", "\x1b\x1d" "ABCf\x1f\x1b\x1dHSP\x1eg\x1e" "z", "{ABC|f:{HSP}g}z"},
        DecodeCase{"a command cut off in a field", "\x1b\x1dRSM0\x1f" "1", "{RSM|0:1"},
        DecodeCase{"a command cut off after a US", "\x1b\x1dRSM0\x1f", "{RSM|0"},
        DecodeCase{"a command cut off after its name", "x\x1b\x1dRSM", "x{RSM"},
        DecodeCase{"cut off in its name", "x\x1b\x1dRS", "x\\x1B\\x1DRS"},
        DecodeCase{"an ESC without GS", "\x1b" "A\x1b\x1b\x1dHNL\x1e", "\\x1BA\\x1B{HNL}\n"},
        DecodeCase{"US and RS outside commands", "\x1f\x1e", "\\x1F\\x1E"},
        DecodeCase{"a name of odd characters", "\x1b\x1d" "a\x1e|\x1e", "{a\\x1E\\x7C}"},
        DecodeCase{"a name with a space", "\x1b\x1d" "A B\x1e", "{A\\x20B}"},
        DecodeCase{"the empty stream", "", ""}));

// Tested in the encoding direction alone, so a row may use a spelling decode would not give back,
// such as \x1b in lower case.
struct EncodeCase {
    const char* what;
    std::string notation;
    std::string stream;
};

class Encoding : public ::testing::TestWithParam<EncodeCase> {};

TEST_P(Encoding, GivesTheStream) {
    const EncodeCase& c = GetParam();
    std::string out;
    EncodeError error;
    ASSERT_TRUE(encode(c.notation, out, &error)) << error.message;
    EXPECT_EQ(out, c.stream);
}

// In {AAA|x{BBB|y both fields are still open at the end. Each gets its US, hence the two at the
// end of the stream, but neither command gets an RS. An empty last part adds no bytes, so {HNL:}
// equals {HNL}.
INSTANTIATE_TEST_SUITE_P(
    Notations, Encoding,
    ::testing::Values(
        EncodeCase{"line ends are layout", "{HNL}\r\nline\n{RSM|0|\n0}", "\x1b\x1dHNL\x1eline\x1b\x1dRSM0\x1f" "0\x1f\x1e"},
        EncodeCase{"a space before the line end stays", "of the \nitems", "of the items"},
        EncodeCase{"bars and colons in text", "a|b:c", "a|b:c"},
        EncodeCase{"escapes in either case", "\\x1b\\x1D\\n", "\x1b\x1d\n"},
        EncodeCase{"an escaped name character", "{H\\x4EL}", "\x1b\x1dHNL\x1e"},
        EncodeCase{"a last part after a field", "{X\\|Z|a:b}", "\x1b\x1dX|Za\x1f" "b\x1e"},
        EncodeCase{"an empty last part", "{HNL:}", "\x1b\x1dHNL\x1e"},
        EncodeCase{"open fields at the end are ended",
                   "{AAA|x{BBB|y", "\x1b\x1d" "AAAx\x1b\x1d" "BBBy\x1f\x1f"},
        EncodeCase{"bytes above 127 and tabs pass as they stand", "caf\xc3\xa9\t", "caf\xc3\xa9\t"}));

struct ErrorCase {
    const char* what;
    std::string notation;
    // Line and column count from 1 and name the character where the notation goes wrong. In x{HN}
    // that is column 5, the brace standing where the third name character should be; for a name
    // cut off by the end it is the opening brace.
    size_t line;
    size_t column;
    const char* says;
};

class EncodingErrors : public ::testing::TestWithParam<ErrorCase> {};

TEST_P(EncodingErrors, NameTheLineAndColumn) {
    const ErrorCase& c = GetParam();
    std::string out;
    EncodeError error;
    // Stops here if the notation is accepted, since the place and message describe a failure.
    ASSERT_FALSE(encode(c.notation, out, &error));
    EXPECT_EQ(error.place.line, c.line);
    EXPECT_EQ(error.place.column, c.column);
    EXPECT_NE(error.message.find(c.says), std::string::npos) << error.message;
}

INSTANTIATE_TEST_SUITE_P(
    Notations, EncodingErrors,
    ::testing::Values(
        ErrorCase{"a closing brace in text", "ab\ncd}", 2, 3, "outside a command"},
        ErrorCase{"a short name", "x{HN}", 1, 5, "three characters"},
        ErrorCase{"a name cut off by the end", "\n{HN", 2, 1, "cut off"},
        ErrorCase{"a long name", "{HNLX}", 1, 5, "after a command's name"},
        ErrorCase{"a line end inside a name", "{H\nNL}", 1, 3, "three characters"},
        ErrorCase{"an unknown escape", "a\\q", 1, 2, "unknown escape \\q"},
        ErrorCase{"a short hex escape", "\\x4", 1, 1, "two hexadecimal digits"},
        ErrorCase{"a backslash at the end", "ab\\", 1, 3, "backslash at the end"},
        ErrorCase{"a field after the last part", "{XYZ:a|b}", 1, 7, "last"},
        ErrorCase{"a second last part", "{XYZ:a:b}", 1, 7, "last"}));

TEST(Decoding, WritesOnlyPrintableCharactersAndLineEnds) {
    std::string all;
    for (int c = 0; c < 256; ++c) all += static_cast<char>(c);
    // The right side is built before the append, so the 256 values appear once at the start and
    // once straight after a command. In the first copy ESC is followed by 0x1C, so it opens no
    // command.
    all += "\x1b\x1dHNL\x1e" + all;
    for (char c : decode(all)) {
        // Where char is signed, bytes above 127 are negative and fail the lower bound; where it is
        // unsigned they fail the upper one. The casts print the value as 0 to 255.
        EXPECT_TRUE(c == '\n' || (c >= 32 && c < 127)) << static_cast<int>(static_cast<unsigned char>(c));
    }
}

TEST(SourceMap, PlacesEveryByteWhereItsNotationStands) {
    const std::string notation = "ab\n{RSM|1|2}\n\\x41";
    std::string out;
    SourceMap map;
    ASSERT_TRUE(encode(notation, out, nullptr, &map));
    // The offsets below are counted in exactly these bytes, so a different stream would make them
    // meaningless.
    ASSERT_EQ(out, "ab\x1b\x1dRSM1\x1f" "2\x1f\x1e" "A");
    struct Expect {
        size_t offset, line, column;
    };
    // Offsets 2 and 4 both give the opening brace, since ESC, GS and the name share one place. The
    // US at 8 belongs to the bar that ends its field, column 7, and the RS at 11 to the closing
    // brace. The escape \x41 gives one byte, placed at its backslash.
    for (const Expect e : {Expect{0, 1, 1}, {1, 1, 2}, {2, 2, 1}, {4, 2, 1}, {7, 2, 6}, {8, 2, 7}, {9, 2, 8},
                           {11, 2, 9}, {12, 3, 1}}) {
        const Place p = map.placeOf(e.offset);
        EXPECT_EQ(p.line, e.line) << e.offset;
        EXPECT_EQ(p.column, e.column) << e.offset;
    }
}

TEST(SourceMap, FindsLineEndsThatJoinWords) {
    std::string out;
    SourceMap map;
    ASSERT_TRUE(encode("of the\nitems, {BBT}x{EBT}\nnext \nword\n{HNL}\nand\n\nmore", out, nullptr, &map));
    // "the|items" and "and|more" are joined; the others have a space, or a
    // command, on one side.
    ASSERT_EQ(map.joins.size(), 2u);
    EXPECT_EQ(map.placeOfNotation(map.joins[0]).line, 1u);
    EXPECT_EQ(map.placeOfNotation(map.joins[1]).line, 6u);
}

// Every stream of the corpora comes back byte for byte.
std::vector<std::pair<std::string, std::string>> corpus() {
    namespace fs = std::filesystem;
    std::vector<std::pair<std::string, std::string>> streams;
    const fs::path top = MRXT_SOURCE_DIR;
    for (const char* dir : {"fuzz/corpus", "fuzz/regressions", "tests/golden", "examples"}) {
        // directory_iterator would throw on a directory that does not exist, so such a one is
        // passed over. The lower bound on the number of streams in the test below catches a corpus
        // that has gone missing this way.
        if (!fs::is_directory(top / dir)) continue;
        for (const auto& entry : fs::directory_iterator(top / dir)) {
            if (entry.is_regular_file()) streams.emplace_back(entry.path().string(), test::readFile(entry.path()));
        }
    }
    for (const auto& kind : bench::kStreamKinds) {
        streams.emplace_back(kind.name, bench::makeStream(kind.kind, 64 * 1024));
    }
    for (const auto& sample : test::sampleStreams()) streams.emplace_back(sample.name, sample.bytes);
    return streams;
}

TEST(RoundTrip, GivesBackEveryStreamOfTheCorpora) {
    const auto streams = corpus();
    ASSERT_GT(streams.size(), 60u);
    for (const auto& [name, stream] : streams) {
        std::string back;
        EncodeError error;
        const std::string notation = decode(stream);
        ASSERT_TRUE(encode(notation, back, &error)) << name << ": " << error.message;
        // Compares inside EXPECT_TRUE so that a failure prints the name and not two whole streams.
        EXPECT_TRUE(back == stream) << name;
    }
}

// Random streams built mostly of the bytes that make commands.
TEST(RoundTrip, GivesBackRandomStreams) {
    std::mt19937 random(20270104);
    // A plain array and not a string literal, so the zero byte is an ordinary element, and sizeof
    // gives the number of elements.
    const char pieces[] = {'\x1b', '\x1d', '\x1e', '\x1f', '{', '}', '|', ':', '\\', '\n', '\r', 'A', 'x', ' ',
                           '\x00', '\xff', '\x82', 'H', 'N', 'L'};
    for (int round = 0; round < 3000; ++round) {
        std::string stream;
        const size_t length = random() % 64;
        for (size_t i = 0; i < length; ++i) {
            // Drawn singly, ESC followed by GS would come up about once in 400 pairs. Adding both
            // in a quarter of the steps makes commands, nested ones included, common.
            if (random() % 4 == 0) {
                stream += "\x1b\x1d";
            } else {
                stream += pieces[random() % sizeof pieces];
            }
        }
        std::string back;
        EncodeError error;
        ASSERT_TRUE(encode(decode(stream), back, &error)) << error.message;
        ASSERT_EQ(back, stream) << decode(stream);
    }
}

}  // namespace
}  // namespace mrxt::notation
