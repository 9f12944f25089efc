// Plain text to the stream and to the document's lines.
#include <gtest/gtest.h>

#include "document_text.h"
#include "mrxt/frontends.h"
#include "stream_view.h"

namespace mrxt::frontends::test {
namespace {

// The name becomes part of the test's name and must be unique, as in the Markdown cases.
struct TextCase {
    const char* name;
    const char* text;
    const char* stream;
};

class TextStream : public ::testing::TestWithParam<TextCase> {};

TEST_P(TextStream, GivesTheCommandsMeant) {
    const TextCase& c = GetParam();
    Result r = convertText(c.text, {});
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(view(r.stream), c.stream);
}

// Lines with a leading indent or a tab are kept as they stand and end the paragraph around them;
// other neighbouring lines are joined. A tab fills up to the next multiple of 8: in the tab case x
// lands on column 8 and needs 7 spaces to bring y to 16. A form feed breaks the page even in the
// middle of a line.
const TextCase kTextCases[] = {
    {"LinesOfAParagraphJoin", "Hello world.\nSecond line.\n", "Hello world. Second line.{HNL}"},
    {"BlankLinesKept", "a\n\n\nb\n", "a{HNL}{HNL}{HNL}b{HNL}"},
    {"CarriageReturnsLeftOut", "a\r\nb\r\n\r\nc", "a b{HNL}{HNL}c{HNL}"},
    {"IndentedLineAsItStands", "Para\n    x   y\nmore\n", "Para{HNL}    x   y{HNL}more{HNL}"},
    {"TabsToEveryEighthColumn", "\tx\ty\n", "        x       y{HNL}"},
    {"LineWithATabKept", "Name\tQty\n", "Name    Qty{HNL}"},
    {"FormFeedLine", "a\n\f\nb\n", "a{HNL}{HNP}b{HNL}"},
    {"FormFeedInALine", "a\fb\n", "a{HNL}{HNP}b{HNL}"},
    {"LettersOfTheCodePage", "na\xC3\xAFve \xC2\xBD\n", "na{WWW:8B}ve {WWW:AB}{HNL}"},
    {"NoTrailingSpaces", "    x   \n", "    x{HNL}"},
};
INSTANTIATE_TEST_SUITE_P(Lines, TextStream, ::testing::ValuesIn(kTextCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(TextDocument, ReflowsParagraphsAndKeepsTheRest) {
    const std::string text =
        "This paragraph was typed with short lines,\nas text files often are, and the\n"
        "document reflows it to the page width so that its lines are filled.\n\n"
        "    indented   stays\n"
        "Col1\tCol2\tCol3\n";
    // Tab stops set here replace the steps of eight: Col1 is followed by 16 spaces, which bring
    // Col2 to column 20, and Col3 stands at 40.
    Options o;
    std::string error;
    ASSERT_TRUE(setPageKey(o.page, "tabs", "20,40", error));
    Converted c = convertAndRead(InputKind::text, text, o);
    ASSERT_TRUE(c.front.ok);
    EXPECT_EQ(c.status, 0);
    EXPECT_EQ(c.tabColumns, (std::vector<int>{20, 40}));
    EXPECT_EQ(c.plain, (std::vector<std::string>{
                           "This paragraph was typed with short lines, as text files often are, and",
                           "the document reflows it to the page width so that its lines are filled.",
                           " ",
                           "    indented   stays",
                           "Col1                Col2                Col3",
                       }));
}

TEST(TextDocument, PageSetUpReachesTheHeaderBlock) {
    Options o;
    std::string error;
    ASSERT_TRUE(setPageKey(o.page, "page-length", "72", error));
    ASSERT_TRUE(setPageKey(o.page, "margins", "5,75", error));
    ASSERT_TRUE(setPageKey(o.page, "header", "Minutes #3 - page {page} of the caf\xC3\xA9", error));
    Converted c = convertAndRead(InputKind::text, "x\n\f\ny\n", o);
    ASSERT_TRUE(c.front.ok);
    EXPECT_EQ(c.status, 0);
    EXPECT_EQ(c.pageLength, 72);
    EXPECT_EQ(c.leftMargin, 5);
    EXPECT_EQ(c.rightMargin, 75);
    // {page} turns into the page mark, the # stays an ordinary character, and é takes its single
    // code page byte, 82, in the header as it does in the body.
    EXPECT_EQ(c.headerLine, "Minutes #3 - page *1* of the caf\x82");
    // The page break reads back as a line of its own, *N*.
    EXPECT_EQ(c.plain, (std::vector<std::string>{"x", "*N*", "y"}));
}

// setPageKey takes 10,40 without complaint; the widening happens in the conversion. The left
// margin stays and the right one moves out to 10 + 60 = 70. The result is still ok, with the
// change told in one message.
TEST(TextDocument, MarginsTheFormatWidensAreReported) {
    Options o;
    std::string error;
    ASSERT_TRUE(setPageKey(o.page, "margins", "10,40", error));
    Result r = convertText("x\n", o);
    ASSERT_TRUE(r.ok);
    ASSERT_EQ(r.messages.size(), 1u);
    EXPECT_EQ(r.messages[0].text,
              "margins 10,40 become 10,70: the format keeps the left margin at 1 or more and the text at least 60 "
              "columns wide");
}

}  // namespace
}  // namespace mrxt::frontends::test
