// mrxt convert on Markdown and plain text: the kind of input from its suffix
// or --from, the page options, the front end's messages and refusals, and
// batches that mix the kinds.
#include <gtest/gtest.h>

#include "cli_support.h"

namespace mrxt::clitest {
namespace {

// Runs the convert command on Markdown, plain text and streams, then looks into the documents it
// writes. word reads a number from the document's header and bodyText cuts out the body, so the
// tests can compare layout without knowing the whole file. Inputs and outputs live in dir; after
// each test TearDown checks that the command left nothing in tmp, so this holds for refusals as
// well as successes.
struct FrontEnds : ScratchTest {
    void TearDown() override { EXPECT_TRUE(tmp.entries().empty()) << "temporary files left behind"; }
};

// Low byte first: 32 00 in hex gives 50. The casts to unsigned char keep a byte above 0x7f from
// spilling its sign into the other half, and int16_t makes FF FF read as -1. The caller must see
// to it that at + 1 lies inside doc.
int word(const std::string& doc, size_t at) {
    return static_cast<int16_t>(static_cast<unsigned char>(doc[at]) | (static_cast<unsigned char>(doc[at + 1]) << 8));
}

// The body's text between the opening bytes and the end mark.
std::string bodyText(const std::string& doc) {
    // The body starts at offset 1026. An end mark at 1040 gives 14 bytes, a missing one gives the
    // rest, and a file of 1026 bytes or fewer gives an empty string.
    size_t end = doc.find('\x0e', 1026);
    return doc.size() > 1026 ? doc.substr(1026, end == std::string::npos ? std::string::npos : end - 1026) : "";
}

TEST_F(FrontEnds, TheSuffixOrFromChoosesTheKind) {
    const std::string md = "# Title\n\nSome *text*.\n";
    writeFile(dir.file("a.md"), md);
    writeFile(dir.file("a.markdown"), md);
    writeFile(dir.file("a.txt"), md);
    writeFile(dir.file("a.mrx"), md);
    struct Case {
        std::vector<std::string> args;
        std::string input;
        bool markdown;  // laid out as Markdown: no "#" nor "*" left
        int exitCode;   // a stream's line ends are control bytes the filter drops
    };
    // The output name must stay last in args, as the loop finds the file through args.back().
    // Standard input has no suffix and is taken as a stream unless --from says otherwise.
    const Case cases[] = {
        {{"convert", "a.md", "-o", "1.doc"}, "", true, 0},
        {{"convert", "a.markdown", "-o", "2.doc"}, "", true, 0},
        {{"convert", "a.txt", "-o", "3.doc"}, "", false, 0},
        {{"convert", "a.mrx", "-o", "4.doc"}, "", false, 12},
        {{"convert", "--from", "markdown", "a.txt", "-o", "5.doc"}, "", true, 0},
        {{"convert", "--from", "text", "a.md", "-o", "6.doc"}, "", false, 0},
        {{"convert", "--from", "stream", "a.md", "-o", "7.doc"}, "", false, 12},
        {{"convert", "-", "-o", "8.doc"}, md, false, 12},
        {{"convert", "--from", "markdown", "-", "-o", "9.doc"}, md, true, 0},
    };
    for (const Case& c : cases) {
        RunOutput r = run(c.args, c.input);
        ASSERT_EQ(r.exitCode, c.exitCode) << c.args.back() << ": " << r.err;
        std::string body = bodyText(readFile(dir.file(c.args.back())));
        // Both marks must be gone for Markdown, and at least one must remain for the other kinds.
        EXPECT_EQ(body.find("# Title") == std::string::npos && body.find("*text*") == std::string::npos, c.markdown)
            << c.args.back() << ": " << body;
    }
    EXPECT_EQ(readFile(dir.file("a.md")), md);
}

TEST_F(FrontEnds, PageOptionsOverTheFrontMatter) {
    writeFile(dir.file("r.md"), "---\npage-length: 60\nmargins: 12,72\n---\nText.\n");
    RunOutput r = run({"convert", "--page-length", "50", "--footer", "Page {page}", "r.md", "-o", "r.doc"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    std::string doc = readFile(dir.file("r.doc"));
    // The option's 50 wins over the front matter's 60, while the margins, given just in the front
    // matter, stay 12 and 72.
    EXPECT_EQ(word(doc, 0x000), 50);
    EXPECT_EQ(word(doc, 0x00A), 12);
    EXPECT_EQ(word(doc, 0x00C), 72);
    // A length byte comes first: "Page *1*" has 8 characters, so 9 bytes are compared. {page} has
    // become *1*.
    EXPECT_EQ(doc.substr(0x1E4, 9), std::string("\x08Page *1*"));
}

TEST_F(FrontEnds, RefusalsWriteNothing) {
    writeFile(dir.file("bad.md"), "fine\nbut caf\xE9 here\n");
    writeFile(dir.file("kept.doc"), "an earlier document");
    RunOutput r = run({"convert", "--force", "bad.md", "-o", "kept.doc"});
    EXPECT_EQ(r.exitCode, 65) << r.err;
    // The first line takes 5 bytes with its line end and "but caf" 7 more, so the bad byte is at
    // offset 12, counted from 0, and is byte 8 of its line, counted from 1.
    EXPECT_EQ(r.err, "mrxt: bad.md: line 2: invalid UTF-8 at byte offset 12 (byte 8 of the line)\n");
    EXPECT_EQ(readFile(dir.file("kept.doc")), "an earlier document");

    RunOutput fm = run({"convert", "--from", "markdown", "-", "-o", "fm.doc"}, "---\ntabs: 9,3\n---\nx\n");
    EXPECT_EQ(fm.exitCode, 65) << fm.err;
    EXPECT_NE(fm.err.find("mrxt: standard input: 2:7: front matter: tabs takes"), std::string::npos) << fm.err;
    EXPECT_FALSE(exists(dir.file("fm.doc")));
}

TEST_F(FrontEnds, WarningsNameTheirPlaceAndEndWith12) {
    writeFile(dir.file("w.md"), "Snow: \xE2\x98\x83\n\n<div>x</div>\n\nA ~~struck~~ word.\n");
    RunOutput r = run({"convert", "w.md", "-o", "w.doc"});
    EXPECT_EQ(r.exitCode, 12) << r.err;
    // "Snow: " is 6 characters long, so the snowman stands in column 7; its place in the body is
    // taken by a question mark.
    EXPECT_NE(r.err.find("mrxt: w.md: 1:7: character U+2603 has no form"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("mrxt: w.md: 3:1: raw HTML left out\n"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("mrxt: w.md: 5:3: strike-through has no attribute in these documents; text kept plain\n"),
              std::string::npos)
        << r.err;
    EXPECT_NE(bodyText(readFile(dir.file("w.doc"))).find("Snow: ?"), std::string::npos);
    // -q silences the warnings but the exit code still tells of them. --force is needed because
    // w.doc is there from the first run.
    RunOutput quiet = run({"convert", "-q", "--force", "w.md", "-o", "w.doc"});
    EXPECT_EQ(quiet.exitCode, 12);
    EXPECT_EQ(quiet.err, "");
}

TEST_F(FrontEnds, BadOptionsAreUsageErrors) {
    writeFile(dir.file("a.md"), "x\n");
    struct Case {
        std::vector<std::string> args;
        std::string message;
    };
    const Case cases[] = {
        {{"--from", "pdf"}, "mrxt: --from takes markdown, text, notation or stream, not \"pdf\""},
        {{"--codepage", "852"}, "mrxt: --codepage 852 is not a code page mrxt knows (it knows 437, 850)"},
        {{"--margins", "70,10"}, "mrxt: --margins takes LEFT,RIGHT"},
        {{"--page-length", "0"}, "mrxt: --page-length takes a number of lines from 13 to 999"},
        {{"--tabs", "8,x"}, "mrxt: --tabs takes up to 78 rising columns"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = {"convert"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        args.insert(args.end(), {"a.md", "-o", "a.doc"});
        RunOutput r = run(args);
        EXPECT_EQ(r.exitCode, 64) << c.args[0];
        // Searching backwards from position 0 can match just at the start, so the message must
        // come first on standard error.
        EXPECT_EQ(r.err.rfind(c.message, 0), 0u) << r.err;
    }
    EXPECT_FALSE(exists(dir.file("a.doc")));
}

TEST_F(FrontEnds, BatchesMixTheKinds) {
    writeFile(dir.file("a.md"), "# A\n\n- one\n- two\n");
    writeFile(dir.file("b.txt"), "Para one\ncontinued.\n\n    kept\n");
    writeFile(dir.file("c.mrx"), "Stream text.");
    writeFile(dir.file("d.md"), "bad \xFF\n");
    RunOutput r = run({"convert", "-j", "2", "--outdir", "out", "a.md", "b.txt", "c.mrx", "d.md"});
    // The bad byte in d.md sets the exit code of the whole batch, yet the other three documents
    // are written and d.doc is missing from the listing.
    EXPECT_EQ(r.exitCode, 65) << r.err;
    EXPECT_NE(r.err.find("mrxt: 3 written, 1 failed\n"), std::string::npos) << r.err;
    EXPECT_EQ(dir.entries("out"), (std::vector<std::string>{"a.doc", "b.doc", "c.doc"}));
    EXPECT_NE(bodyText(readFile(dir.file("out/a.doc"))).find("- one\r- two"), std::string::npos);
    // The two lines of the paragraph are joined by a space, the blank line becomes a line holding
    // one space, and the indented line keeps its four spaces.
    EXPECT_NE(bodyText(readFile(dir.file("out/b.doc"))).find("Para one continued.\r \r    kept"), std::string::npos);
}

}  // namespace
}  // namespace mrxt::clitest
