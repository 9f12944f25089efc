// Document -> Markdown -> document: a document read back as Markdown and
// written again through the Markdown front end, with the page set-up of its
// header, gives the same body where Markdown can say what the body holds.
// Where it cannot, the table below says which construct is lost, and the
// test holds the table to it: such a case must still differ.
#include <gtest/gtest.h>

#include <mrxt/export.h>
#include <mrxt/frontends.h>

#include <fstream>
#include <sstream>

#include "bench/streams.h"
#include "support/run_helpers.h"
#include "support/test_files.h"

namespace mrxt::readertest {
namespace {

using namespace mrxt::reader;

// The document the filter writes for a stream.
std::string documentOf(const std::string& stream) {
    test::TempDir dir;
    test::RunResult run = test::runText(dir, stream);
    EXPECT_TRUE(run.status == 0 || run.status == 12) << "status " << run.status;
    return run.document;
}

std::string markdownOf(const std::string& document) {
    std::unique_ptr<Source> source = bytesSource(document);
    Reader reader(*source);
    EXPECT_TRUE(reader.layout().wellFormed());
    ExportOptions options;
    options.format = Format::markdown;
    std::ostringstream out;
    std::string error;
    EXPECT_TRUE(exportDocument(reader, out, options, error)) << error;
    return out.str();
}

std::string pageLine(const TextField& field) {
    std::string text = field.text.substr(0, static_cast<size_t>(std::max(field.length, 0)));
    for (size_t at; (at = text.find("*1*")) != std::string::npos;) text.replace(at, 3, "{page}");
    return text;
}

// The page set-up the header holds, as a user gives it to the front end:
// what differs from the format's defaults (66 lines, margins 10 and 70, a
// tab stop at 15, no page header or footer).
frontends::PageSetup setupOf(const std::string& document) {
    std::unique_ptr<Source> source = bytesSource(document);
    Reader reader(*source);
    const Header& h = reader.layout().header;
    frontends::PageSetup page;
    if (h.pageLength != 66) page.pageLength = h.pageLength;
    if (h.leftMargin != 10 || h.rightMargin != 70) {
        page.leftMargin = h.leftMargin;
        page.rightMargin = h.rightMargin;
    }
    std::vector<int> tabs;
    for (const TabStop& t : h.tabs) tabs.push_back(t.column);
    if (tabs != std::vector<int>{15}) page.tabs = tabs;
    if (std::string header = pageLine(h.headerLines[0]); !header.empty()) page.header = header;
    if (std::string footer = pageLine(h.footerLines[0]); !footer.empty()) page.footer = footer;
    return page;
}

// The body as lines, attributed runs written [FLAGS:text], command lines
// marked, for a readable difference.
std::vector<std::string> bodyLines(const std::string& document) {
    std::unique_ptr<Source> source = bytesSource(document);
    Document doc;
    std::string error;
    EXPECT_TRUE(readDocument(*source, doc, error)) << error;
    std::vector<std::string> out;
    for (const Line& line : doc.lines) {
        std::string text = line.isCommand() ? "cmd " : "";
        for (const Run& run : line.runs()) {
            text += run.flags == 0 ? run.bytes : "[" + flagList(run.flags) + ":" + run.bytes + "]";
        }
        out.push_back(text);
    }
    return out;
}

// The first line where two bodies part, for the failure message.
std::string firstDifference(const std::vector<std::string>& a, const std::vector<std::string>& b) {
    for (size_t i = 0; i < std::max(a.size(), b.size()); ++i) {
        const std::string x = i < a.size() ? a[i] : "(none)", y = i < b.size() ? b[i] : "(none)";
        if (x != y) return "line " + std::to_string(i + 1) + ": \"" + x + "\" became \"" + y + "\"";
    }
    return "none";
}

struct Case {
    std::string name;
    frontends::InputKind kind;  // markdown, or stream for a stream as a host writes it
    std::string source;
    const char* lost;           // nullptr: the body comes back the same; else what Markdown loses
};

void checkCase(const Case& c) {
    SCOPED_TRACE(c.name);
    std::string first;
    if (c.kind == frontends::InputKind::stream) {
        first = documentOf(c.source);
    } else {
        frontends::Result front = frontends::convert(c.kind, c.source, {});
        ASSERT_TRUE(front.ok);
        first = documentOf(front.stream);
    }
    ASSERT_FALSE(first.empty());
    const std::string md = markdownOf(first);
    frontends::Options options;
    options.page = setupOf(first);
    frontends::Result again = frontends::convertMarkdown(md, options);
    ASSERT_TRUE(again.ok) << md;
    const std::string second = documentOf(again.stream);
    const std::vector<std::string> before = bodyLines(first), after = bodyLines(second);
    if (c.lost == nullptr) {
        EXPECT_EQ(before, after) << firstDifference(before, after) << "\nthrough the Markdown:\n" << md;
    } else {
        EXPECT_NE(before, after) << "said to lose " << c.lost << ", but the body came back the same";
    }
}

std::string exampleFile(const std::string& name) { return test::readFile(std::string(MRXT_EXAMPLES_DIR) + "/" + name); }
std::string corpusFile(const std::string& name) { return test::readFile(std::string(MRXT_CORPUS_DIR) + "/" + name); }

TEST(MarkdownRoundTrip, TheBodyComesBackWhereMarkdownCanSayIt) {
    using frontends::InputKind;
    const Case cases[] = {
        // Markdown that the exports write as they read it.
        {"paragraphs", InputKind::markdown,
         "The first paragraph runs on for long enough to be wrapped by the filter at the right margin, "
         "more than once, so that the reader has to tell wrapped lines from line ends.\n\n"
         "A second one, short.\n",
         nullptr},
        {"bold and italic", InputKind::markdown, "Words in **bold type** and in *italic type* and ***both***.\n",
         nullptr},
        {"a hard line break", InputKind::markdown, "The first line ends here\\\nand the paragraph goes on.\n",
         nullptr},
        {"a centred heading", InputKind::markdown, "# The Title\n\nText under it.\n", nullptr},
        {"a page break", InputKind::markdown, "Before the break.\n\n\\newpage\n\nAfter it.\n", nullptr},
        {"lists", InputKind::markdown,
         "- one item that is long enough to wrap over the end of the line, and then some more words to be sure of "
         "it\n- two\n  1. inner one\n  2. inner two\n- three\n\n3. third\n4. fourth\n",
         nullptr},
        {"a loose list", InputKind::markdown, "1. one\n\n2. two, a blank line apart\n\nText after it.\n", nullptr},
        {"a table", InputKind::markdown, "| Item | Price |\n|---|---|\n| Lamp | 38.00 |\n| Board | 112.50 |\n",
         nullptr},
        // Struck text is written plain, so it comes back plain.
        {"struck text", InputKind::markdown, "Some ~~struck~~ words.\n", nullptr},
        // Markdown that the exports cannot write back.
        {"underline", InputKind::markdown, "### A small heading\n\nText.\n",
         "underline (flag 1): written <u>, raw HTML, which the front end leaves out"},

        {"a block quote", InputKind::markdown, "> Quoted words.\n", "an indent: a line's leading spaces are not written"},
        {"a code block", InputKind::markdown, "```\ncode  with   spaces\n```\n",
         "runs of spaces and an indent: Markdown text does not keep them"},
        // Documents that hosts write.
        {"the example letter", InputKind::stream, exampleFile("letter.mrx"),
         "a centred line not in bold: written in a centred <div>, raw HTML, which the front end leaves out"},
        {"prose", InputKind::stream, bench::makeStream(bench::StreamKind::prose, 12 * 1024),
         "where the host ends a full line with a line-end command, the filter wraps the next line a word "
         "earlier than it wraps the rebuilt paragraph"},
        {"attributed prose", InputKind::stream, bench::makeStream(bench::StreamKind::attributes, 12 * 1024),
         "flags 1 and 8: written <u> and <sup>, raw HTML, which the front end leaves out"},
        // The Markdown corpus.
        {"the Markdown letter", InputKind::markdown, exampleFile("letter.md"),
         "margins 10,70 in its front matter: the header holds them as it holds the front end's default (text "
         "from column 0), and the front end centres the title on other columns"},
        {"letter-reply.md", InputKind::markdown, corpusFile("letter-reply.md"), nullptr},
        {"readme.md", InputKind::markdown, corpusFile("readme.md"),
         "a code block in a list item: its indent, as above"},
        {"report.md", InputKind::markdown, corpusFile("report.md"), "the underline of its ### headings, as above"},
    };
    for (const Case& c : cases) checkCase(c);
}

}  // namespace
}  // namespace mrxt::readertest
