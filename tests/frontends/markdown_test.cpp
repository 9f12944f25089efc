// Markdown to the stream, element by element, and to the document's lines.
#include <gtest/gtest.h>

#include "document_text.h"
#include "mrxt/frontends.h"
#include "stream_view.h"

namespace mrxt::frontends::test {
namespace {

// One row of the table below. The name becomes part of the test's name, so it must be unique and
// hold no spaces or punctuation.
struct StreamCase {
    const char* name;
    const char* markdown;
    const char* stream;            // as view() shows it
    const char* warning = nullptr;  // when set, the one message the case gives
};

class MarkdownStream : public ::testing::TestWithParam<StreamCase> {};

TEST_P(MarkdownStream, GivesTheCommandsMeant) {
    const StreamCase& c = GetParam();
    Result r = convertMarkdown(c.markdown, {});
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(view(r.stream), c.stream) << c.markdown;
    // A case without a warning text leaves the messages unchecked, so it passes whatever the front
    // end reports.
    if (c.warning != nullptr) {
        std::vector<std::string> got;
        for (const Message& m : r.messages) got.push_back(describe(m));
        EXPECT_EQ(got, std::vector<std::string>{c.warning}) << c.markdown;
    }
}

// In the list cases the second number of STM is the width up to the item's text: "- " gives 2, "-
// [ ] " gives 6, and a nested bullet adds its 2 to the outer 2 and gives 4. Numbers in one list
// share the widest marker, so "9." takes an extra space to match "10. ". In the table case the
// right-aligned d gets a space before it to end under bb. The literal in CodePageLetters is split
// before its last e because a hex escape takes in every hex digit that follows, and e is one.
const StreamCase kStreamCases[] = {
    {"SoftBreakIsASpace", "one\ntwo\n", "one two{HNL}"},
    {"HardBreakKeepsTheParagraph", "one  \ntwo\\\nthree\n", "one{SNL}two{SNL}three{HNL}"},
    {"ParagraphsAreApart", "a\n\nb\n", "a{HNL}{HNL}b{HNL}"},
    {"EmphasisStrongStruck", "*a* **b** ~~c~~\n", "{ITO}a{ITF} {BBT}b{EBT} c{HNL}"},
    // Flag 8 is superscript and there is no strike-through attribute: struck
    // text goes plain, with one warning at the first struck span.
    {"StruckTextPlainWarnedOnce", "a\n\nb **~~c~~** ~~d~~\n\n~~e~~\n", "a{HNL}{HNL}b {BBT}c{EBT} d{HNL}{HNL}e{HNL}",
     "3:5: strike-through has no attribute in these documents; text kept plain"},
    {"SpacesAsTheyCome", "a  b\n", "a  b{HNL}"},
    {"NestedAttributesAddUp", "**b *bi* b**\n", "{BBT}b {ITO}bi{ITF} b{EBT}{HNL}"},
    {"TitleCentredAndBold", "# Title\n", "{BBT}{CTX|0|0|0}Title{ECT}{EBT}{HNL}"},
    {"SecondLevelBold", "## Part\n", "{BBT}Part{EBT}{HNL}"},
    {"LowerLevelsUnderlined", "### Sub\n", "{BUL}Sub{EUL}{HNL}"},
    {"HeadingsHaveSpaceAround", "a\n## H\nb\n", "a{HNL}{HNL}{BBT}H{EBT}{HNL}{HNL}b{HNL}"},
    {"LinkTextThenAddress", "[site](https://x.org/a)\n", "site (https://x.org/a){HNL}"},
    {"AutolinkOnce", "<https://x.org> and www.y.com\n", "https://x.org and www.y.com{HNL}"},
    {"MailAutolinkOnce", "<me@x.org>\n", "me@x.org{HNL}"},
    {"ImageAsAltText", "![a lamp](lamp.png)\n", "a lamp{HNL}"},
    {"CodeSpanAsItStands", "run `make  all` now\n", "run make  all now{HNL}"},
    {"RawHtmlLeftOut", "a <b>b</b> c\n", "a b c{HNL}"},
    {"HtmlBlockLeftOut", "<div>\nx\n</div>\n\ny\n", "y{HNL}"},
    {"RuleCentred", "a\n\n---\n", "a{HNL}{HNL}{CTX|0|0|0}--------------------{ECT}{HNL}"},
    {"BulletsHang", "- a\n- b\n", "- {STM|0|2}a{HNL}- {STM|0|2}b{HNL}"},
    {"LooseListsApart", "- a\n\n- b\n", "- {STM|0|2}a{HNL}{HNL}- {STM|0|2}b{HNL}"},
    {"NumbersAlign", "9. a\n10. b\n", "9.  {STM|0|4}a{HNL}10. {STM|0|4}b{HNL}"},
    {"ParenNumbers", "3) a\n", "3) {STM|0|3}a{HNL}"},
    {"TaskList", "- [ ] a\n- [x] b\n", "- [ ] {STM|0|6}a{HNL}- [x] {STM|0|6}b{HNL}"},
    {"NestedListFurtherIn", "- a\n  - b\n", "- {STM|0|2}a{HNL}{STM|0|2}- {STM|0|4}b{HNL}"},
    {"QuoteIndented", "> q\n", "{STM|0|4}q{HNL}"},
    {"CodeLineByLine", "```\nx  = 1\n\n\ty\n```\n", "{STM|0|4}x  = 1{HNL}{STM|0|4}{HNL}{STM|0|4}        y{HNL}"},
    {"PageBreakWord", "a\n\n\\newpage\n\nb\n", "a{HNL}{HNP}b{HNL}"},
    {"FormFeedLine", "a\n\f\nb\n", "a{HNL}{HNP}b{HNL}"},
    // The document is parsed whole: a link finds a reference defined on
    // another page.
    {"ReferenceOverAPageBreak", "[a][r]\n\f\nb\n\n[r]: https://x.org/r\n", "a (https://x.org/r){HNL}{HNP}b{HNL}"},
    {"FormFeedBetweenItems", "- a\n\f\n- b\n", "- {STM|0|2}a{HNL}{HNP}- {STM|0|2}b{HNL}"},
    {"FormFeedAtTheEnd", "a\n \f\n", "a{HNL}{HNP}"},
    {"TableOnTabStops", "| a | bb |\n|---|---:|\n| ccc | d |\n",
     "{NTB|04|00|00|00|00|00|00|00|00|00|00|00|00|00|00|00|00|00|00|00|00|00|00|00|00|00|00|00|00|00|00|00}"
     "{BBT}a{EBT}{TAB}{BBT}bb{EBT}{HNL}ccc{TAB} d{HNL}"
     "{NTB|00|01|00|00|00|00|00|00|00|00|00|00|00|00|00|00|00|00|00|00|00|00|00|00|00|00|00|00|00|00|00|00}"},
    {"CodePageLetters", "caf\xC3\xA9 \xC2\xA3 Stra\xC3\x9F" "e\n", "caf{WWW:82} {WWW:9C} Stra{WWW:E1}e{HNL}"},
    {"DecomposedLetterFindsItsByte", "cafe\xCC\x81\n", "caf{WWW:82}{HNL}"},
    {"TransliteratedUnderAnAttribute", "**caf\xC3\xA9**\n", "{BBT}cafe{EBT}{HNL}"},
    {"PunctuationToAscii", "\xE2\x80\x9Cq\xE2\x80\x9D \xE2\x80\x94 \xE2\x80\xA6\n", "\"q\" - ...{HNL}"},
    {"OtherScriptsThroughLatin", "\xD0\x9C\xD0\xB8\xD1\x80\n", "Mir{HNL}"},
    {"NoFormIsAQuestionMark", "snow \xE2\x98\x83\n", "snow ?{HNL}"},
    // A body byte from 0xC1 to 0xDF behind a byte above 127 would read as an
    // attribute byte: the second of the two goes in its ASCII form.
    {"BoxLinesNeverReadAsAttributes", "\xE2\x94\x8C\xE2\x94\x80\xE2\x94\x90 \xC3\xA9\xE2\x94\x80\n",
     "{WWW:DA}?{WWW:BF} {WWW:82}?{HNL}"},
    {"AccentBeforeAttributedCapital", "caf\xC3\xA9**A** \xC3\xA9**a**\n", "cafe{BBT}A{EBT} {WWW:82}{BBT}a{EBT}{HNL}"},
    {"LiteralAfterAttributed", "**A**\xE2\x95\xA5 **A**\xC3\xA9\n", "{BBT}A{EBT}? {BBT}A{EBT}{WWW:82}{HNL}"},
};
// The generator puts the case's name where gtest would put an index, so a failure reads
// Elements/MarkdownStream.GivesTheCommandsMeant/SoftBreakIsASpace and one case can be picked with
// a filter.
INSTANTIATE_TEST_SUITE_P(Elements, MarkdownStream, ::testing::ValuesIn(kStreamCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(MarkdownMessages, NameTheLineAndColumnOfEachPlace) {
    Result r = convertMarkdown("ok\n\nsnow \xE2\x98\x83 and <i>x</i>\n\n\xE2\x98\x83\n", {});
    ASSERT_TRUE(r.ok);
    std::vector<std::string> got;
    for (const Message& m : r.messages) got.push_back(describe(m));
    EXPECT_EQ(got, (std::vector<std::string>{
                       "3:6: character U+2603 has no form in the document's character set; written as ?",
                       "3:12: raw HTML left out",
                       "3:16: raw HTML left out",
                       "5:1: character U+2603 has no form in the document's character set; written as ?",
                   }));
    EXPECT_TRUE(r.warnings());
}

// The same letter under two code pages: 850 has a byte for it, 9D, while the default set does not.
// The byte for é is 82 in both.
TEST(MarkdownMessages, CodePage850HoldsWhat437Lacks) {
    Options o;
    o.codepage = 850;
    Result r = convertMarkdown("\xC3\x98re \xC3\xA9\n", o);  // Øre é
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(view(r.stream), "{WWW:9D}re {WWW:82}{HNL}");
    // Here the letter falls back to a plain O. Such a replacement gives no warning, whereas a
    // character that ends as ? does.
    Result r437 = convertMarkdown("\xC3\x98re\n", {});
    EXPECT_EQ(view(r437.stream), "Ore{HNL}");
    EXPECT_FALSE(r437.warnings());
}

struct Utf8Case {
    const char* name;
    std::string input;
    int line;
    size_t offset;
};

class InvalidUtf8 : public ::testing::TestWithParam<Utf8Case> {};

// Both front ends must refuse the input in the same way: no stream, not even for the good text
// before the fault, and a single error, so the conversion does not go on to collect more.
TEST_P(InvalidUtf8, IsRefusedNamingLineAndOffset) {
    const Utf8Case& c = GetParam();
    for (InputKind kind : {InputKind::markdown, InputKind::text}) {
        Result r = convert(kind, c.input, {});
        EXPECT_FALSE(r.ok);
        EXPECT_TRUE(r.stream.empty());
        ASSERT_EQ(r.messages.size(), 1u);
        EXPECT_TRUE(r.messages[0].error);
        EXPECT_EQ(r.messages[0].line, c.line);
        EXPECT_EQ(r.messages[0].offset, c.offset);
        // The offset must also stand in the message text, not just in the field.
        EXPECT_NE(describe(r.messages[0]).find("byte offset " + std::to_string(c.offset)), std::string::npos);
    }
}

// Each row breaks UTF-8 in its own way. C0 AF is a two-byte spelling of the slash, which must take
// one byte; ED A0 80 would be the surrogate U+D800; F4 90 80 80 would be U+110000, one past the
// last code point. In Latin1Byte, E9 opens a three-byte sequence, but a line end follows it.
const Utf8Case kUtf8Cases[] = {
    {"StrayContinuation", "ok\nab\x80", 2, 5},
    {"Overlong", "\xC0\xAF", 1, 0},
    {"CutAtTheEnd", "x\n\ny \xE2\x82", 3, 5},
    {"Surrogate", "\xED\xA0\x80", 1, 0},
    {"BeyondUnicode", "a\xF4\x90\x80\x80", 1, 1},
    {"Latin1Byte", "caf\xE9\n", 1, 3},
};
INSTANTIATE_TEST_SUITE_P(Inputs, InvalidUtf8, ::testing::ValuesIn(kUtf8Cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(FrontMatter, SetsThePageAndOptionsOverIt) {
    const std::string md =
        "---\ntitle: Report\npage-length: 60\nmargins: 12, 72\ntabs: 20,40\nheader: \"Acme {page}\"\n"
        "footer: 'Draft'\n---\nText.\n";
    Converted c = convertAndRead(InputKind::markdown, md);
    ASSERT_TRUE(c.front.ok);
    EXPECT_EQ(c.status, 0);
    EXPECT_TRUE(c.front.warnings());  // the unread key
    ASSERT_EQ(c.front.messages.size(), 1u);
    EXPECT_EQ(describe(c.front.messages[0]),
              "2:1: front matter key \"title\" is not read (only page-length, margins, tabs, header and footer are)");
    EXPECT_EQ(c.pageLength, 60);
    EXPECT_EQ(c.leftMargin, 12);
    EXPECT_EQ(c.rightMargin, 72);
    EXPECT_EQ(c.tabColumns, (std::vector<int>{20, 40}));
    EXPECT_EQ(c.headerLine, "Acme *1*");
    EXPECT_EQ(c.footerLine, "Draft");
    EXPECT_EQ(c.plain, (std::vector<std::string>{"Text."}));

    // Options win key by key, not as a block: page length and footer come from here, while the
    // left margin of 12 still comes from the front matter.
    Options o;
    std::string error;
    ASSERT_TRUE(setPageKey(o.page, "page-length", "50", error));
    ASSERT_TRUE(setPageKey(o.page, "footer", "Page {page}", error));
    Converted over = convertAndRead(InputKind::markdown, md, o);
    EXPECT_EQ(over.pageLength, 50);
    EXPECT_EQ(over.leftMargin, 12);
    EXPECT_EQ(over.footerLine, "Page *1*");
}

// The column is that of the value, not of the key: "margins: " takes nine characters, so 70,10
// starts at column 10. Unlike an unread key, a bad value stops the conversion.
TEST(FrontMatter, ABadValueIsAnErrorAtItsPlace) {
    Result r = convertMarkdown("---\nmargins: 70,10\n---\nx\n", {});
    EXPECT_FALSE(r.ok);
    ASSERT_FALSE(r.messages.empty());
    EXPECT_TRUE(r.messages[0].error);
    EXPECT_EQ(r.messages[0].line, 2);
    EXPECT_EQ(r.messages[0].column, 10);
}

// With no second --- there is no front matter, so the first line is a Markdown rule, drawn as
// centred dashes, and the key is ordinary text that sets nothing.
TEST(FrontMatter, WithoutItsClosingLineIsMarkdown) {
    Result r = convertMarkdown("---\npage-length: 10\n", {});
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(view(r.stream), "{CTX|0|0|0}--------------------{ECT}{HNL}{HNL}page-length: 10{HNL}");
}

struct KeyCase {
    const char* key;
    const char* value;
    bool ok;
};

// The rows stand on both sides of the limits: a page length of 12 is refused and 13 taken, a right
// margin of 70 is taken and 79 refused. Margins and tabs must rise from left to right, and tabs
// may be parted by commas or spaces. An empty header is a valid value; an unknown key is not.
TEST(PageKeys, AcceptWhatFitsTheFormat) {
    const KeyCase cases[] = {
        {"page-length", "66", true},  {"page-length", "0", false},     {"page-length", "x", false},
        {"page-length", "12", false}, {"page-length", "13", true},     {"page-length", "1000", false},
        {"margins", "10,70", true},   {"margins", "10 , 70", true},    {"margins", "70,10", false},
        {"margins", "10,79", false},  {"margins", "10", false},        {"tabs", "8,16,24", true},
        {"tabs", "8 16", true},       {"tabs", "16,8", false},         {"tabs", "0", false},
        {"header", "", true},         {"columns", "2", false},
    };
    for (const KeyCase& c : cases) {
        // A fresh setup for each row, so that no value taken earlier can affect the next one.
        PageSetup p;
        std::string error;
        EXPECT_EQ(setPageKey(p, c.key, c.value, error), c.ok) << c.key << "=" << c.value << ": " << error;
        // The error text must be set exactly when the key is refused.
        EXPECT_EQ(error.empty(), c.ok);
    }
}

// The suffix counts in either case and in the last part of the path alone, so dir.md/file has
// none, and neither does a name that is nothing but .md. Names without a known suffix are taken as
// streams, but an unknown kind word gives nullopt instead of a default.
TEST(InputKinds, FollowTheSuffix) {
    EXPECT_EQ(kindFromName("a/notes.md"), InputKind::markdown);
    EXPECT_EQ(kindFromName("NOTES.MARKDOWN"), InputKind::markdown);
    EXPECT_EQ(kindFromName("x.txt"), InputKind::text);
    EXPECT_EQ(kindFromName("letter.mrx"), InputKind::stream);
    EXPECT_EQ(kindFromName("README"), InputKind::stream);
    EXPECT_EQ(kindFromName("dir.md/file"), InputKind::stream);
    EXPECT_EQ(kindFromName(".md"), InputKind::stream);
    EXPECT_EQ(kindFromWord("text"), InputKind::text);
    EXPECT_EQ(kindFromWord("pdf"), std::nullopt);
}

// The layout as the document holds it.
TEST(MarkdownDocument, ListsHangTablesAlignCodeStands) {
    const std::string md =
        "Intro.\n\n"
        "- a first item whose words run on well past the end of one line, so that it wraps under its text\n"
        "  1. and a nested one that is also long enough to wrap around to a second line of its own\n\n"
        "> a quotation that goes on long enough to be wrapped at least once by the layout, indented\n\n"
        "| Item | Qty |\n|------|----:|\n| Desk lamp | 2 |\n| Board | 12 |\n\n"
        "```\nif (a)   {\n    b();   // a comment that runs far beyond the right margin of the page, kept\n}\n```\n";
    Converted c = convertAndRead(InputKind::markdown, md);
    ASSERT_TRUE(c.front.ok);
    EXPECT_EQ(c.status, 0);
    // The filter marks commands it does not know, so 0 means it knew all that the front end wrote.
    EXPECT_EQ(c.unknownMarks, 0u);
    EXPECT_TRUE(c.wellFormed);
    // Wrapped lines return to the column of their item's text: 2 for the bullet, 5 for the number
    // nested in it. In the table, Qty, 2 and 12 end in the same column; the head looks wider
    // because of its attribute marks. The long code line is cut inside the word "the", as code is
    // not wrapped between words, and its rest starts at the code indent of 4 again. An empty line
    // reads back as one space.
    EXPECT_EQ(c.lines, (std::vector<std::string>{
                           "Intro.",
                           " ",
                           "- a first item whose words run on well past the end of one line, so",
                           "  that it wraps under its text",
                           "  1. and a nested one that is also long enough to wrap around to a",
                           "     second line of its own",
                           " ",
                           "    a quotation that goes on long enough to be wrapped at least",
                           "    once by the layout, indented",
                           " ",
                           "[2:Item]       [2:Qty]",
                           "Desk lamp    2",
                           "Board       12",
                           " ",
                           "    if (a)   {",
                           "        b();   // a comment that runs far beyond the right margin of th",
                           "    e page, kept",
                           "    }",
                       }));
}

// One cell too wide changes the whole table, not just its own row: the short row b is written in
// the same form. Each cell then gets a line led by its column's heading, wrapped text goes in by
// 2, and an empty line parts the rows.
TEST(MarkdownDocument, WideTablesFallBackToOneCellALine) {
    const std::string note = "a note of many words that together are far too wide for one column of a table";
    const std::string md = "| Name | Note |\n|---|---|\n| a | " + note + " |\n| b | short |\n";
    Converted c = convertAndRead(InputKind::markdown, md);
    ASSERT_TRUE(c.front.ok);
    EXPECT_EQ(c.status, 0);
    EXPECT_EQ(c.lines, (std::vector<std::string>{
                           "[2:Name] | [2:Note]",
                           " ",
                           "[2:Name:] a",
                           "[2:Note:] a note of many words that together are far too wide for one",
                           "  column of a table",
                           " ",
                           "[2:Name:] b",
                           "[2:Note:] short",
                       }));
}

}  // namespace
}  // namespace mrxt::frontends::test
