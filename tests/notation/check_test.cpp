// The checker: what it finds in streams written in the notation, where it
// places each finding, and what the filter makes of the same stream, so that
// what the checker says about a run (status 5, status 12) is what happens.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "mrxt/notation.h"
#include "support/run_helpers.h"

namespace mrxt::notation {
namespace {

// Holds the checker's verdict on a stream against what a run of the filter does with the same
// bytes. A table row is encoded from notation into bytes and a source map, checked with that map,
// compared finding by finding, and then run for its exit status. Further tests pin down where a
// finding is placed, with and without a map, and how the totals go on once the list of findings is
// full. The last test has no expected findings: it feeds random streams to both sides and demands
// that findings and status do not contradict each other.
struct Expected {
    Severity severity;
    // Empty for a finding that belongs to no command, such as a control byte in the text. For a
    // command cut off in its name it is the part that was there, "HN" for instance.
    const char* command;
    // A piece of the message, not the whole of it, so a row holds only the wording and numbers it
    // depends on.
    const char* says;
};

constexpr Severity E = Severity::error;
constexpr Severity W = Severity::warning;

// The findings must be complete and in the checker's order, because the test compares the two
// lists by index.
struct CheckCase {
    const char* what;
    // Escapes are written with a doubled backslash, so that encode sees \x1B as four characters
    // and makes the byte itself.
    std::string notation;
    int status;  // of a run of the filter on the stream
    std::vector<Expected> findings;
};

// GoogleTest finds this by argument-dependent lookup when it prints a parameter. Without it a
// failing row would be shown as a dump of the object's bytes.
void PrintTo(const CheckCase& c, std::ostream* os) { *os << c.what; }

// 24 map fields of three characters each, bar included. Rows fill up the 32 fields of NTB with it:
// one field, these 24 and seven more, or ten fields and the first 22 * 3 characters.
const std::string kNoStops = "|00|00|00|00|00|00|00|00|00|00|00|00|00|00|00|00|00|00|00|00|00|00|00|00";

std::string repeated(const std::string& piece, size_t times) {
    std::string out;
    for (size_t i = 0; i < times; ++i) out += piece;
    return out;
}

// Parameterised tests register with the instantiation's prefix, as Streams/Checking, so the plain
// TEST(Checking, ...) tests below can share the name without using this fixture.
class Checking : public ::testing::TestWithParam<CheckCase> {};

// One formatted finding to a line, added to failed expectations so that they show the whole result
// and not just the finding that differed.
std::string listed(const CheckResult& r) {
    std::string out;
    for (const Finding& f : r.findings) out += formatFinding(f, "in") + "\n";
    return out;
}

TEST_P(Checking, FindsWhatTheFilterWouldDo) {
    const CheckCase& c = GetParam();
    std::string stream;
    SourceMap map;
    EncodeError error;
    ASSERT_TRUE(encode(c.notation, stream, &error, &map)) << error.message;
    const CheckResult r = check(stream, &map);
    // Has to stop the test on a mismatch: the loop below indexes r.findings by the length of the
    // expected list and would read past the end of a shorter one.
    ASSERT_EQ(r.findings.size(), c.findings.size()) << listed(r);
    size_t errors = 0;
    for (size_t i = 0; i < c.findings.size(); ++i) {
        const Finding& f = r.findings[i];
        EXPECT_EQ(f.severity, c.findings[i].severity) << listed(r);
        EXPECT_EQ(f.command, c.findings[i].command) << listed(r);
        EXPECT_NE(f.message.find(c.findings[i].says), std::string::npos) << listed(r);
        errors += f.severity == Severity::error ? 1 : 0;
    }
    // The totals are counted apart from the list. They equal the counts taken from it here because
    // these rows stay below the number of findings kept.
    EXPECT_EQ(r.errors, errors);
    EXPECT_EQ(r.warnings, c.findings.size() - errors);
    test::TempDir dir;
    // The status is independent of the severity: an unknown command is an error finding, yet the
    // run ends with 0. That is why each row states both.
    EXPECT_EQ(test::runText(dir, stream).status, c.status) << listed(r);
}

// Two rows worked through. In the tab stop row 10 is the tenth map byte, index 9, and its bit is
// the fourth from the top, so the column is 9 * 8 + 3 = 75, beyond the margin at 70. In the row
// with crossing margins the left margin 70 plus the width in force, 60, gives 130, which is then
// cut to 78; one command therefore draws three findings, in that order.
INSTANTIATE_TEST_SUITE_P(
    Streams, Checking,
    ::testing::Values(
        CheckCase{"a clean letter", "{RSM|0|0|10|70}\nDear Ms. Calloway,{HNL}\n{BBT}Thanks{EBT}.{HNL}", 0, {}},
        CheckCase{"an unknown command", "text {XYZ|a{HNL}b}more", 0, {{E, "XYZ", "unknown command (code 0x"}}},
        CheckCase{"a command cut off", "text{RSM|0|0|10", 5, {{E, "RSM", "cut off"}}},
        CheckCase{"an ESC without GS", "ab\\x1Bcd", 5, {{E, "", "without GS"}}},
        CheckCase{"a command cut off in its name", "ab\\x1B\\x1DHN", 5, {{E, "HN", "cut off in its name"}}},
        CheckCase{"a margin that is not a number", "{RSM|0|0|abc|70}", 0,
                  {{E, "RSM", "field 3 is \"abc\", not a number"}}},
        CheckCase{"digits apart in a field", "{RSM|0|0|1 0|70}", 0, {{E, "RSM", "field 3 is \"1 0\", not a number"}}},
        CheckCase{"spaces around the digits", "{RSM| 0 | 0 | 10 | 70 }", 0, {}},
        CheckCase{"margins crossing", "{RSM|0|0|70|10}", 0,
                  {{E, "RSM", "left margin 70 is not left of the right margin 10"},
                   {W, "RSM", "never gets narrower than the width in force (60): the right margin becomes 130"},
                   {W, "RSM", "130 is cut to 78"}}},
        CheckCase{"a right margin past the widest line", "{RSM|0|0|10|90}", 0, {{W, "RSM", "cut to 78"}}},
        CheckCase{"a missing margin", "{RSM|0|0|10}", 0, {{E, "RSM", "field 4 is missing"}}},
        CheckCase{"a tab stop past the margin", "{NTB|00|80|00|00|00|00|00|00|00|10" + kNoStops.substr(0, 22 * 3) + "}",
                  0, {{E, "NTB", "tab stop at column 75 lies at or beyond the right margin (70)"}}},
        CheckCase{"too few map bytes", "{NTB|00|00}", 0,
                  {{E, "NTB", "reads 32 fields and has 2"}, {E, "NTB", "only the first 78"}}},
        CheckCase{"a map byte that is no byte", "{NTB|1FF" + kNoStops + "|00|00|00|00|00|00|00}", 0,
                  {{E, "NTB", "field 1 is \"1FF\""}, {W, "NTB", "sets column 0"}}},
        CheckCase{"a page length of 0", "{SFL|0|0|0}", 0, {{E, "SFL", "field 3 is 0; it must lie from 1"}}},
        CheckCase{"a page length beyond 16 bits", "{SFL|0|0|99999}", 0, {{E, "SFL", "beyond 32767"}}},
        CheckCase{"a zero ended by the RS", "{SFL|0|0:0}", 0, {{E, "SFL", "read as -1"}}},
        CheckCase{"fields on a command without any", "a{HNL|x}b", 0, {{W, "HNL", "takes no fields"}}},
        CheckCase{"control bytes in the text", "a\\tb\\n\\x01c", 12,
                  {{W, "", "the byte \\x09 is a control byte"}, {W, "", "2 bytes from \\x0A on"}}},
        CheckCase{"UTF-8 in the text", "Caf\\xC3\\xA9!", 12, {{W, "", "2 bytes from \\xC3 on are above 127"}}},
        CheckCase{"a literal without its character", "{WWW}x{HNL}y", 0, {{E, "WWW", "carries no character"}}},
        CheckCase{"a literal of two bytes", "{WWW:\\xC3\\xA9}", 0, {{W, "WWW", "only its first byte"}}},
        CheckCase{"page header text without its end", "{HF2|0|0|0|0|1}Title", 5,
                  {{E, "HF2", "no closing {HFX}"}}},
        CheckCase{"a page header's fields ended by the RS", "{HF2|0|0:1}Title{HFX}x", 5,
                  {{E, "HF2", "field 3 is not"}}},
        CheckCase{"a page header line beyond 70 characters",
                  "{HF1|0|0|0|0|1}" + std::string(75, 'x') + "{HFX}", 0, {{W, "HF1", "longer than 70"}}},
        CheckCase{"an attribute in page header text", "{HF1|0|0|0|0|1}Page {BBT}#{EBT}{HFX}", 0,
                  {{W, "BBT", "no effect in the page footer"}, {W, "EBT", "no effect"}}},
        CheckCase{"centring without its closing command", "{CTX|0|0|0}Title{HNL}", 0,
                  {{W, "CTX", "no closing {ECT}"}}},
        CheckCase{"right alignment closed by a line end", "{AFR|0|0|0}Title{HNL}", 0, {}},
        CheckCase{"tab codes ended by the RS", "{TBT|2|0F:0F}text", 5,
                  {{E, "TBT", "is read as field text"}, {E, "TBT", "cut off"}}},
        CheckCase{"a tab code count beyond 78", "{TBT|80" + kNoStops + kNoStops + kNoStops + "|00|00|00|00|00|00|00|00}", 0,
                  {{E, "TBT", "at most 78"}}},
        CheckCase{"an odd count of hex digits", "{HEX:1F0}x{HNL}y", 0, {{E, "HEX", "odd number of digits"}}},
        CheckCase{"a shift beyond the margin", "{SPO|66}", 0, {{W, "SPO", "is ignored"}}},
        CheckCase{"a command in another's fields", "{STM|0|4{HSP}}x", 12,
                  {{W, "STM", "holds a command"}, {E, "STM", "field 2 is"}, {W, "", "a US or RS outside"}}},
        CheckCase{"text after the end", "a{EOD}b", 0, {{W, "", "behind the end"}}},
        CheckCase{"an attribute left on", "a{BUL}b", 0, {{W, "BUL", "still on"}}},
        CheckCase{"a line end between words", "of the\nitems", 0, {{W, "", "joins the text"}}},
        // 60,000 characters make a body of about 61,000 bytes with the line
        // ends; 65,536 make one longer than its length field holds.
        CheckCase{"a body its length field holds", std::string(60000, 'x'), 0, {}},
        CheckCase{"a body longer than its length field holds", std::string(65536, 'x'), 12,
                  {{W, "", "longer than the 65535 bytes its length field holds"}}},
        CheckCase{"line ends that make the body too long", repeated("Short line.{HNL}", 6000), 12,
                  {{W, "", "longer than the 65535 bytes its length field holds"}}}));

TEST(Checking, PlacesFindingsInTheNotationAndTheStream) {
    std::string stream;
    SourceMap map;
    // The line ends are layout and give no bytes, while the two spaces before {RSM do. The null
    // pointer shows that a caller may do without the error details.
    ASSERT_TRUE(encode("x\n  {RSM|0|0|70|1}\n{XYZ}", stream, nullptr, &map));
    const CheckResult r = check(stream, &map);
    ASSERT_EQ(r.findings.size(), 4u);  // the margins, the width kept, the cut at 78, XYZ
    // Line and column count from 1, the byte offset from 0: "x" and two spaces are bytes 0 to 2,
    // so the command starts at byte 3.
    EXPECT_EQ(formatFinding(r.findings[0], "notes.mrxs"),
              "mrxt: notes.mrxs:2:3: byte 3: error: RSM: the left margin 70 is not left of the right margin 1");
    // The RSM command takes 15 bytes: five for ESC, GS and the name, nine for the fields with
    // their US bytes, and one for the RS. It starts at 3, so XYZ starts at 18.
    EXPECT_EQ(r.findings[3].offset, 18u);
    EXPECT_EQ(r.findings[3].place.line, 3u);
    EXPECT_EQ(r.findings[3].place.column, 1u);
    // Bytes have no lines.
    const CheckResult plain = check(stream);
    // rfind with start position 0 can match only at the front, so this compares a prefix and
    // leaves the rest of the message open. Without a map the line and column are left out.
    EXPECT_EQ(formatFinding(plain.findings[3], "in.mrx").rfind("mrxt: in.mrx: byte 18: error: XYZ: unknown", 0), 0u);
}

TEST(Checking, KeepsABoundedNumberOfFindingsAndCountsThemAll) {
    std::string stream(3 * kMaxFindings, '\x01');
    // Letters at the even positions keep the control bytes apart. Neighbouring ones would be
    // reported together as one run, and there would be too few findings to pass the limit.
    for (size_t i = 0; i < stream.size(); i += 2) stream[i] = 'a';
    const CheckResult r = check(stream);
    EXPECT_EQ(r.findings.size(), kMaxFindings);
    // The odd positions still hold control bytes, half the stream rounded down. That is about one
    // and a half times the limit, so the count has to go on after the list is full.
    EXPECT_EQ(r.warnings, 3 * kMaxFindings / 2);
}

}  // namespace
}  // namespace mrxt::notation

