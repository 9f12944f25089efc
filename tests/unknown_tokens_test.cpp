// Unknown commands over a run context: the silent list, the marks in the text,
// the exception list's exact bytes, and every failing write to the list.
#include <gtest/gtest.h>

#include <cstdio>
#include <set>

#include "support/command_context.h"
#include "tokens/token_table.h"
#include "support/stream_writer.h"
#include "support/token_spelling.h"

namespace mrxt::test {
namespace {

constexpr uint16_t kListOptions = 0x0189;  // "/PE" with the options always given
constexpr uint16_t kMarkOptions = 0x01A9;  // "/PC"

std::string titleBlock(const std::string& documentPath) {
    return std::string("MERIDIAN TEXT Exception List \0\r\nFor file ==> \0", 46) + documentPath + "\r\n\r\n";
}

std::string chars(Token token) { return std::string(token.characters.data(), 3); }

// An unknown command with a field that holds a nested command, then text.
StreamWriter unknownWithNested(Token token) {
    StreamWriter s;
    s.open(token).text("f").us().cmd("HSP").text("g").rs().text("z");
    return s;
}

std::string listPath(CommandContext& ctx) { return ctx.dir().file("except.lst"); }

TEST(SilentTokens, AreConsumedToTheFirstRsUnderEveryOption) {
    // First and last of the list, a code listed twice, and the one that page
    // header text also knows.
    for (uint16_t code : {0x10C8, 0x41E5, 0x1924, 0x60C8}) {
        for (uint16_t options : {uint16_t{0x0181}, kListOptions, kMarkOptions}) {
            CommandContext ctx(unknownWithNested(code).str(), options);
            ASSERT_TRUE(ctx.ready());
            ASSERT_EQ(openExceptionList(ctx.rc(), listPath(ctx).c_str()), 0);
            EXPECT_EQ(ctx.nextCommand(), 0) << std::hex << code;
            EXPECT_EQ(ctx.rest(), "g\x1ez") << std::hex << code;
            EXPECT_EQ(ctx.document(), "") << std::hex << code << " " << options;
            closeExceptionList(ctx.rc());
            EXPECT_EQ(readFile(listPath(ctx)), "") << std::hex << code << " " << options;
        }
    }
}

// The whole silent list, and the codes one bit away from each of its codes
// (in the first, second and third character) that stand on no list: the
// silent ones leave no mark, the others are marked.
TEST(SilentTokens, AreToldApartFromTheirNeighbours) {
    const std::set<uint16_t> silent = {
        tokenCode("SOD"), 0x10C8, tokenCode("EOD"), 0x21AD, 0x5AF0, 0x5890, 0x5AE9, 0x5889, 0x60C8, 0x32B2, 0x22F6,
        0x26F6, 0x20CF, 0x0464, 0x50D2, 0x3E82, 0x4C2D, 0x126D, 0x2217, 0x5F38, 0x7E77, 0x8277,
        0x1924, 0x4E09, tokenCode("STB"), tokenCode("NTB"), 0x2031, 0x20D2, 0x8217, 0x2673, 0x49E6,
        0x5DAD, 0x42F4, 0x0D30, 0x4C6D, 0x12ED, 0x2617, 0x1124, 0x41E5,
    };
    auto marked = [](uint16_t code) {
        CommandContext ctx(StreamWriter().cmd(code).text("z").str(), kMarkOptions);
        EXPECT_TRUE(ctx.ready());
        EXPECT_EQ(ctx.nextCommand(), 0) << std::hex << code;
        EXPECT_EQ(ctx.rest(), "z") << std::hex << code;
        return ctx.document() == "<" + chars(code) + "> ";
    };
    int checked = 0;
    for (uint16_t code : silent) {
        // Rows of the token table are found there first.
        if (findTokenRow(code) != nullptr) continue;
        EXPECT_FALSE(marked(code)) << std::hex << code;
        for (uint16_t bit : {uint16_t{1}, uint16_t{1 << 6}, uint16_t{1 << 10}}) {
            const auto near = static_cast<uint16_t>(code ^ bit);
            if (silent.count(near) != 0 || findTokenRow(near) != nullptr || (near >> 10) > 37) continue;
            EXPECT_TRUE(marked(near)) << std::hex << near;
            ++checked;
        }
    }
    EXPECT_GT(checked, 60);
}

TEST(UnknownTokens, WithoutReportsLeaveNoTrace) {
    CommandContext ctx(unknownWithNested("ABC").str(), 0x0181);
    ASSERT_TRUE(ctx.ready());
    EXPECT_EQ(ctx.nextCommand(), 0);
    EXPECT_EQ(ctx.rest(), "z");
    EXPECT_EQ(ctx.document(), "");
}

TEST(UnknownTokens, MarkStandsInTheTextOutsideColumnAndBodyLength) {
    CommandContext ctx(unknownWithNested("ABC").str(), kMarkOptions);
    ASSERT_TRUE(ctx.ready());
    ctx.state().column = 40;
    uint16_t before = ctx.state().bodyLength;
    EXPECT_EQ(ctx.nextCommand(), 0);
    EXPECT_EQ(ctx.rest(), "z");
    EXPECT_EQ(ctx.state().column, 40);
    EXPECT_EQ(ctx.state().bodyLength, before);
    EXPECT_EQ(ctx.document(), "<ABC> ");
    // Every byte of the command is counted, nested command included.
    EXPECT_EQ(ctx.units(), 15);
}

TEST(UnknownTokens, MarkCarriesTheCharactersAsTheyStood) {
    // Small letters and punctuation pack to codes of their own; the mark
    // repeats the bytes of the stream, not a decoding of the code.
    StreamWriter s;
    s.text(std::string(1, kEsc)).byte(kGs).text("a!?").rs();
    CommandContext ctx(s.str(), kMarkOptions);
    ASSERT_TRUE(ctx.ready());
    EXPECT_EQ(ctx.nextCommand(), 0);
    EXPECT_EQ(ctx.document(), "<a!?> ");
}

TEST(ExceptionList, GetsTheTitleOnceAndAnEntryPerToken) {
    StreamWriter s = unknownWithNested("ABC");
    s.cmd("OS4", {"1", "2"});
    CommandContext ctx(s.str(), kListOptions);
    ASSERT_TRUE(ctx.ready());
    ASSERT_EQ(openExceptionList(ctx.rc(), listPath(ctx).c_str()), 0);
    EXPECT_EQ(ctx.nextCommand(), 0);
    ASSERT_EQ(ctx.readByte(), 'z');
    EXPECT_EQ(ctx.nextCommand(), 0);
    EXPECT_EQ(closeExceptionList(ctx.rc()), 0);
    EXPECT_EQ(readFile(listPath(ctx)),
              titleBlock(ctx.state().documentPath) + "<ABC>\r\n<" + chars("OS4") + ">\r\n");
    EXPECT_EQ(ctx.document(), "");
}

TEST(ExceptionList, AppendsToWhatIsThere) {
    CommandContext ctx(StreamWriter().cmd("ABC").str(), kListOptions);
    ASSERT_TRUE(ctx.ready());
    writeFile(listPath(ctx), "earlier\r\n");
    ASSERT_EQ(openExceptionList(ctx.rc(), listPath(ctx).c_str()), 0);
    EXPECT_EQ(ctx.nextCommand(), 0);
    closeExceptionList(ctx.rc());
    EXPECT_EQ(readFile(listPath(ctx)), "earlier\r\n" + titleBlock(ctx.state().documentPath) + "<ABC>\r\n");
}

TEST(ExceptionList, IsOnlyOpenedForListReports) {
    struct Case {
        uint16_t options;
        bool created;
    };
    for (Case c : {Case{0x0181, false}, Case{kMarkOptions, false}, Case{kListOptions, true}}) {
        CommandContext ctx("", c.options);
        EXPECT_EQ(openExceptionList(ctx.rc(), listPath(ctx).c_str()), 0);
        EXPECT_EQ(closeExceptionList(ctx.rc()), 0);
        EXPECT_EQ(exists(listPath(ctx)), c.created) << std::hex << c.options;
        if (c.created) {
            EXPECT_EQ(readFile(listPath(ctx)), "");
        }
    }
}

// A list that cannot be opened is found out at the first token to be listed.
TEST(ExceptionList, ThatCannotBeOpenedEndsTheRunAtTheFirstListedToken) {
    enum class Why { missingDirectory, refusedPath, namesTheIntermediateFile };
    for (Why why : {Why::missingDirectory, Why::refusedPath, Why::namesTheIntermediateFile}) {
        StreamWriter s;
        s.cmd("HFD").cmd("ABC", {"x"}).text("z");
        CommandContext ctx(s.str(), kListOptions);
        ASSERT_TRUE(ctx.ready());
        std::string path = listPath(ctx);
        if (why == Why::missingDirectory) path = ctx.dir().file("none/except.lst");
        if (why == Why::refusedPath) ctx.state().exceptionListPathRefused = true;
        if (why == Why::namesTheIntermediateFile) {
            path = ctx.dir().file("in.tmp");
            std::snprintf(ctx.state().intermediatePath, kPathCapacity, "%s", path.c_str());
        }
        std::string inputBefore = readFile(ctx.dir().file("in.tmp"));
        EXPECT_EQ(openExceptionList(ctx.rc(), path.c_str()), 6) << static_cast<int>(why);
        EXPECT_EQ(ctx.nextCommand(), 0) << "the silent list needs no list";
        EXPECT_EQ(ctx.nextCommand(), 7) << static_cast<int>(why);
        EXPECT_EQ(readFile(ctx.dir().file("in.tmp")), inputBefore);
        if (why == Why::refusedPath) {
            EXPECT_FALSE(exists(path));
        }
    }
}

struct ListWriteFault {
    const char* name;
    FileOp op;          // write: an error; writeNothing: a full disk
    uint32_t failAt;    // the list's writes: 1 the title block, 2 the entry
    int16_t result;
    int16_t status;     // latched
    int listPieces;     // how much of title and entry the list holds
    bool consumed;      // the command was read to its end
};

void PrintTo(const ListWriteFault& c, std::ostream* os) { *os << c.name; }

class ExceptionListWrites : public ::testing::TestWithParam<ListWriteFault> {};

TEST_P(ExceptionListWrites, AreCheckedOneByOne) {
    const ListWriteFault& f = GetParam();
    StreamWriter s;
    s.cmd("ABC", {"x"}).text("z");
    CommandContext ctx(s.str(), kListOptions);
    ASSERT_TRUE(ctx.ready());
    ASSERT_EQ(openExceptionList(ctx.rc(), listPath(ctx).c_str()), 0);
    ctx.rc().files.failOp = f.op;
    ctx.rc().files.failAt = ctx.rc().files.calls[static_cast<int>(FileOp::write)] + f.failAt;
    EXPECT_EQ(ctx.nextCommand(), f.result);
    EXPECT_TRUE(ctx.rc().files.faultMet);
    EXPECT_EQ(ctx.state().statusCode, f.status);
    EXPECT_EQ(ctx.state().cancelFlag, f.status != 0 ? 1 : 0);
    EXPECT_EQ(ctx.rest(), f.consumed ? "z" : "x\x1f\x1ez");
    closeExceptionList(ctx.rc());

    const std::string path = ctx.state().documentPath;
    const std::string pieces[] = {std::string("MERIDIAN TEXT Exception List \0", 30), "\r\n",
                                  std::string("For file ==> \0", 14), path, "\r\n", "\r\n", "<ABC", ">\r\n"};
    std::string expected;
    for (int i = 0; i < f.listPieces; ++i) expected += pieces[i];
    EXPECT_EQ(readFile(listPath(ctx)), expected);
}

const ListWriteFault kListWriteFaults[] = {
    {"ErrorInTheTitle", FileOp::write, 1, 7, 0, 0, false},
    // The entry is written whole after its command has been read.
    {"ErrorInTheEntry", FileOp::write, 2, 7, 0, 6, true},
    // A full disk stops the reading; the list gets no fragment after the gap.
    {"FullDiskInTheTitle", FileOp::writeNothing, 1, 0, 4, 0, true},
    {"FullDiskInTheEntry", FileOp::writeNothing, 2, 0, 4, 6, true},
};

INSTANTIATE_TEST_SUITE_P(Faults, ExceptionListWrites, ::testing::ValuesIn(kListWriteFaults),
                         [](const auto& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace mrxt::test
