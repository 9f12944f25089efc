// Whole runs with commands in the text: what the dispatcher's rows, the
// attribute commands and literal characters leave in the document, and the
// reports of unknown commands in the text and in the exception list.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "entry/driver.h"
#include "support/run_helpers.h"
#include "support/stream_writer.h"
#include "tokens/run_context.h"

namespace mrxt::test {
namespace {

// The body as the document holds it: the two opening bytes, the text, the
// end-of-text byte.
std::string body(const std::string& text) { return "\x0c\x0d" + text + "\x0e"; }

std::string titleBlock(const std::string& documentPath) {
    return std::string("MERIDIAN TEXT Exception List \0\r\nFor file ==> \0", 46) + documentPath + "\r\n\r\n";
}

std::string chars(Token token) { return std::string(token.characters.data(), 3); }

RunOptions option(const std::string& extra) {
    RunOptions o;
    o.extraOption = extra;
    return o;
}

StreamWriter& literal(StreamWriter& s, uint8_t b) { return s.open("WWW").byte(b).rs(); }

// An unknown command whose field holds a nested command.
StreamWriter& unknownWithNested(StreamWriter& s, Token token) {
    return s.open(token).text("f").us().cmd("HSP").text("g").rs();
}

struct TextCase {
    const char* name;
    std::string stream;
    int16_t status;
    std::string body;
};

void PrintTo(const TextCase& c, std::ostream* os) { *os << c.name; }

class CommandsInText : public ::testing::TestWithParam<TextCase> {};

TEST_P(CommandsInText, GiveTheBody) {
    const TextCase& c = GetParam();
    TempDir dir;
    RunResult r = runText(dir, c.stream);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(bodyOf(r.document), body(c.body));
    // The byte-by-byte way gives the same: the shortcuts could hide its fault.
    EXPECT_TRUE(sameBothWays(c.stream));
}

std::vector<TextCase> textCases() {
    std::vector<TextCase> cases;
    auto add = [&](const char* name, StreamWriter& s, int16_t status, std::string expected) {
        cases.push_back({name, s.str(), status, std::move(expected)});
    };
    {
        StreamWriter s;
        s.text("a").cmd("HSP").text("b").cmd("SHC", {"x", "y"}).text("c").cmd("PHS", {"1"}).text("d");
        add("SpaceAndHyphenRows", s, 0, "a b-c d");
    }
    {
        StreamWriter s;
        s.text("a");
        unknownWithNested(s, "ABC").text("b");
        add("UnknownLeavesNoTrace", s, 0, "ab");
    }
    {
        // The silent command ends at the nested RS: the rest of its field is
        // text, and its own RS a dropped control byte.
        StreamWriter s;
        s.text("a");
        unknownWithNested(s, "HFX").text("b");
        add("SilentEndsAtTheNestedRs", s, 12, "agb");
    }
    {
        StreamWriter s;
        s.text("ab").open("RSP").text("12");
        add("NumberCommandCutOffByTheEnd", s, 0, "ab");
    }
    {
        StreamWriter s;
        s.text("a").cmd("ECT", {"z"}).text("b").open("HEX").text("1F").rs().text("c");
        add("IgnoredCommands", s, 0, "abc");
    }
    {
        StreamWriter s;
        s.text("a");
        literal(s, 9);
        literal(s, 200).text("b");
        add("LiteralBytesTheTextWouldDrop", s, 0, "a\x09\xC8" "b");
    }
    {
        StreamWriter s;
        s.cmd("BBT").text("aB1 c").cmd("EBT");
        add("AttributedText", s, 0, "\xE1\xD2\xC2\xD2\xF1\xC2 \xE3\xD2");
    }
    {
        // The two encodings meet between ? and @: below 64 a character gets
        // 0xC0 and clears bit 4 of the attribute byte, from 64 on it gets 0x80
        // and sets it. The first and last characters of the text as well.
        StreamWriter s;
        s.cmd("BBT").text(">?@A!~").cmd("EBT");
        add("AttributedAroundSixtyFour", s, 0, "\xFE\xC2\xFF\xC2\xC0\xD2\xC1\xD2\xE1\xC2\xFE\xD2");
    }
    {
        StreamWriter s;
        s.cmd("BBT").text("x").cmd("BUL").text("x").cmd("EBT").text("x").cmd("EUL").text("x");
        add("FlagsOnAndOff", s, 0, "\xF8\xD2\xF8\xD3\xF8\xD1x");
    }
    {
        StreamWriter s;
        s.cmd("SBS").text("x").cmd("EPS").text("x").cmd("ITF").text("x");
        add("PairAndItsSingleFlags", s, 0, "\xF8\xDC\xF8\xD4x");
    }
    {
        // After a character below 64 bit 4 is clear; the clearing command sets
        // it, and only the literal character shows the byte as it stands.
        StreamWriter s;
        s.cmd("BUL").text("1").cmd("EBT");
        literal(s, 'x').cmd("EUL");
        add("ClearingAnOffFlag", s, 0, "\xF1\xC1\xF8\xD1");
    }
    {
        StreamWriter s;
        s.cmd("BBT").text("1");
        literal(s, 'x');
        literal(s, ' ').text("x").cmd("EBT");
        add("LiteralsUnderAnAttribute", s, 0, "\xF1\xC2\xF8\xC2 \xF8\xD2");
    }
    {
        // The rows' own characters are written plain; the attribute lasts
        // across a line end.
        StreamWriter s;
        s.cmd("BBT").text("a").cmd("HSP").text("b").cmd("SHC").text("c").cmd("HNL").text("d").cmd("EBT");
        add("RowCharactersStayPlain", s, 0, "\xE1\xD2 \xE2\xD2-\xE3\xD2\x0d\xE4\xD2");
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Runs, CommandsInText, ::testing::ValuesIn(textCases()),
                         [](const auto& p) { return std::string(p.param.name); });

// A cancellation takes effect once the command being read is finished: the
// document is then exactly that of the input up to the end of that command.
// The tab in front raises a warning; the cancelled run is kept for a look.
TEST(CancelledCommands, LeaveExactlyTheBytesReadSoFar) {
    StreamWriter s;
    s.text("\t");
    while (s.size() < 5000) s.text("abc").cmd("NBR");  // nine bytes, each counted once
    const std::string input = s.str().substr(0, 5000);
    // 50 % is reached when 2,400 units are counted: at the GS of the command
    // whose ESC is byte 2,398; its token and RS are still read.
    const size_t readUpTo = 2404;
    ASSERT_EQ(input[2398], '\x1b');
    ASSERT_EQ(input[readUpTo - 1], '\x1e');

    TempDir cancelledDir, prefixDir;
    RunOptions cancel;
    cancel.cancelAtPercent = 50;
    cancel.settings.keepCancelledDocument = true;
    RunResult cancelled = runText(cancelledDir, input, cancel);
    RunResult prefix = runText(prefixDir, input.substr(0, readUpTo));
    EXPECT_EQ(cancelled.status, 13);
    EXPECT_EQ(prefix.status, 12);
    ASSERT_TRUE(cancelled.documentExists);
    EXPECT_EQ(cancelled.document, prefix.document);
    EXPECT_FALSE(cancelled.intermediateExists);
}

TEST(MalformedCommands, EndTheRunWith5AndKeepTheInput) {
    struct Case {
        const char* name;
        std::string stream;
    };
    const Case cases[] = {
        {"NoGs", std::string("ab\x1b") + "x" + chars("HSP") + "\x1e" + "cd"},
        {"EscAtTheEnd", "ab\x1b"},
        {"TokenCutOff", "ab\x1b\x1dHS"},
        {"NoRsBeforeTheEnd", StreamWriter().text("ab").open("HSP").text("x").str()},
    };
    for (const Case& c : cases) {
        TempDir dir;
        RunResult r = runText(dir, c.stream);
        EXPECT_EQ(r.status, 5) << c.name;
        EXPECT_TRUE(r.intermediateExists) << c.name;
    }
}

// Reads a body of attributed characters (attribute byte 0xD2), spaces and line
// ends back into its text, a line end read as a space; "" with a failure when
// a character stands without its attribute byte or an attribute byte alone.
std::string decodePairs(const std::string& b, int* lineEnds, std::string* failure) {
    std::string decoded;
    *lineEnds = 0;
    for (size_t i = 2; i + 1 < b.size(); ++i) {
        auto c = static_cast<uint8_t>(b[i]);
        if (c == ' ' || c == 13) {
            decoded.push_back(' ');
            *lineEnds += c == 13;
        } else if (c >= 0xE0 && i + 2 < b.size() && static_cast<uint8_t>(b[i + 1]) == 0xD2) {
            decoded.push_back(static_cast<char>(c & 0x7F));
            ++i;
        } else {
            *failure = "byte " + std::to_string(c) + " at " + std::to_string(i) + " is not part of a pair";
            return "";
        }
    }
    return decoded;
}

// Line ends take the place of spaces; words are compared whole.
std::string squeeze(const std::string& t) {
    std::string out;
    for (char ch : t) {
        if (ch != ' ' || (!out.empty() && out.back() != ' ')) out.push_back(ch);
    }
    while (!out.empty() && out.back() == ' ') out.pop_back();
    return out;
}

// Attributed characters are pairs; a wrap must move them whole, whether the
// text path or the literal-character command wrote them.
TEST(AttributedWrap, KeepsEveryPairWhole) {
    StreamWriter s;
    s.cmd("BBT");
    std::string words;
    for (int i = 0; i < 40; ++i) {
        std::string word = std::string(static_cast<size_t>(3 + i % 7), static_cast<char>('a' + i % 26));
        s.text(word);
        if (i % 5 == 0) literal(s, 'q');
        words += word + (i % 5 == 0 ? "q" : "") + " ";
        s.text(" ");
    }
    s.cmd("EBT");
    TempDir dir;
    RunResult r = runText(dir, s.str());
    ASSERT_EQ(r.status, 0);
    int lineEnds = 0;
    std::string failure;
    std::string decoded = decodePairs(bodyOf(r.document), &lineEnds, &failure);
    EXPECT_EQ(failure, "");
    EXPECT_GE(lineEnds, 2);
    EXPECT_EQ(squeeze(decoded), squeeze(words));
}

// A word too long for the look-back is cut inside; the cut falls on either
// byte of a pair depending on where the word starts.
TEST(AttributedWrap, CutsLongLiteralWordsBetweenPairs) {
    for (int lead = 1; lead <= 4; ++lead) {
        StreamWriter s;
        s.cmd("BBT").text(std::string(static_cast<size_t>(lead), 'a')).text(" ");
        for (int i = 0; i < 90; ++i) literal(s, static_cast<uint8_t>('b' + i % 20));
        s.cmd("EBT");
        TempDir dir;
        RunResult r = runText(dir, s.str());
        ASSERT_EQ(r.status, 0) << lead;
        int lineEnds = 0;
        std::string failure;
        std::string decoded = decodePairs(bodyOf(r.document), &lineEnds, &failure);
        EXPECT_EQ(failure, "") << lead;
        EXPECT_GE(lineEnds, 1) << lead;
        std::string letters;
        for (int i = 0; i < 90; ++i) letters.push_back(static_cast<char>('b' + i % 20));
        std::string joined;
        for (char ch : squeeze(decoded).substr(static_cast<size_t>(lead) + 1)) {
            if (ch != ' ') joined.push_back(ch);
        }
        EXPECT_EQ(joined, letters) << lead;
    }
}

TEST(TextMarks, StandInTheBodyButOutsideItsLength) {
    StreamWriter s;
    s.text("ab");
    unknownWithNested(s, "ABC").text("cd").cmd("OS4", {"1"}).text("e");
    TempDir dir;
    RunResult r = runText(dir, s.str(), option("/PC"));
    ASSERT_EQ(r.status, 0);
    const std::string text = "ab<ABC> cd<" + chars("OS4") + "> e";
    EXPECT_EQ(headerWord(r.document, 8), 2 + 5 + 1);
    EXPECT_EQ(r.document.size(), 1024u + 512u + 12u);
    EXPECT_EQ(r.document.substr(1024, 2 + text.size() + 1), body(text));
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"out.doc"}));
}