namespace mrxt::notation {
namespace {

// The checker against real runs, on random streams built mostly of command
// bytes and names: a run that ends with status 5 was found to have an error,
// one that ends with 12 drew a finding, and a stream without findings
// converts with status 0.
TEST(Checking, AgreesWithTheFilterOnRandomStreams) {
    // The fixed seed gives the same streams on each run, so a failing round can be repeated.
    std::mt19937 random(77);
    // ESC and GS form one piece so that commands open often; a lone ESC is there too. In the last
    // piece the literal is split because a hex escape takes in the digits that follow it, and
    // "\x1f0" would be one escape.
    const char* const pieces[] = {"\x1b\x1d", "\x1e", "\x1f", "HNL", "RSM", "NTB", "WWW", "HF2", "HFX", "CTX",
                                  "ECT", "AFR", "EAT", "TBT", "HEX", "SFL", "SPO", "STM", "PPN", "ZZZ",
                                  "STB", "SNL", "BBT", "HF1", "DID", "PCD", "ITR", "0", "12", "70",
                                  "FF", "a", " ", "#", "\x01", "\xc3", "\x1b", "\x1f" "0\x1f"};
    test::TempDir dir;
    for (int round = 0; round < 1000; ++round) {
        std::string stream;
        // From 0 to 23 pieces, so the empty stream is among the inputs.
        const size_t count = random() % 24;
        for (size_t i = 0; i < count; ++i) stream += pieces[random() % std::size(pieces)];
        const CheckResult r = check(stream);
        const int status = test::runText(dir, stream).status;
        const std::string shown = decode(stream) + "\n" + listed(r);
        // The implication runs one way. An error finding does not demand status 5, since many
        // errors leave the run at 0.
        if (status == 5) {
            EXPECT_GT(r.errors, 0u) << shown;
        }
        if (status == 12) {
            EXPECT_GT(r.errors + r.warnings, 0u) << shown;
        }
        // Stricter than the two checks above: for a stream without findings, a status other than 0
        // fails, not just 5 or 12.
        if (r.errors + r.warnings == 0) {
            EXPECT_EQ(status, 0) << shown;
        }
        // What a finding says of the run is what happens.
        for (const Finding& f : r.findings) {
            // A message that names a status is a promise about this run, so the wording itself is
            // tested.
            if (f.message.find("status 5") != std::string::npos) {
                EXPECT_EQ(status, 5) << shown;
            }
            // Status 5 is accepted as well, because the same stream can also hold something that
            // ends the run with 5, and a run has just one status.
            if (f.message.find("status 12") != std::string::npos) {
                EXPECT_TRUE(status == 12 || status == 5) << shown;
            }
        }
    }
}

}  // namespace
}  // namespace mrxt::notation
