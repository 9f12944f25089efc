// Page header and footer lines through the dispatcher: what the text after
// the command leaves in the header block, and that none of it reaches the body.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "core/progress.h"
#include "format/header_block.h"
#include "input/input_stream.h"
#include "support/command_context.h"
#include "support/stream_writer.h"
#include "support/token_spelling.h"

namespace mrxt::test {
namespace {

constexpr uint16_t kHeaderCode = tokenCode("HF2");
constexpr uint16_t kFooterCode = tokenCode("HF1");
constexpr uint16_t kTextEnd = 0x60C8;
constexpr uint16_t kLineEnd = tokenCode("HNL");

// A command context with a header block holding a fresh run's defaults.
class PageContext : public CommandContext {
public:
    explicit PageContext(const std::string& stream) : CommandContext(stream) {
        fillDefaultHeaderBlock(header_);
        state().headerBlock = header_;
    }
    int16_t word(uint16_t offset) const { return static_cast<int16_t>(getHeaderWord(header_, offset)); }
    int length(uint16_t offset) const { return header_[offset]; }
    // The stored text of a line: `length` bytes of its area.
    std::string line(uint16_t lengthOffset) const {
        return std::string(reinterpret_cast<const char*>(header_ + lengthOffset + 1), header_[lengthOffset]);
    }
    std::string area(uint16_t lengthOffset) const {
        return std::string(reinterpret_cast<const char*>(header_ + lengthOffset + 1), kPageLineArea);
    }
    const uint8_t* header() const { return header_; }

private:
    uint8_t header_[kHeaderBlockSize] = {};
};

// The page command with the number in its fifth field, then the text.
StreamWriter pageText(Token token, const std::string& number = "3") {
    StreamWriter s;
    s.cmd(token, {"a", "b", "c", "d", number});
    return s;
}

struct LinesCase {
    const char* name;
    uint16_t code;
    std::string stream;
    std::string line1;
    std::string line2;
    int16_t number;
};
void PrintTo(const LinesCase& c, std::ostream* os) { *os << c.name; }

class PageLines : public ::testing::TestWithParam<LinesCase> {};

TEST_P(PageLines, TakeTheTextIntoTheBlock) {
    const LinesCase& c = GetParam();
    PageContext ctx(c.stream + "z");
    ASSERT_TRUE(ctx.ready());
    ASSERT_EQ(ctx.nextCommand(), 0);
    bool header = c.code == kHeaderCode;
    EXPECT_EQ(ctx.line(header ? header::headerLine1Length : header::footerLine1Length), c.line1);
    EXPECT_EQ(ctx.line(header ? header::headerLine2Length : header::footerLine2Length), c.line2);
    EXPECT_EQ(ctx.word(header ? header::pageHeaderNumber : header::pageFooterNumber), c.number);
    // The other kind is untouched.
    EXPECT_EQ(ctx.length(header ? header::footerLine1Length : header::headerLine1Length), 0);
    EXPECT_EQ(ctx.word(header ? header::pageFooterNumber : header::pageHeaderNumber), 0);
    EXPECT_EQ(ctx.state().warningFlag, 0);
    EXPECT_EQ(ctx.rest(), "z");
    EXPECT_EQ(ctx.document(), "");
}

std::string lit(char c) { return StreamWriter().open("WWW").text(std::string(1, c)).rs().str(); }

const LinesCase kLinesCases[] = {
    {"HashBecomesTheOneMark", kHeaderCode, pageText(kHeaderCode).text("Page #").cmd(kTextEnd).str(), "Page *1*", "",
     3},
    {"FooterWithTwoLines", kFooterCode,
     pageText(kFooterCode, "12").text("Title").cmd(kLineEnd).text("Sub").cmd(kTextEnd).str(), "Title", "Sub", 12},
    {"LeadingLineEndIsDropped", kHeaderCode,
     pageText(kHeaderCode).cmd(kLineEnd).text("Title").cmd(kTextEnd).str(), "Title", "", 3},
    {"IndentedLineEndEndsLineOneToo", kHeaderCode,
     pageText(kHeaderCode).text("A").cmd("SNL").text("B").cmd(kTextEnd).str(), "A", "B", 3},
    // In line 2 every line end starts the line over.
    {"LineTwoKeepsWhatFollowsTheLastLineEnd", kHeaderCode,
     pageText(kHeaderCode).text("A").cmd(kLineEnd).text("B").cmd(kLineEnd).text("C").cmd(kTextEnd).str(), "A", "C",
     3},
    {"OneMarkCommand", kFooterCode,
     pageText(kFooterCode).text("p").open("PPN").text("x").us().cmd("HSP").rs().text("q").cmd(kTextEnd).str(),
     "p*1*q", "", 3},
    {"LiteralIsStoredAsItIs", kHeaderCode,
     pageText(kHeaderCode).text("a").text(lit('#')).text("b").cmd(kTextEnd).str(), "a#b", "", 3},
    // Attribute commands are consumed; the text stays plain.
    {"AttributeCommandIsDropped", kHeaderCode,
     pageText(kHeaderCode).text("a").cmd("BBT").text("b").cmd("EBT").cmd(kTextEnd).str(), "ab", "", 3},
    {"CentringClearsTheNumber", kHeaderCode,
     pageText(kHeaderCode, "9").cmd("CTX", {"0"}).text("Mid").cmd(kTextEnd).str(), "Mid", "", 0},
    {"EightyCharactersKeepSeventy", kFooterCode,
     pageText(kFooterCode).text(std::string(70, 'a') + std::string(10, 'b')).cmd(kTextEnd).str(),
     std::string(70, 'a'), "", 3},
    // A full line still sees its commands: the line end after it goes on to line 2.
    {"FullLineStillEndsAtItsLineEnd", kHeaderCode,
     pageText(kHeaderCode).text(std::string(75, 'a')).cmd(kLineEnd).text("two").cmd(kTextEnd).str(),
     std::string(70, 'a'), "two", 3},
    // The last one-mark no longer fits: only bytes inside the area are kept.
    {"HashAtSixtyNine", kHeaderCode, pageText(kHeaderCode).text(std::string(69, 'a') + "#x").cmd(kTextEnd).str(),
     std::string(69, 'a') + "*1", "", 3},
    {"LiteralsAfterAFullLine", kHeaderCode,
     pageText(kHeaderCode).text(std::string(70, 'a')).text(lit('L')).text(lit('M')).cmd(kTextEnd).str(),
     std::string(70, 'a') + "L", "", 3},
    {"NumberFieldParsedAsText", kFooterCode, pageText(kFooterCode, " -7x").cmd(kTextEnd).str(), "", "", -7},
};

INSTANTIATE_TEST_SUITE_P(Texts, PageLines, ::testing::ValuesIn(kLinesCases),
                         [](const auto& p) { return std::string(p.param.name); });

TEST(PageLines, HeaderTextWithHashIsCountedByteForByte) {
    // The five field bytes, the text and the closing command's introducer
    // and token; neither the US bytes nor either RS.
    PageContext ctx(pageText(kHeaderCode).text("Page #").cmd(kTextEnd).str());
    ASSERT_TRUE(ctx.ready());
    ASSERT_EQ(ctx.nextCommand(), 0);
    EXPECT_EQ(ctx.units(), 5 + 5 + 6 + 5);
}

TEST(PageLines, LaterHeaderReplacesLineOneAndKeepsLineTwo) {
    PageContext ctx(pageText(kHeaderCode, "1").text("First").cmd(kLineEnd).text("Second").cmd(kTextEnd).str() +
                    pageText(kHeaderCode, "2").text("New").cmd(kTextEnd).str());
    ASSERT_TRUE(ctx.ready());
    ASSERT_EQ(ctx.nextCommand(), 0);
    ASSERT_EQ(ctx.nextCommand(), 0);
    EXPECT_EQ(ctx.line(header::headerLine1Length), "New");
    // The bytes behind the new length keep the earlier text.
    EXPECT_EQ(ctx.area(header::headerLine1Length).substr(0, 5), "Newst");
    EXPECT_EQ(ctx.line(header::headerLine2Length), "Second");
    EXPECT_EQ(ctx.word(header::pageHeaderNumber), 2);
}

TEST(PageLines, AreaNeverOverflows) {
    // Literals and one-marks after a full line add no byte beyond the area.
    StreamWriter s = pageText(kFooterCode);
    s.text(std::string(69, 'a') + "#");
    for (int i = 0; i < 5; ++i) s.text(lit('L')).cmd("PPN");
    PageContext ctx(s.cmd(kTextEnd).str());
    ASSERT_TRUE(ctx.ready());
    ASSERT_EQ(ctx.nextCommand(), 0);
    EXPECT_EQ(ctx.length(header::footerLine1Length), kPageLineArea);
    EXPECT_EQ(ctx.header()[header::footerLine1End], 0);
    EXPECT_EQ(ctx.header()[header::footerLine1End + 1], 0);
    EXPECT_EQ(ctx.length(header::footerLine2Length), 0);
}

struct ImproperCase {
    const char* name;
    std::string stream;
    int16_t result;      // of the dispatcher
    std::string line1;
    std::string rest;
};
void PrintTo(const ImproperCase& c, std::ostream* os) { *os << c.name; }

class ImproperEnd : public ::testing::TestWithParam<ImproperCase> {};

TEST_P(ImproperEnd, SetsTheWarning) {
    const ImproperCase& c = GetParam();
    PageContext ctx(c.stream);
    ASSERT_TRUE(ctx.ready());
    EXPECT_EQ(ctx.nextCommand(), c.result);
    EXPECT_EQ(ctx.state().warningFlag, 1);
    EXPECT_EQ(ctx.line(header::headerLine1Length), c.line1);
    EXPECT_EQ(ctx.rest(), c.rest);
    EXPECT_EQ(ctx.document(), "");
}

const ImproperCase kImproperCases[] = {
    // A tab byte is dropped; the text goes on.
    {"ControlByteIsDropped", pageText(kHeaderCode).text("a\tb").cmd(kTextEnd).text("z").str(), 0, "ab", "z"},
    {"ByteAbove127IsDropped", pageText(kHeaderCode).text("a\xC8" "b").cmd(kTextEnd).text("z").str(), 0, "ab", "z"},
    // An ESC without GS stops the collection without a length; the rest up to
    // the next RS is dropped and the run goes on.
    {"EscWithoutGs", pageText(kHeaderCode).text("ab").byte(27).text("xy").rs().text("z").str(), 0, "", "z"},
    // The input ends inside the text: what was read is kept, and the command
    // counts as malformed.
    {"InputEndsInsideTheText", pageText(kHeaderCode).text("abc").str(), 5, "abc", ""},
    {"InputEndsInsideAFullLine", pageText(kHeaderCode).text(std::string(90, 'a')).str(), 5, std::string(70, 'a'),
     ""},
    {"InputEndsInsideACommandToken", pageText(kHeaderCode).text("ab").byte(27).byte(29).text("H").str(), 5, "", ""},
    {"InputEndsInsideTheFields", StreamWriter().open(kHeaderCode).text("a").us().text("b").str(), 5, "", ""},
};

INSTANTIATE_TEST_SUITE_P(Texts, ImproperEnd, ::testing::ValuesIn(kImproperCases),
                         [](const auto& p) { return std::string(p.param.name); });

TEST(PageLines, ReadFailureInsideTheFieldsFails) {
    std::string lead(8185, 'x');
    PageContext ctx(lead + pageText(kHeaderCode).text("abc").cmd(kTextEnd).str());
    ASSERT_TRUE(ctx.ready());
    std::string skipped(lead.size(), '\0');
    ASSERT_EQ(readInput(ctx.rc(), reinterpret_cast<uint8_t*>(skipped.data()), static_cast<int16_t>(lead.size())),
              static_cast<int16_t>(lead.size()));
    ctx.rc().files.failOp = FileOp::read;
    ctx.rc().files.failAt = ctx.rc().files.calls[static_cast<int>(FileOp::read)] + 1;
    ctx.rc().files.failPersistent = true;
    EXPECT_EQ(ctx.nextCommand(), 2);
}

// Everything a page text command leaves behind.
struct Outcome {
    int16_t result = 0;
    std::vector<uint8_t> header;
    std::vector<uint8_t> buffer;
    int16_t warning = 0;
    int64_t units = 0;
    int16_t percent = 0;
    int64_t threshold = 0;
    std::string rest;
    std::string document;
};

// One command after `lead` bytes that are read past uncounted, so that it can
// stand across the end of the 8192-byte read buffer; a small progress total
// puts steps among its bytes.
Outcome runPageText(const std::string& stream, size_t lead, int64_t total, bool byteByByte) {
    PageContext ctx(std::string(lead, 'x') + stream);
    Outcome o;
    EXPECT_TRUE(ctx.ready());
    if (!ctx.ready()) return o;
    ctx.rc().byteByByte = byteByByte;
    std::vector<uint8_t> skipped(lead + 1);
    if (lead > 0) readInput(ctx.rc(), skipped.data(), static_cast<int16_t>(lead));
    beginProgress(ctx.rc(), total);
    for (int i = 0; i < kWorkBufferSize; ++i) ctx.buffer()[i] = static_cast<uint8_t>('a' + i % 26);
    o.result = ctx.nextCommand();
    o.header.assign(ctx.header(), ctx.header() + kHeaderBlockSize);
    o.buffer.assign(ctx.buffer(), ctx.buffer() + kWorkBufferSize);
    o.warning = ctx.state().warningFlag;
    o.units = ctx.units();
    o.percent = ctx.rc().progress.percent;
    o.threshold = ctx.rc().progress.threshold;
    o.rest = ctx.rest();
    o.document = ctx.document();
    return o;
}

// The fields, the text and the commands in it read in place give exactly
// what the byte by byte reads give, wherever the command stands in the read
// buffer and wherever the progress steps fall.
TEST(PageLines, InPlaceReadsMatchTheSingleReads) {
    const std::string longText = std::string(40, 'a') + "#" + std::string(40, 'b');
    const std::string streams[] = {
        pageText(kHeaderCode).text("Page # of x").cmd(kLineEnd).text("Second line").cmd(kTextEnd).text("z").str(),
        pageText(kFooterCode, "12").text("##").cmd("SNL").cmd(kLineEnd).text("b").cmd(kTextEnd, {"x"}).str(),
        pageText(kHeaderCode).text(longText).text(lit('L')).cmd("PPN").cmd(kTextEnd).text("z").str(),
        pageText(kHeaderCode).text(std::string(69, 'c') + "#tail").cmd(kLineEnd).text("d").cmd(kTextEnd).str(),
        pageText(kHeaderCode).text("a").cmd("CTX", {"0"}).text("b\tc\xC8").cmd("HSP", {"1"}).cmd(kTextEnd).str(),
        pageText(kHeaderCode).text("ab").byte(27).text("xy").rs().text("z").str(),
        pageText(kHeaderCode).text(std::string(90, 'e')).str(),
        // Full lines whose dropped text ends at a command of each kind.
        pageText(kFooterCode).text(std::string(75, 'f')).cmd(kLineEnd).text(std::string(80, 'g')).cmd("PPN")
            .text(std::string(72, 'h')).text(lit('M')).text("i").cmd(kTextEnd).str(),
        pageText(kHeaderCode).text("ab").byte(27).byte(29).text("H").str(),
        // Full lines in line 2, their dropped text ended by a line end, by an
        // ESC without its GS, and by a command cut off by the input's end.
        pageText(kHeaderCode).text(std::string(75, 'p')).cmd(kLineEnd).text(std::string(75, 'q')).cmd(kLineEnd)
            .text(std::string(71, 'r')).byte(27).text("x").rs().text(std::string(70, 's')).cmd(kLineEnd).text("t")
            .cmd(kTextEnd).str(),
        pageText(kFooterCode).text(std::string(70, 'u')).byte(27).byte(29).text("A").str(),
        StreamWriter().open(kFooterCode).text("long").us().us().text("x").us().us().text("4x2").us().text("rest")
            .rs().text("f").cmd(kTextEnd).str(),
        StreamWriter().open(kHeaderCode).text("a").us().text("b").str(),
        // The fields' US bytes within 16 bytes, their RS after them; an RS
        // among the skipped fields, which is taken as text there.
        StreamWriter().open(kHeaderCode).us().us().us().us().text("12345678901").us().rs().text("h")
            .cmd(kTextEnd).str(),
        StreamWriter().open(kHeaderCode).us().us().us().us().text("-42").us().text("skipped").rs().text("h")
            .cmd(kTextEnd).str(),
        StreamWriter().open(kFooterCode).rs().us().us().us().us().text("7").us().rs().text("i").cmd(kTextEnd).str(),
        StreamWriter().open(kFooterCode).us().us().us().text("+3").us().us().us().rs().text("j").cmd(kTextEnd).str(),
        StreamWriter().open(kHeaderCode).us().us().us().us().text(std::string(600, '7')).us().rs().text("g")
            .cmd(kTextEnd).str(),
    };
    for (const std::string& stream : streams) {
        SCOPED_TRACE(stream.substr(0, 60));
        forEachPlacement(stream, {int64_t{1} << 40, 900, 45}, [&](size_t lead, int64_t total) {
            const Outcome single = runPageText(stream, lead, total, true);
            const Outcome inPlace = runPageText(stream, lead, total, false);
            EXPECT_EQ(inPlace.result, single.result);
            EXPECT_EQ(inPlace.header, single.header);
            EXPECT_EQ(inPlace.buffer, single.buffer);
            EXPECT_EQ(inPlace.warning, single.warning);
            EXPECT_EQ(inPlace.units, single.units);
            EXPECT_EQ(inPlace.percent, single.percent);
            EXPECT_EQ(inPlace.threshold, single.threshold);
            EXPECT_EQ(inPlace.rest, single.rest);
            EXPECT_EQ(inPlace.document, single.document);
        });
    }
}

}  // namespace
}  // namespace mrxt::test