TEST(TextMarks, TakeNoColumns) {
    // 71 columns of text with a mark among them: the line is full, not over.
    StreamWriter s;
    s.text(std::string(60, 'x')).cmd("ABC").text(std::string(11, 'y'));
    TempDir dir;
    RunResult r = runText(dir, s.str(), option("/PC"));
    ASSERT_EQ(r.status, 0);
    EXPECT_EQ(r.document.substr(1024, 2 + 77 + 1), body(std::string(60, 'x') + "<ABC> " + std::string(11, 'y')));
    EXPECT_EQ(headerWord(r.document, 6), 1);
}

StreamWriter twoUnknown() {
    StreamWriter s;
    s.text("a");
    unknownWithNested(s, "ABC").text("b").cmd("OS4", {"1", "2"}).text("c").cmd("HFD").text("d");
    return s;
}

TEST(ExceptionListRuns, EachRunAppendsItsTitleAndEntries) {
    TempDir dir;
    const std::string list = dir.file("report.lst");
    const std::string entries = titleBlock(dir.file("out.doc")) + "<ABC>\r\n<" + chars("OS4") + ">\r\n";
    RunResult first = runText(dir, twoUnknown().str(), option("/PE=" + list));
    ASSERT_EQ(first.status, 0);
    EXPECT_EQ(bodyOf(first.document), body("abcd"));
    EXPECT_EQ(readFile(list), entries);
    EXPECT_EQ(first.report.filesOpened, first.report.filesClosed);

    RunResult second = runText(dir, twoUnknown().str(), option("/PE=" + list));
    ASSERT_EQ(second.status, 0);
    EXPECT_EQ(readFile(list), entries + entries);
}

