// The exports: plain text line by line and on printed pages, Markdown with
// its paragraphs rebuilt, and HTML; the characters every export writes.
#include <gtest/gtest.h>

#include <mrxt/export.h>

#include <sstream>

#include "hand_document.h"

namespace mrxt::readertest {
namespace {

using namespace mrxt::reader;

std::string exported(const std::string& bytes, ExportOptions options) {
    std::unique_ptr<Source> source = bytesSource(bytes);
    Reader reader(*source);
    std::ostringstream out;
    std::string error;
    EXPECT_TRUE(exportDocument(reader, out, options, error)) << error;
    return out.str();
}

ExportOptions as(Format format, bool pages = false) {
    ExportOptions o;
    o.format = format;
    o.pages = pages;
    return o;
}

TEST(Export, WritesEachCharacterAsTheScreenShowedIt) {
    const struct {
        uint8_t byte;
        uint8_t flags;
        bool stray;
        const char* utf8;
    } cases[] = {
        {'a', 0, false, "a"},          {'a', 2, false, "a"},          {0x82, 0, false, "\xc3\xa9"},
        {0x01, 0, false, "\xe2\x98\xba"}, {0x09, 0, false, "\t"},     {0x14, 0, false, "\xc2\xb6"},
        {0x1f, 0, false, "\xe2\x96\xbc"}, {0x7f, 0, false, "\xe2\x8c\x82"}, {0x00, 0, false, "\xef\xbf\xbd"},
        {0xd2, 0, true, "\xef\xbf\xbd"},
    };
    for (const auto& c : cases) {
        Char ch;
        ch.byte = c.byte;
        ch.flags = c.flags;
        ch.stray = c.stray;
        EXPECT_EQ(exportedCharacter(ch, CodePage::standard()), c.utf8) << int(c.byte);
    }
}

TEST(Export, TextGivesTheLinesAndWhatTheCommandLinesMean) {
    HandDocument d;
    d.body += "Dear Sir,\x0d*N*\x0d\xc2\xd2\xef\xd2\xec\xd2\xe4\xd2 Caf\x82\x0d*PRINTER LPT1*\x0d*JY YES*\x0d"
              "tab\x09here \x01  \x0d \x0d" "end\x0d\x0eLater\x0d";
    // Spaces at a line's end are left out, so the filter's empty line (one
    // space) is an empty line.
    EXPECT_EQ(exported(d.bytes(false), as(Format::text)),
              "Dear Sir,\n\fBold Caf\xc3\xa9\ntab\there \xe2\x98\xba\n\nend\n");
    // The space the filter writes before the end-of-text byte is no line.
    HandDocument closed;
    closed.body += "Last line.\x0d ";
    EXPECT_EQ(exported(closed.bytes(), as(Format::text)), "Last line.\n");
}

TEST(Export, TextPagesLayTheBodyOutOnSheets) {
    HandDocument d;
    d.word(0x000, 8);
    d.word(0x002, 2);
    d.word(0x004, 2);
    d.word(0x00A, 4);
    d.word(0x00C, 23);
    d.text(0x148, "Page *1*");  // number 0: centred between the margins
    d.text(0x22E, "- *1* -");   // footer line 2 only, number 1: from the left margin
    d.word(0x338, 1);
    d.body += "one\x0dtwo\x0dthree\x0d*J x*\x0d" "four\x0d" "five\x0d*N*\x0dsix\x0d";
    const std::string header = "           Page ";
    const std::string footer = "    - ";
    EXPECT_EQ(exported(d.bytes(), as(Format::text, true)),
              header + "1\n\n    one\n    two\n    three\n    four\n\n" + footer + "1 -\n\f" +
              header + "2\n\n    five\n\n\n\n\n" + footer + "2 -\n\f" +
              header + "3\n\n    six\n\n\n\n\n" + footer + "3 -\n");
}

TEST(Export, TextPagesOfADamagedHeaderFallBackToAStandardSheet) {
    HandDocument d;
    d.word(0x000, 0);
    d.word(0x00A, -5);
    d.body += "text\x0d";
    ExportOptions o = as(Format::text, true);
    o.lenient = true;
    std::string out = exported(d.bytes(), o);
    // 66 lines: 6 above, the text from column 0, 59 below it.
    EXPECT_EQ(out, std::string(6, '\n') + "text\n" + std::string(59, '\n'));
}

// Lines of a document whose margins hold 30 characters, as its widest line does.
HandDocument laidOut() {
    HandDocument d;
    d.word(10, 10);
    d.word(12, 39);
    d.body += "The quick brown fox jumps over\x0d"  // 30 characters: the next word did not fit
              "the lazy dog.\x0d"                   // short: its writer ended it
              "Next line here\x0d \x0d";
    // A centred line wholly in bold, then a plain centred line.
    d.body += "        \xc3\xd2\xe5\xd2\xee\xd2\xf4\xd2\xf2\xd2\xe5\xd2\xe4\xd2 \xd4\xd2\xe9\xd2\xf4\xd2\xec\xd2\xe5\xd2"
              "\x0d \x0d         a plain one\x0d \x0d";
    // Columns at tab stops, the first row in bold.
    d.body += "\xce\xd2\xe1\xd2\xed\xd2\xe5\xd2      \xc1\xd2\xe7\xd2\xe5\xd2\x0d" "Ann       31\x0d" "Bob       4\x0d \x0d";
    d.body += "*N*\x0d" "Costs 5 * 3 [x] <b> #1\x0d"
              // Italic, underline, superscript, bold italic, subscript (flags 4 and 8).
              "\xe9\xd4\xf4\xd4 \xf5\xd1\xee\xd1 \xf3\xd8\xf4\xd8 \xe2\xd6\xe9\xd6 \xf3\xdc\xe2\xdc\x0d"
              " \x0d";
    // A dash at the start of a line behind a full one: the wrap put it there.
    d.body += "A line that ends the wrap here\x0d" "- and a dash goes on\x0d \x0d";
    // List items, the lines of an item under its text, a list within an item.
    d.body += "- item\x0d" "  under it\x0d" "  1. inner\x0d" "- next\x0d" "1. first\x0d";
    return d;
}

TEST(Export, MarkdownRebuildsParagraphsAndKeepsTheLayoutReadable) {
    EXPECT_EQ(exported(laidOut().bytes(), as(Format::markdown)),
              "The quick brown fox jumps over the lazy dog.\\\n"
              "Next line here\n"
              "\n"
              "# Centred Title\n"
              "\n"
              "<div align=\"center\">\n\na plain one\n\n</div>\n"
              "\n"
              "| **Name** | **Age** |\n| --- | --- |\n| Ann | 31 |\n| Bob | 4 |\n"
              "\n"
              "\\newpage\n"
              "\n"
              "Costs 5 \\* 3 \\[x\\] \\<b\\> \\#1\\\n"
              "*it* <u>un</u> <sup>st</sup> ***bi*** <sub>sb</sub>\n"
              "\n"
              "A line that ends the wrap here - and a dash goes on\n"
              "\n"
              "- item\\\n  under it\n  1. inner\n- next\n\n1. first\n");
}

// A short document has no wrapped line to measure: its lines are judged
// against the header's margins (10 to 70 here), and a line centred from
// column 0 to the right margin, as some hosts centre, is centred.
TEST(Export, MarkdownOfAShortDocumentGoesByTheMargins) {
    const struct {
        std::string body;
        const char* markdown;
    } cases[] = {
        {"The first line ends here\x0d" "and the paragraph goes on.\x0d",
         "The first line ends here\\\nand the paragraph goes on.\n"},
        {std::string(32, ' ') + "Title\x0d", "<div align=\"center\">\n\nTitle\n\n</div>\n"},
    };
    for (const auto& c : cases) {
        HandDocument d;
        d.body += c.body;
        EXPECT_EQ(exported(d.bytes(), as(Format::markdown)), c.markdown);
    }
}

TEST(Export, MarkdownKeepsAttributesAcrossTheSpacesBetweenWords) {
    HandDocument d;
    // Under bold: two words, a space the filter wrote plain between them.
    d.body += "say \xe8\xd2\xe9\xd2 \xf4\xd2\xe8\xd2\xe5\xd2\xf2\xd2\xe5\xd2 now\x0d";
    EXPECT_EQ(exported(d.bytes(), as(Format::markdown)), "say **hi there** now\n");
}

TEST(Export, HtmlEscapesTheTextAndMarksTheLayout) {
    ExportOptions o = as(Format::html);
    o.title = "<letter> & co";
    HandDocument d = laidOut();
    d.text(0x148, "Page *1*");
    std::string html = exported(d.bytes(), o);
    for (const char* part : {
             "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n",
             "<title>&lt;letter&gt; &amp; co</title>",
             "<header>Page #</header>",
             "<p>The quick brown fox jumps over\nthe lazy dog.<br>\nNext line here</p>",
             "<p class=\"centre\"><strong>Centred Title</strong></p>",
             "<table>\n<tr><td><strong>Name</strong></td><td><strong>Age</strong></td></tr>",
             "<hr class=\"page\">",
             "Costs 5 * 3 [x] &lt;b&gt; #1<br>",
             "<em>it</em> <u>un</u> <sup>st</sup> <strong><em>bi</em></strong> <sub>sb</sub></p>",
             "<ul>\n<li>item<br>\nunder it\n<ol>\n<li>inner</li>\n</ol></li>\n<li>next</li>\n</ul>\n"
             "<ol>\n<li>first</li>\n</ol>\n",
             "</main>\n</body>\n</html>\n",
         }) {
        EXPECT_NE(html.find(part), std::string::npos) << part << "\nin:\n" << html;
    }
    EXPECT_EQ(html.find("<aside"), std::string::npos);  // no list of problems in a sound document
}

TEST(Export, LenientExportsMarkWhatCannotBeRead) {
    HandDocument d;
    d.body += "ok \xc1\xd1\xd1 text\x0d";
    ExportOptions o = as(Format::html);
    o.lenient = true;
    std::string html = exported(d.bytes(), o);
    EXPECT_NE(html.find("<aside class=\"problems\">"), std::string::npos) << html;
    EXPECT_NE(html.find("offset 1031: attribute byte 0xD1 stands without its character"), std::string::npos) << html;
    EXPECT_NE(html.find("ok <u>A</u>\xef\xbf\xbd text"), std::string::npos) << html;
    EXPECT_EQ(exported(d.bytes(), as(Format::text)), "ok A\xef\xbf\xbd text\n");
}

TEST(Export, KnowsItsFormatsByNameAndSuffix) {
    const struct {
        const char* path;
        std::optional<Format> format;
    } paths[] = {
        {"a.txt", Format::text},     {"dir.v2/A.TXT", Format::text}, {"a.md", Format::markdown},
        {"a.markdown", Format::markdown}, {"a.html", Format::html},   {"a.htm", Format::html},
        {"a.doc", std::nullopt},      {"txt", std::nullopt},         {"dir.md/file", std::nullopt},
        {".txt", Format::text},
    };
    for (const auto& p : paths) EXPECT_EQ(formatOfPath(p.path), p.format) << p.path;
    EXPECT_EQ(formatNamed("markdown"), Format::markdown);
    EXPECT_EQ(formatNamed("md"), Format::markdown);
    EXPECT_EQ(formatNamed("html"), Format::html);
    EXPECT_EQ(formatNamed("text"), Format::text);
    EXPECT_EQ(formatNamed("pdf"), std::nullopt);
}

}  // namespace
}  // namespace mrxt::readertest
