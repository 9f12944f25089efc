// Page layout settings through the dispatcher: the header block fields and
// the layout state each command leaves, starting from a fresh run's defaults.
#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

#include "core/progress.h"
#include "format/header_block.h"
#include "input/input_stream.h"
#include "support/command_context.h"
#include "support/stream_writer.h"

namespace mrxt::test {
namespace {

// A command context with a header block holding a fresh run's defaults.
class SettingsContext : public CommandContext {
public:
    explicit SettingsContext(const std::string& stream) : CommandContext(stream) {
        fillDefaultHeaderBlock(header_);
        state().headerBlock = header_;
    }
    int16_t word(uint16_t offset) const { return static_cast<int16_t>(getHeaderWord(header_, offset)); }
    uint8_t* header() { return header_; }
    // Dispatches every command of the stream; false at the first failure.
    bool runAll(int commands) {
        for (int i = 0; i < commands; ++i) {
            if (nextCommand() != 0) return false;
        }
        return true;
    }

private:
    uint8_t header_[kHeaderBlockSize] = {};
};

std::string cmd(Token token, std::initializer_list<std::string_view> fields = {}) {
    return StreamWriter().cmd(token, fields).str();
}

TEST(PageSettings, EachCommandFillsItsHeaderWord) {
    struct Case {
        std::string stream;
        uint16_t offset;
        int16_t value;
    };
    const Case cases[] = {
        {cmd("SFL", {"1", "2", "60", "9"}), header::pageLength, 60},
        {cmd("STP", {"1", "8"}), header::pageSettingAt2, 8},
        {cmd("SBP", {"3", "4"}), header::pageSettingAt4, 3},
        // A field that the RS ends without a value is stored as -1.
        {cmd("SFL", {"1"}), header::pageLength, -1},
        {cmd("SBP"), header::pageSettingAt4, -1},
    };
    for (const Case& c : cases) {
        SettingsContext ctx(c.stream + "z");
        ASSERT_TRUE(ctx.ready());
        ASSERT_EQ(ctx.nextCommand(), 0);
        EXPECT_EQ(ctx.word(c.offset), c.value) << c.offset;
        EXPECT_EQ(ctx.rest(), "z");
        // The neighbours keep their defaults.
        EXPECT_EQ(ctx.word(header::leftMargin), 10);
        EXPECT_EQ(ctx.word(header::rightMargin), 70);
    }
}

struct MarginCase {
    const char* name;
    std::string stream;
    int commands;
    int16_t headerLeft, headerRight;
    int16_t leftMargin, rightMargin, marginOffset;
};
void PrintTo(const MarginCase& c, std::ostream* os) { *os << c.name; }

class Margins : public ::testing::TestWithParam<MarginCase> {};

TEST_P(Margins, SetTheHeaderAndTheLayout) {
    const MarginCase& c = GetParam();
    SettingsContext ctx(c.stream + "z");
    ASSERT_TRUE(ctx.ready());
    ctx.state().column = 33;
    ctx.state().tabIndex = 2;
    ASSERT_TRUE(ctx.runAll(c.commands));
    EXPECT_EQ(ctx.word(header::leftMargin), c.headerLeft);
    EXPECT_EQ(ctx.word(header::rightMargin), c.headerRight);
    EXPECT_EQ(ctx.state().leftMargin, c.leftMargin);
    EXPECT_EQ(ctx.state().indentColumn, c.leftMargin);
    EXPECT_EQ(ctx.state().rightMargin, c.rightMargin);
    EXPECT_EQ(ctx.state().marginOffset, c.marginOffset);
    // The current line is left alone.
    EXPECT_EQ(ctx.state().column, 33);
    EXPECT_EQ(ctx.state().tabIndex, 2);
    EXPECT_EQ(ctx.rest(), "z");
}

std::string margins(const char* left, const char* right) { return cmd("RSM", {"1", "2", left, right}); }
std::string shift(const char* by) { return cmd("SPO", {by}); }

const MarginCase kMarginCases[] = {
    // The header's width of 60 is kept.
    {"NarrowerThanTheHeaderKeepsItsWidth", margins("5", "60"), 1, 5, 65, 5, 65, 0},
    {"LeftZeroBecomesOne", margins("0", "70"), 1, 1, 71, 1, 71, 0},
    {"RightCappedAtTheLineWidth", margins("10", "90"), 1, 10, 78, 10, 78, 0},
    {"ShiftMovesBoth", shift("5"), 1, 15, 75, 15, 75, 5},
    {"ShiftReplacesTheEarlierShift", shift("5") + shift("0"), 2, 10, 70, 10, 70, 0},
    {"ShiftTooFarChangesNothing", shift("65"), 1, 10, 70, 0, 70, 0},
    {"ShiftJustShortOfTheLimit", shift("64"), 1, 74, 134, 74, 134, 64},
    // The header includes the shift, the layout does not.
    {"MarginsAfterAShift", shift("5") + margins("10", "70"), 2, 15, 75, 10, 70, 5},
    {"MarginsWithMissingFields", cmd("RSM", {"1", "2"}), 1, -1, 59, -1, 59, 0},
};

INSTANTIATE_TEST_SUITE_P(Commands, Margins, ::testing::ValuesIn(kMarginCases),
                         [](const auto& p) { return std::string(p.param.name); });

// The shift consumes its command with nested commands included and supplies
// the RS itself.
TEST(ShiftMargins, SkipsNestedCommands) {
    SettingsContext ctx(StreamWriter().open("SPO").text("5").us().cmd("HSP").text("x").rs().text("z").str());
    ASSERT_TRUE(ctx.ready());
    ASSERT_EQ(ctx.nextCommand(), 0);
    EXPECT_EQ(ctx.state().leftMargin, 15);
    EXPECT_EQ(ctx.rest(), "z");
}

struct TabStopCase {
    const char* name;
    std::string stream;
    std::vector<int16_t> stops;  // the stops kept, also in the header
};
void PrintTo(const TabStopCase& c, std::ostream* os) { *os << c.name; }

class TabStops : public ::testing::TestWithParam<TabStopCase> {};

TEST_P(TabStops, MapBitsToColumns) {
    const TabStopCase& c = GetParam();
    // An earlier setting of codes and stops leaves nothing behind.
    SettingsContext ctx(cmd("TBT", {"3", "01", "02", "03"}) + cmd("NTB", {"FF", "FF", "FF"}) + c.stream + "z");
    ASSERT_TRUE(ctx.ready());
    ASSERT_TRUE(ctx.runAll(3));
    auto count = static_cast<int16_t>(c.stops.size());
    EXPECT_EQ(ctx.state().tabCount, count);
    EXPECT_EQ(ctx.word(header::tabCount), count);
    for (int i = 0; i < kTabTableEntries; ++i) {
        bool used = i < count;
        EXPECT_EQ(ctx.word(static_cast<uint16_t>(header::tabColumnTable + 2 * i)), used ? c.stops[i] : 0) << i;
        EXPECT_EQ(ctx.word(static_cast<uint16_t>(header::tabCodeTable + 2 * i)), used ? 15 : 0) << i;
    }
    for (int i = 0; i < count; ++i) EXPECT_EQ(ctx.state().tabStops[i], c.stops[static_cast<size_t>(i)]) << i;
    EXPECT_EQ(ctx.rest(), "z");
}

std::vector<int16_t> columnsFrom(int16_t first, int16_t last) {
    std::vector<int16_t> v;
    for (int16_t c = first; c <= last; ++c) v.push_back(c);
    return v;
}

// A full map: the given bytes first, then zero bytes. (A missing map field
// reads as 0xFF, all bits set.)
std::string tabMap(Token token, std::initializer_list<std::string_view> first) {
    StreamWriter s;
    s.open(token);
    int bytes = 32;
    if (token == Token("STB")) {
        for (int i = 0; i < 20; ++i) s.text("80").us();  // skipped: not part of the map
        bytes = 20;
    }
    for (auto m : first) s.text(m).us();
    for (int i = static_cast<int>(first.size()); i < bytes; ++i) s.text("00").us();
    return s.rs().str();
}

// Seventy stops in the first 31 map bytes; the 32nd is left out, and its
// eight stops make 78.
std::string lastByteLeftOut() {
    StreamWriter s;
    s.open("NTB");
    for (int i = 0; i < 8; ++i) s.text("FF").us();
    s.text("FC").us();
    for (int i = 9; i < 31; ++i) s.text("00").us();
    return s.rs().str();
}

std::vector<int16_t> joined(std::vector<int16_t> first, const std::vector<int16_t>& second) {
    first.insert(first.end(), second.begin(), second.end());
    return first;
}

const TabStopCase kTabStopCases[] = {
    {"BitsAreColumnsHighestBitFirst", tabMap("NTB", {"20", "80"}), {2, 8}},
    {"ColumnZeroMovesEveryStopRight", tabMap("NTB", {"A0", "80"}), {1, 3, 9}},
    // Columns 10, 20 and 75 with the right margin at 70.
    {"StopsAtTheMarginAreDropped", tabMap("NTB", {"00", "20", "08", "00", "00", "00", "00", "00", "00", "10"}),
     {10, 20}},
    // When the very first stop lies at the margin, every stop is kept.
    {"FirstStopBeyondTheMarginKeepsAll",
     tabMap("NTB", {"00", "00", "00", "00", "00", "00", "00", "00", "00", "01", "80"}), {79, 80}},
    {"NoBitSet", tabMap("NTB", {}), {}},
    // Every field missing reads as 0xFF: 256 stops, of which 78 are kept.
    {"AllFieldsMissing", cmd("NTB"), columnsFrom(1, 78)},
    // Fields that the command leaves out after some were given, also among
    // the twenty skipped ones: every map byte from there on is 0xFF.
    {"FieldsMissingAfterTheFirst", cmd("NTB", {"01"}), columnsFrom(7, 84)},
    {"FieldsMissingAfterTwoMapBytes", cmd("NTB", {"00", "01"}), columnsFrom(15, 92)},
    {"NarrowMapEndedAmongTheSkippedFields", cmd("STB", {"80", "80"}), columnsFrom(1, 78)},
    {"NarrowMapSkipsTwentyFields", tabMap("STB", {"40", "00", "00", "00", "00", "00", "00", "01"}), {1, 63}},
    // Exactly 78 stops are cut at the margin; one more, even from a byte
    // left out, keeps the first 78.
    {"ExactlyTheTableFull", tabMap("NTB", {"FF", "FF", "FF", "FF", "FF", "FF", "FF", "FF", "FF", "FC"}),
     columnsFrom(1, 69)},
    {"ExactlyTheTableFullThenFieldsMissing",
     cmd("NTB", {"FF", "FF", "FF", "FF", "FF", "FF", "FF", "FF", "FF", "FC"}), columnsFrom(1, 78)},
    {"TheLastMapByteMissingFillsTheTableExactly", lastByteLeftOut(), columnsFrom(1, 69)},
    // Every map byte placed however far past the table: the count stays
    // above it.
    {"EveryMapByteFull", tabMap("NTB", {"FF", "FF", "FF", "FF", "FF", "FF", "FF", "FF", "FF", "FF", "FF", "FF", "FF", "FF", "FF", "FF", "FF", "FF", "FF", "FF", "FF", "FF", "FF", "FF", "FF", "FF", "FF", "FF", "FF", "FF", "FF", "FF"}), columnsFrom(1, 78)},
    {"PastTheTableThenFieldsMissing", cmd("NTB", {"FF", "FF", "FF", "FF", "FF", "FF", "FF", "FF", "FF", "FF", "01"}),
     columnsFrom(1, 78)},
    {"SeventyOneStopsThenFieldsMissing", cmd("NTB", {"FF", "FF", "FF", "FF", "FF", "FF", "FF", "FF", "FE"}),
     joined(columnsFrom(1, 71), columnsFrom(73, 79))},
};

INSTANTIATE_TEST_SUITE_P(Maps, TabStops, ::testing::ValuesIn(kTabStopCases),
                         [](const auto& p) { return std::string(p.param.name); });

TEST(TabStops, NarrowMapReachesColumn159AndNoFurther) {
    // 20 map bytes: the last bit is column 159; a 21st map field is not read
    // as a map byte.
    StreamWriter s;
    s.open("STB");
    for (int i = 0; i < 20; ++i) s.text("00").us();
    for (int i = 0; i < 19; ++i) s.text("00").us();
    s.text("01").us().text("80").us().rs();
    SettingsContext ctx(s.str());
    ASSERT_TRUE(ctx.ready());
    putHeaderWord(ctx.header(), header::rightMargin, 200);
    ASSERT_EQ(ctx.nextCommand(), 0);
    EXPECT_EQ(ctx.state().tabCount, 1);
    EXPECT_EQ(ctx.state().tabStops[0], 159);
}

TEST(TabCodes, StoresEachCodeAndTheCount) {
    SettingsContext ctx(cmd("TBT", {"4", "0F", "1A", "2b", "F", "77"}) + "z");
    ASSERT_TRUE(ctx.ready());
    ASSERT_EQ(ctx.nextCommand(), 0);
    EXPECT_EQ(ctx.word(header::tabCount), 4);
    const uint8_t* h = ctx.header();
    EXPECT_EQ(h[header::tabCodeTable + 0], 0x0F);
    EXPECT_EQ(h[header::tabCodeTable + 2], 0x1A);
    EXPECT_EQ(h[header::tabCodeTable + 4], 0x4B);
    // A single digit pairs with the US behind it: 15 x 16 + (31 - 48).
    EXPECT_EQ(h[header::tabCodeTable + 6], 0xDF);
    EXPECT_EQ(h[header::tabCodeTable + 8], 0);  // the field after the count is not a code
    EXPECT_EQ(h[header::tabCodeTable + 1], 0);  // the second byte of an entry stays 0
    EXPECT_EQ(ctx.state().tabCount, 1);
    EXPECT_EQ(ctx.state().tabStops[0], 15);
    EXPECT_EQ(ctx.word(header::tabColumnTable), 15);
    EXPECT_EQ(ctx.rest(), "z");
}

// The table has 78 entries: later codes are read and dropped, the count is
// stored as 78, and the column table behind the code table is untouched.
TEST(TabCodes, CountAboveTheTableIsCut) {
    StreamWriter s;
    s.open("TBT").text("80").us();
    for (int i = 0; i < 80; ++i) s.text("AB").us();
    s.rs().text("z");
    SettingsContext ctx(s.str());
    ASSERT_TRUE(ctx.ready());
    ASSERT_EQ(ctx.nextCommand(), 0);
    EXPECT_EQ(ctx.word(header::tabCount), 78);
    for (int i = 0; i < kTabTableEntries; ++i) EXPECT_EQ(ctx.header()[header::tabCodeTable + 2 * i], 0xAB) << i;
    EXPECT_EQ(ctx.word(header::tabColumnTable), 15);
    EXPECT_EQ(ctx.rest(), "z");
}

// A field longer than the buffer is read to its end; the command is consumed.
TEST(TabCodes, FieldLongerThanTheBufferIsReadToItsEnd) {
    SettingsContext ctx(cmd("TBT", {"1", "1F" + std::string(700, '0')}) + "z");
    ASSERT_TRUE(ctx.ready());
    ASSERT_EQ(ctx.nextCommand(), 0);
    EXPECT_EQ(ctx.header()[header::tabCodeTable], 0x1F);
    EXPECT_EQ(ctx.rest(), "z");
}

// Everything a settings command leaves behind.
struct Outcome {
    int16_t result = 0;
    std::vector<uint8_t> header;
    std::vector<int16_t> stops;  // the stops in use
    std::vector<uint8_t> buffer;
    int64_t units = 0;
    int16_t percent = 0;
    int64_t threshold = 0;
    std::string rest;
};

// One command after `lead` bytes that are read past uncounted, so that it can
// stand across the end of the 8192-byte read buffer; a small progress total
// puts steps among its bytes.
Outcome runSetting(const std::string& command, size_t lead, int64_t total, bool byteByByte) {
    SettingsContext ctx(std::string(lead, 'x') + command + "z");
    Outcome o;
    EXPECT_TRUE(ctx.ready());
    if (!ctx.ready()) return o;
    ctx.rc().byteByByte = byteByByte;
    std::vector<uint8_t> skipped(lead + 1);
    if (lead > 0) readInput(ctx.rc(), skipped.data(), static_cast<int16_t>(lead));
    beginProgress(ctx.rc(), total);
    // Stale bytes in the work buffer, which a short field leaves in place.
    for (int i = 0; i < kWorkBufferSize; ++i) ctx.buffer()[i] = static_cast<uint8_t>('a' + i % 26);
    o.result = ctx.nextCommand();
    o.header.assign(ctx.header(), ctx.header() + kHeaderBlockSize);
    const int used = std::clamp<int>(ctx.state().tabCount, 0, kTabStopEntries);
    o.stops.assign(ctx.state().tabStops, ctx.state().tabStops + used);
    o.buffer.assign(ctx.buffer(), ctx.buffer() + kWorkBufferSize);
    o.units = ctx.units();
    o.percent = ctx.rc().progress.percent;
    o.threshold = ctx.rc().progress.threshold;
    o.rest = ctx.rest();
    return o;
}

// The fields and the command's end read in place give exactly what the byte
// by byte reads give, wherever the command stands in the read buffer and
// wherever the progress steps fall.
TEST(PageSettings, InPlaceReadsMatchTheSingleReads) {
    std::string longCode = "1F" + std::string(600, '0');
    const std::string commands[] = {
        cmd("SFL", {"1", "2", "60"}),
        cmd("SFL", {"1", "2"}),
        cmd("SFL", {"1", "2", "6a0", "junk", "more"}),
        cmd("STP", {"1", "8"}),
        cmd("SBP", {"3", "4"}),
        cmd("SBP"),
        cmd("RSM", {"1", "2", "10", "60"}),
        cmd("RSM", {"1", "2", "0"}),
        cmd("RSM", {"99999", "2", "70000", "-5"}),
        cmd("SPO", {"5"}),
        cmd("TBT", {"4", "0F", "1A", "2b", "77"}),
        cmd("TBT", {"5", "", "F", "1A", "", "9"}),
        cmd("TBT", {"2", "1F" + std::string(1, kRs) + "0", "AB"}),
        cmd("TBT", {"1", longCode}),
        cmd("TBT", {"300"}),
        tabMap("NTB", {"FF", "00", "81", "00", "00", "10"}),
        cmd("NTB", {"FF", "00", "81", "00", "00", "10"}),
        cmd("NTB", {"0", "x1", "1G", "", "100", "f"}),
        cmd("NTB"),
        tabMap("STB", {"40", "00", "00", "01", "00", "00", "00", "01"}),
        cmd("STB", {"80", "80", "80"}),
        cmd("NTB", {"FF", "FF", "FF", "FF", "FF", "FF", "FF", "FF", "FE"}),
        lastByteLeftOut(),
        StreamWriter().open("STB").text("80").us().text("8").str(),  // the input ends inside
        StreamWriter().open("SFL").text("1").us().text("2").str(),
    };
    for (const std::string& command : commands) {
        SCOPED_TRACE(command.substr(0, 60));
        forEachPlacement(command, {int64_t{1} << 40, 700, 45}, [&](size_t lead, int64_t total) {
            const Outcome single = runSetting(command, lead, total, true);
            const Outcome inPlace = runSetting(command, lead, total, false);
            EXPECT_EQ(inPlace.result, single.result);
            EXPECT_EQ(inPlace.header, single.header);
            EXPECT_EQ(inPlace.stops, single.stops);
            EXPECT_EQ(inPlace.buffer, single.buffer);
            EXPECT_EQ(inPlace.units, single.units);
            EXPECT_EQ(inPlace.percent, single.percent);
            EXPECT_EQ(inPlace.threshold, single.threshold);
            EXPECT_EQ(inPlace.rest, single.rest);
        });
    }
}

}  // namespace
}  // namespace mrxt::test