TEST(ExceptionListRuns, WithoutUnknownTokensAppendNothing) {
    TempDir dir;
    const std::string list = dir.file("report.lst");
    RunResult fresh = runText(dir, "plain text", option("/PE=" + list));
    EXPECT_EQ(fresh.status, 0);
    ASSERT_TRUE(exists(list));
    EXPECT_EQ(readFile(list), "");

    writeFile(list, "kept");
    RunResult again = runText(dir, StreamWriter().text("x").cmd("HFD").str(), option("/PE=" + list));
    EXPECT_EQ(again.status, 0);
    EXPECT_EQ(readFile(list), "kept");
}

// A list that cannot be opened lets the run go on until a token has to be
// listed; that token ends the run with 7 and the input is kept.
TEST(ExceptionListRuns, ThatCannotBeOpenedFailAtTheFirstListedToken) {
    struct Case {
        const char* name;
        std::string list;  // relative to the run's directory, or a refused path
    };
    const Case cases[] = {
        {"MissingDirectory", "missing/report.lst"},
        {"NamesTheIntermediateFile", "in.tmp"},
        {"PathTooLong", std::string(5000, 'p')},
    };
    for (const Case& c : cases) {
        TempDir dir;
        const std::string list = dir.file(c.list);
        RunResult plain = runText(dir, StreamWriter().text("ab").cmd("HFD").text("c").str(),
                                  option("/PE=" + list));
        EXPECT_EQ(plain.status, 0) << c.name;
        EXPECT_EQ(bodyOf(plain.document), body("abc")) << c.name;

        const std::string input = twoUnknown().str();
        RunResult listed = runText(dir, input, option("/PE=" + list));
        EXPECT_EQ(listed.status, 7) << c.name;
        EXPECT_TRUE(listed.intermediateExists) << c.name;
        EXPECT_EQ(readFile(dir.file("in.tmp")), input) << c.name;
        EXPECT_EQ(listed.report.filesOpened, listed.report.filesClosed) << c.name;
        EXPECT_EQ(listed.report.heapBlocksLive, 0u) << c.name;
    }
}

// Both options in one run: the marks win, and no list is opened or created.
TEST(ExceptionListRuns, MarksInTheTextWinOverAListPath) {
    for (bool marksFirst : {true, false}) {
        TempDir dir;
        const std::string list = dir.file("report.lst");
        writeFile(dir.file("in.tmp"), twoUnknown().str());
        std::string documentPath = dir.file("out.doc");
        std::string inputOption = "/T=" + dir.file("in.tmp");
        std::string marks = "/PC";
        std::string listOption = "/PE=" + list;
        std::string program = "mrxt";
        char* vector[] = {program.data(), documentPath.data(), inputOption.data(),
                          marksFirst ? marks.data() : listOption.data(),
                          marksFirst ? listOption.data() : marks.data()};
        auto rc = std::make_unique<RunContext>();
        EXPECT_EQ(runConversion(*rc, 5, vector), 0);
        EXPECT_FALSE(exists(list));
        std::string document = readFile(documentPath);
        EXPECT_NE(document.find("<ABC> "), std::string::npos);
    }
}

}  // namespace
}  // namespace mrxt::test
