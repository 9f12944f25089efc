// Whole conversions of laid-out documents: alignment, tab tables, indented
// paragraphs, margins moved mid-document, page header and footer lines,
// printer lines, and one document that uses every command the table knows.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <string_view>

#include "support/run_helpers.h"
#include "support/stream_writer.h"
#include "support/token_spelling.h"
#include "tokens/token_table.h"

namespace mrxt::test {
namespace {

constexpr uint16_t kHard = tokenCode("HNL");  // line and paragraph end
constexpr uint16_t kSoft = tokenCode("SNL");  // line end that keeps the indent
constexpr uint16_t kTextEnd = 0x60C8;

std::string sp(int n) { return std::string(static_cast<size_t>(n), ' '); }
std::string opening() { return std::string("\x0c\x0d", 2); }
const std::string kEnd = "\x0e";

// A 32-byte tab map with the given bytes first and zero bytes after them.
StreamWriter& tabMap(StreamWriter& s, std::initializer_list<std::string_view> first) {
    s.open("NTB");
    for (auto f : first) s.text(f).us();
    for (size_t i = first.size(); i < 32; ++i) s.text("00").us();
    return s.rs();
}

std::string headerText(const std::string& document, int lengthOffset) {
    if (document.size() < 1024) return {};
    auto length = static_cast<uint8_t>(document[static_cast<size_t>(lengthOffset)]);
    return document.substr(static_cast<size_t>(lengthOffset) + 1, length);
}

TEST(LayoutRun, CentredAndRightAlignedTitles) {
    TempDir dir;
    StreamWriter s;
    // "Title" and the closing command's ESC count 6: 35 - 3 spaces.
    s.cmd("CTX", {"0"}).text("Title").cmd("ECT").cmd(kHard);
    // "Date" and the line end's ESC count 5: 70 - 5 spaces.
    s.cmd("AFR", {"0"}).text("Date").cmd(kHard);
    s.text("Body text");
    RunResult r = runText(dir, s.str());
    ASSERT_EQ(r.status, 0);
    std::string expected = opening() + sp(32) + "Title\r" + sp(65) + "Date\rBody text" + kEnd;
    EXPECT_EQ(bodyOf(r.document), expected);
    EXPECT_EQ(headerWord(r.document, 6), 3);
    EXPECT_EQ(headerWord(r.document, 8), expected.size());
}

TEST(LayoutRun, TabTableAgainstCustomStops) {
    TempDir dir;
    StreamWriter s;
    tabMap(s, {"00", "20", "08", "02"});  // stops at 10, 20 and 30
    s.text("a").cmd("TAB").text("b").cmd("TAB").text("c").cmd(kHard);
    // Two tabs in a row go on to the next stop; past the last stop a tab writes nothing.
    s.text("dd").cmd("TAB").text("e").cmd("DTB").cmd("OLM").text("f").cmd("TAB").text("g");
    RunResult r = runText(dir, s.str());
    ASSERT_EQ(r.status, 0);
    EXPECT_EQ(bodyOf(r.document), opening() + "a" + sp(9) + "b" + sp(9) + "c\rdd" + sp(8) + "e" + sp(19) + "fg" + kEnd);
    EXPECT_EQ(headerWord(r.document, 0x00E), 3);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(headerWord(r.document, 0x0AC + 2 * i), i < 3 ? 10 * (i + 1) : 0) << i;
        EXPECT_EQ(headerWord(r.document, 0x010 + 2 * i), i < 3 ? 15 : 0) << i;
    }
}

TEST(LayoutRun, IndentedParagraphWithSoftLineEnds) {
    TempDir dir;
    StreamWriter s;
    s.cmd("STM", {"0", "5"}).text("First").cmd(kSoft).text("second");
    s.cmd("ETM").cmd(kSoft).text("third").cmd(kHard).text("x").cmd(kSoft).text("y");
    RunResult r = runText(dir, s.str());
    ASSERT_EQ(r.status, 0);
    EXPECT_EQ(bodyOf(r.document), opening() + sp(5) + "First\r" + sp(5) + "second\rthird\rx\ry" + kEnd);
    EXPECT_EQ(headerWord(r.document, 6), 5);
}

// Nine-letter words: before the margins move the line takes seven of them
// and the eighth is wrapped after its first letter (at column 70); after
// them the right margin is 65 and the seventh word is wrapped after six
// letters. The new line starts at column 0 all the same: a setting counts
// from the next line start on.
TEST(LayoutRun, MarginsMovedMidDocument) {
    TempDir dir;
    std::string w(9, 'w');
    std::string eight = w;
    for (int i = 1; i < 8; ++i) eight += " " + w;
    StreamWriter s;
    s.text(eight).cmd(kHard).cmd("RSM", {"1", "2", "5", "60"}).text(eight);
    RunResult r = runText(dir, s.str());
    ASSERT_EQ(r.status, 0);
    std::string seven = w;
    for (int i = 1; i < 7; ++i) seven += " " + w;
    std::string six = w;
    for (int i = 1; i < 6; ++i) six += " " + w;
    EXPECT_EQ(bodyOf(r.document), opening() + seven + "\r" + w + "\r" + six + "\r" + w + " " + w + kEnd);
    EXPECT_EQ(headerWord(r.document, 0x00A), 5);
    EXPECT_EQ(headerWord(r.document, 0x00C), 65);
    EXPECT_EQ(headerWord(r.document, 6), 4);
}

TEST(LayoutRun, PageHeaderWithNumberMarkAndFooterWithTwoLines) {
    TempDir dir;
    StreamWriter s;
    s.cmd("HF2", {"a", "b", "c", "d", "3"}).text("Page #").cmd(kTextEnd);
    s.cmd("HF1", {"", "", "", "", "0"}).text("Title").cmd(kHard).text("Sub").cmd(kTextEnd);
    s.text("Body");
    RunResult r = runText(dir, s.str());
    ASSERT_EQ(r.status, 0);
    EXPECT_EQ(bodyOf(r.document), opening() + "Body" + kEnd);
    EXPECT_EQ(headerText(r.document, 0x148), "Page *1*");
    EXPECT_EQ(r.document.substr(0x149 + 8, 63), sp(63));
    EXPECT_EQ(headerText(r.document, 0x192), "");
    EXPECT_EQ(headerWord(r.document, 0x336), 3);
    EXPECT_EQ(headerText(r.document, 0x1E4), "Title");
    EXPECT_EQ(headerText(r.document, 0x22E), "Sub");
    EXPECT_EQ(headerWord(r.document, 0x338), 0);
}

// The input ends inside the header text: the command counts as malformed and
// the run ends on the spot.
TEST(LayoutRun, InputEndingInsidePageHeaderTextEndsTheRun) {
    TempDir dir;
    RunResult r = runText(dir, StreamWriter().text("x").cmd("HF2", {"", "", "", "", "1"}).text("Page").str());
    EXPECT_EQ(r.status, 5);
    EXPECT_TRUE(r.intermediateExists);
}

TEST(LayoutRun, ControlByteInPageFooterTextWarns) {
    TempDir dir;
    RunResult r = runText(dir, StreamWriter().cmd("HF1", {"", "", "", "", "1"}).text("a\tb").cmd(kTextEnd).str());
    EXPECT_EQ(r.status, 12);
    EXPECT_EQ(headerText(r.document, 0x1E4), "ab");
}

TEST(LayoutRun, PrinterLines) {
    TempDir dir;
    StreamWriter s;
    s.text("Text").cmd("PCD", {"LPT1", "66"}).text("More").cmd("INV").cmd(kHard).text("End");
    RunResult r = runText(dir, s.str());
    ASSERT_EQ(r.status, 0);
    EXPECT_EQ(bodyOf(r.document), opening() + "Text\r*PRINTER LPT1,66*\rMore\r*PRINTER*\rEnd" + kEnd);
    EXPECT_EQ(headerWord(r.document, 6), 5);
}

// Wraps after a reservation that ran far past the right margin: a long
// printer field, and text whose margins moved left under it. The default
// margins are 0 and 70, so a wrap at column c (no space in reach) carries the
// bytes taken back until one stands more than 20 columns left of the margin,
// or 78 bytes, and the column becomes the left margin plus the carried bytes
// less one.
struct WideCase {
    const char* name;
    std::string stream;
    std::string body;
    uint16_t lines;
};
void PrintTo(const WideCase& c, std::ostream* os) { *os << c.name; }

std::string rep(char c, int n) { return std::string(static_cast<size_t>(n), c); }

// A printer line (INV) with the given fields.
std::string printer(std::initializer_list<std::string_view> fields) { return StreamWriter().cmd("INV", fields).str(); }

// The pairs of n characters c under the attribute of ITO (0xD4).
std::string pairs(char c, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += {static_cast<char>(c | 0x80), '\xd4'};
    return out;
}

// Margins 15 and 87 (RSM, the right one kept at 78), shifted by 70 (SPO) to
// 85 and 148; a paragraph end (HNL) and ITO, then n attributed x (2n bytes on
// 39 columns at most, no wrap), then RSM without fields, which sets the
// margins to -1 and 62 (the fields left out count as -1, and the text keeps
// the width of 63) without a wrap, and a y that wraps the line.
std::string movedMargins(int n) {
    StreamWriter s;
    s.cmdSeparated("RSM", {"", "", "15", "87"}).cmdSeparated("SPO", {"70"}).cmd(kHard).cmd("ITO");
    s.text(rep('x', n)).cmd("RSM").text("y");
    return s.str();
}

class WideReservation : public ::testing::TestWithParam<WideCase> {};

TEST_P(WideReservation, WrapsFromTheColumnTheRulesGive) {
    const WideCase& c = GetParam();
    RunResult r;
    ASSERT_TRUE(sameBothWays(c.stream, &r));
    ASSERT_EQ(r.status, 0);
    EXPECT_EQ(bodyOf(r.document), c.body);
    EXPECT_EQ(headerWord(r.document, 6), c.lines);
    EXPECT_EQ(headerWord(r.document, 8), c.body.size());
}

// "*PRINTER " and 111 a end at column 120; the comma's reservation carries
// 72 a (the 72nd stood at column 49), the column becomes 71; the next field's
// reservation carries the comma and 22 a and sets the column to 22, without
// the field's length, so the closing asterisk stays on that line.
const std::string kPrinterHead = opening() + "*PRINTER " + rep('a', 39) + "\r" + rep('a', 50) + "\r" + rep('a', 22) + ",";
const WideCase kWideCases[] = {
    {"SecondFieldOf148", printer({rep('a', 111), rep('b', 148)}), kPrinterHead + rep('b', 148) + "*\r " + kEnd, 4},
    {"SecondFieldOf149", printer({rep('a', 111), rep('b', 149)}), kPrinterHead + rep('b', 149) + "*\r " + kEnd, 4},
    {"SecondFieldOf150", printer({rep('a', 111), rep('b', 150)}), kPrinterHead + rep('b', 150) + "*\r " + kEnd, 4},
    {"SecondFieldOf300", printer({rep('a', 111), rep('b', 300)}), kPrinterHead + rep('b', 300) + "*\r " + kEnd, 4},
    // A third field follows the second on its line: the column stands at 22.
    {"ThirdField", printer({rep('a', 111), rep('b', 149), "cc"}), kPrinterHead + rep('b', 149) + ",cc*\r " + kEnd, 4},
    // 61 a end at column 70; the comma goes on at 71, and the second field's
    // reservation carries it and 22 a.
    {"FirstFieldToTheMargin", printer({rep('a', 61), rep('b', 149)}),
     opening() + "*PRINTER " + rep('a', 39) + "\r" + rep('a', 22) + "," + rep('b', 149) + "*\r " + kEnd, 3},
    // A field that does not wrap moves the column by all its bytes: at 214
    // the asterisk's reservation takes back 78 bytes without a stop and
    // carries them all.
    {"LongFieldWithoutAWrap", printer({"LPT1", rep('c', 200)}),
     opening() + "*PRINTER LPT1," + rep('c', 122) + "\r" + rep('c', 78) + "*\r " + kEnd, 3},
    // 39 pairs are the whole line: all 78 bytes are carried, and the old
    // line, left with nothing, becomes a single space.
    {"FullWidthIsTheWholeLine", movedMargins(39), opening() + " \r \r" + pairs('x', 39) + pairs('y', 1) + kEnd, 3},
    // 40 pairs: 78 bytes are carried, one pair stays.
    {"FullWidthAndAPairBefore", movedMargins(40),
     opening() + " \r" + pairs('x', 1) + "\r" + pairs('x', 39) + pairs('y', 1) + kEnd, 3},
    // 38 pairs at column 85 end at 123; their 76 bytes are fewer than a full
    // width: the line is cut at the margin, the 60 bytes beyond column 62
    // going on.
    {"ShorterThanAFullWidth", movedMargins(38),
     opening() + " \r" + pairs('x', 8) + "\r" + pairs('x', 30) + pairs('y', 1) + kEnd, 3},
};
INSTANTIATE_TEST_SUITE_P(Cases, WideReservation, ::testing::ValuesIn(kWideCases),
                         [](const auto& info) { return std::string(info.param.name); });

// One document with every command of the token table, its body and header
// derived line by line.
TEST(LayoutRun, MixedDocumentUsesEveryCommand) {
    StreamWriter s;
    // Settings: page length 60, the other two page settings 8 and 4.
    s.cmd("SFL", {"1", "2", "60"}).cmd("STP", {"1", "8"}).cmd("SBP", {"4"});
    // Stops at 8 and 16 from the narrow map, then 10, 20 and 30 from the wide
    // one; two codes over the first two entries.
    s.open("STB");
    for (int i = 0; i < 20; ++i) s.text("FF").us();
    s.text("00").us().text("80").us().text("80").us();
    for (int i = 3; i < 20; ++i) s.text("00").us();
    s.rs();
    tabMap(s, {"00", "20", "08", "02"});
    s.cmd("TBT", {"2", "0A", "0B"});
    s.cmd("HF2", {"a", "b", "c", "d", "7"}).text("Page #").cmd(kTextEnd);
    s.cmd("HF1", {"", "", "", "", "0"}).text("Title").cmd(kHard).text("Sub").cmd(kTextEnd);

    s.cmd("CTX", {"0"}).text("Head").cmd("ECT").cmd(kHard);
    s.cmd("AFR", {"0"}).text("Date").cmd("EAT").cmd(kHard);
    s.text("a").cmd("TAB").text("b").cmd("DTB").text("c").cmd("OLM").text("d").cmd(kHard);
    s.cmd("STM", {"0", "4"}).text("Ind").cmd(kSoft).text("two").cmd("ETM").cmd(kSoft).text("three").cmd(kHard);
    s.text("x").cmd("HSP").text("y").cmd("PHS").text("z").cmd("NBR").text("w");
    s.cmd("SHC").text("v").cmd("HHC").text("u").cmd(kHard);
    s.text("ab").cmd("SHL").text("cd").cmd("HHL").text("ef").cmd(kHard);
    s.cmd("BBT").text("aB1 c").cmd("EBT");
    s.cmd("BUL").text("A").cmd("ITO").text("b").cmd("EUL").cmd("ITF");
    s.cmd("SPS").text("c").cmd("EPS").cmd("SBS").text("d").cmd("EBS");
    s.open("WWW").text("Q").rs().cmd(kHard);
    s.text("i").cmd("SNP", {"x"}).cmd("SOD").cmd("RSP", {"12", "x"}).cmd("UCS");
    s.open("HEX").text("1F00").rs().text("j").cmd(kHard);
    s.text("k").cmd("BRJ").cmd("ERJ").cmd("FIC", {"J1"}).cmd("IGR", {"G1"});
    s.cmd("PCD", {"LPT1", "66"}).cmd("INV").cmd(kHard);
    s.text("m").cmd("ITR", {"F"}).text("n").cmd(kHard);
    s.cmd("HNP").text("p").cmd("ELP").cmd(kHard);
    // Shifted by 5, then set to 10 and 70: the header keeps the shift.
    s.cmd("SPO", {"5"}).cmd("RSM", {"1", "2", "10", "70"}).text("q").cmd(kHard);
    s.text("end").cmd("EOD").text("after");

    for (const TokenRow& row : kTokenTable) {
        auto t = tokenCharacters(row.code);
        std::string token = std::string(1, kEsc) + std::string(1, kGs) + std::string(t.data(), 3);
        EXPECT_NE(s.str().find(token), std::string::npos) << std::hex << row.code;
    }

    TempDir dir;
    RunResult r = runText(dir, s.str());
    ASSERT_EQ(r.status, 0);

    std::string body = opening();
    body += sp(33) + "Head\r";
    body += sp(65) + "Date\r";
    body += "a" + sp(9) + "b" + sp(9) + "c" + sp(9) + "d\r";
    body += sp(4) + "Ind\r" + sp(4) + "two\rthree\r";
    body += "x y z w-v-u\r";
    body += "ab-\rcd-\ref\r";
    body += "\xE1\xD2\xC2\xD2\xF1\xC2 \xE3\xD2";  // a, B, 1, space, c under 0x02
    body += "\xC1\xD1\xE2\xD5\xE3\xD8\xE4\xDC";   // A, b, c, d under changing flags
    body += "Q\r";
    body += "ij\r";
    body += "k\r*JY YES*\r*JY NO*\r*J J1*\r*G G1*\r*PRINTER LPT1,66*\r*PRINTER*\r";
    body += "mF*n\r";
    body += "*N*\rp\r*N*\r";
    body += "q\r";
    body += "end\x0e" "after";
    EXPECT_EQ(bodyOf(r.document), body);

    // The header: the defaults of a run without commands, with the fields
    // the commands set.
    TempDir plainDir;
    RunResult plain = runText(plainDir, "AB");
    ASSERT_EQ(plain.status, 0);
    ASSERT_GE(plain.document.size(), 1024u);
    std::string header = plain.document.substr(0, 1024);
    auto put = [&header](int offset, uint16_t v) {
        header[static_cast<size_t>(offset)] = static_cast<char>(v & 0xFF);
        header[static_cast<size_t>(offset) + 1] = static_cast<char>(v >> 8);
    };
    put(0x000, 60);
    put(0x002, 8);
    put(0x004, 4);
    put(0x006, 25);
    put(0x008, static_cast<uint16_t>(body.size()));
    put(0x00A, 15);
    put(0x00C, 75);
    put(0x00E, 2);
    put(0x010, 0x0A);
    put(0x012, 0x0B);
    put(0x014, 15);
    put(0x0AC, 10);
    put(0x0AE, 20);
    put(0x0B0, 30);
    header[0x148] = 8;
    header.replace(0x149, 8, "Page *1*");
    header[0x1E4] = 5;
    header.replace(0x1E5, 5, "Title");
    header[0x22E] = 3;
    header.replace(0x22F, 3, "Sub");
    put(0x336, 7);
    ASSERT_GE(r.document.size(), 1024u);
    for (size_t i = 0; i < 1024; ++i) {
        EXPECT_EQ(static_cast<uint8_t>(r.document[i]), static_cast<uint8_t>(header[i])) << "offset " << std::hex << i;
    }

    size_t padded = (body.size() / 512 + 1) * 512;
    ASSERT_EQ(r.document.size(), 1024 + padded);
    EXPECT_EQ(r.document.substr(1024 + body.size()), sp(static_cast<int>(padded - body.size())));
}

}  // namespace
}  // namespace mrxt::test
