// convert the other way: document files written as text, Markdown and HTML,
// safely like every output of the command, and refused when damaged.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>

#include "cli_support.h"
#include "reader/hand_document.h"

namespace mrxt::clitest {
namespace {

using readertest::HandDocument;

// Runs the convert command on document files and checks the text, Markdown and HTML it writes,
// with its exit codes and messages. letter() builds a small document in memory; the tests put it,
// damaged copies of it or other documents into the scratch directory dir, start the command
// through run, then read the output back. tmp is the command's temporary directory, which some
// tests expect to be empty at the end. validHtml needs python3 with html5lib. kGolden is derived
// from the path this source was compiled under, so the source tree must still be there when the
// tests run.
const std::filesystem::path kGolden = std::filesystem::path(__FILE__).parent_path().parent_path() / "golden";

std::string letter() {
    HandDocument d;
    // With --pages this text heads each page, its *1* replaced by the page number.
    d.text(0x148, "Page *1*");
    // Lines end in 0x0d, and the blank line holds one space. Letters with the high bit set, each
    // followed by 0xd2, come out bold: 0xe1 is 'a' plus 0x80 and 0xf2 is 'r' plus 0x80, so the
    // four bytes give ar. 0x82 is e acute in code page 437, and the line *N* starts a new page.
    // The literal is split before Bye because B is a hex digit and would be read as part of the
    // escape.
    d.body += "Dear Sir,\x0d \x0dThanks for \xe1\xd2\xf2\xd2 the caf\x82 <& co>.\x0d*N*\x0d" "Bye\x0d";
    return d.bytes();
}

using ExportFixture = ScratchTest;

using ConvertExport = ExportFixture;

// An HTML file that a strict HTML5 parser takes without a single complaint.
::testing::AssertionResult validHtml(const std::string& path) {
    // In strict mode html5lib raises an exception at the first parse error, so python3 ends with a
    // nonzero status. 2>&1 brings the traceback into the pipe, for the failure message.
    std::string check = "/usr/bin/python3 -c 'import sys, html5lib; html5lib.HTMLParser(strict=True).parse(open(sys.argv[1], \"rb\"))' '" +
                        path + "' 2>&1";
    std::string out;
    FILE* p = ::popen(check.c_str(), "r");
    // Null means that the pipe or the child could not be made. A missing python3 or html5lib shows
    // up later, as a nonzero status from pclose.
    if (p == nullptr) return ::testing::AssertionFailure() << "cannot run python3";
    char buf[512];
    while (size_t n = std::fread(buf, 1, sizeof buf, p)) out.append(buf, n);
    // Reading to the end comes first: if the pipe were closed early, the child could be stopped
    // while still writing, and its status would say nothing about the page.
    int status = ::pclose(p);
    if (status != 0) return ::testing::AssertionFailure() << path << " is not valid HTML: " << out;
    return ::testing::AssertionSuccess();
}

// The suffix of the output picks the format unless --to is given, which wins: l.text is asked for
// as Markdown and must hold the ** marks.
TEST_F(ConvertExport, WritesTheFormatTheOutputNames) {
    writeFile(dir.file("letter.doc"), letter());
    const struct {
        std::vector<std::string> args;
        const char* output;
        const char* expected;
    } cases[] = {
        {{"-o", "l.txt"}, "l.txt", "Dear Sir,\n\nThanks for ar the caf\xc3\xa9 <& co>.\n\fBye\n"},
        {{"-o", "l.md"}, "l.md", "Dear Sir,\n\nThanks for **ar** the caf\xc3\xa9 \\<\\& co\\>.\n\n\\newpage\n\nBye\n"},
        {{"--to", "markdown", "-o", "l.text"}, "l.text", "Dear Sir,\n\nThanks for **ar**"},
        {{"-o", "l.html"}, "l.html", "<p>Thanks for <strong>ar</strong> the caf\xc3\xa9 &lt;&amp; co&gt;.</p>"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = {"convert", "letter.doc"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        RunOutput r = run(args);
        EXPECT_EQ(r.exitCode, 0) << c.output << "\n" << r.err;
        EXPECT_EQ(r.err, "");
        std::string got = readFile(dir.file(c.output));
        // A substring is enough here, since the HTML case lists one paragraph and the l.text case
        // a beginning. The text form is compared byte for byte below, on standard output.
        EXPECT_NE(got.find(c.expected), std::string::npos) << c.output << ":\n" << got;
        struct stat st {};
        ASSERT_EQ(::stat(dir.file(c.output).c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0644u) << c.output;  // as a document, under the test's umask 022
    }
    EXPECT_TRUE(validHtml(dir.file("l.html")));
    // To standard output, the format named by --to.
    RunOutput out = run({"convert", "letter.doc", "--to", "text", "-o", "-"});
    EXPECT_EQ(out.exitCode, 0) << out.err;
    EXPECT_EQ(out.out, "Dear Sir,\n\nThanks for ar the caf\xc3\xa9 <& co>.\n\fBye\n");
    RunOutput pages = run({"convert", "letter.doc", "--to", "text", "--pages", "-o", "-"});
    EXPECT_EQ(pages.exitCode, 0) << pages.err;
    // Position 0: the heading must be the very first thing written, with no form feed before page
    // 1.
    EXPECT_EQ(pages.out.find("                                     Page 1\n"), 0u) << pages.out;
    // The *N* in the letter makes the second page, so its heading comes straight after the form
    // feed.
    EXPECT_NE(pages.out.find("\f                                     Page 2\n"), std::string::npos) << pages.out;
    EXPECT_TRUE(tmp.entries().empty());
}

// These documents are judged for valid HTML alone; their wording is not compared.
TEST_F(ConvertExport, TheGoldenDocumentsBecomeValidHtml) {
    for (const char* name : {"attributes_plain", "commands_plain", "prose_long_plain", "unknown_tokens_marks",
                             "deep_nesting_plain", "open_centring_plain"}) {
        std::string doc = (kGolden / (std::string(name) + ".doc")).string();
        std::string out = dir.file(std::string(name) + ".html");
        RunOutput r = run({"convert", doc, "-o", out});
        EXPECT_EQ(r.exitCode, 0) << name << "\n" << r.err;
        EXPECT_TRUE(validHtml(out)) << name;
    }
    // Lists within lists, of both kinds, written by the Markdown front end.
    writeFile(dir.file("lists.md"), "- one\n- two\n  1. inner\n  2. inner\n     - deepest\n- three\n\n3. third\n");
    // An assertion that stops the test, because the export below needs lists.doc.
    ASSERT_EQ(run({"convert", "lists.md", "-o", "lists.doc"}).exitCode, 0);
    RunOutput lists = run({"convert", "lists.doc", "-o", "lists.html"});
    EXPECT_EQ(lists.exitCode, 0) << lists.err;
    // The deeper list must open inside the second inner item, before that item is closed. The
    // separate list starting at 3 is covered just by the validity check.
    EXPECT_NE(readFile(dir.file("lists.html")).find("<ol>\n<li>inner</li>\n<li>inner\n<ul>\n<li>deepest</li>"),
              std::string::npos)
        << readFile(dir.file("lists.html"));
    EXPECT_TRUE(validHtml(dir.file("lists.html")));
}

TEST_F(ConvertExport, KnowsADocumentByItsContentNotItsName) {
    // A document named like a stream is exported.
    writeFile(dir.file("letter.mrx"), letter());
    RunOutput byContent = run({"convert", "letter.mrx", "-o", "l.txt"});
    EXPECT_EQ(byContent.exitCode, 0) << byContent.err;
    EXPECT_EQ(readFile(dir.file("l.txt")).substr(0, 10), "Dear Sir,\n");
    // Given a document to convert into a document, the command says what to do.
    RunOutput again = run({"convert", "letter.mrx", "-o", "again.doc"});
    EXPECT_EQ(again.exitCode, 64);
    EXPECT_NE(again.err.find("mrxt: letter.mrx is a document file already; give --to text, markdown or html"),
              std::string::npos)
        << again.err;
    EXPECT_FALSE(exists(dir.file("again.doc")));
    // A stream named like a document is converted.
    writeFile(dir.file("stream.doc"), "Just a stream of text.");
    RunOutput stream = run({"convert", "stream.doc", "-o", "out.doc"});
    EXPECT_EQ(stream.exitCode, 0) << stream.err;
    // The stream is 22 bytes long, so this size shows a document was built and the input not
    // merely copied.
    EXPECT_EQ(readFile(dir.file("out.doc")).size(), 1536u);
}

TEST_F(ConvertExport, RefusesADamagedDocumentWithTheMessagesOfDump) {
    std::string good = letter();
    // The cut takes effect only if the letter is longer than 1300 bytes; otherwise dump would
    // accept it and the assertion below would stop the test.
    std::string truncated = good.substr(0, 1300);
    std::string longBody = good;
    // Words are stored low byte first, so 00 10 at offset 8 reads as 0x1000, or 4096.
    longBody[8] = '\x00';
    longBody[9] = '\x10';
    std::string zeroPage = good;
    // The word at offset 0 is the page length, here set to zero.
    zeroPage[0] = zeroPage[1] = '\0';
    for (const std::string& bad : {truncated, longBody, zeroPage}) {
        writeFile(dir.file("bad.doc"), bad);
        // dump runs on the same file name first, so that its messages can be compared with those
        // of convert byte for byte.
        RunOutput dump = run({"dump", "bad.doc"});
        ASSERT_EQ(dump.exitCode, 65) << dump.err;
        for (const char* to : {"text", "markdown", "html"}) {
            RunOutput r = run({"convert", "bad.doc", "--to", to, "-o", "out"});
            EXPECT_EQ(r.exitCode, 65) << to;
            EXPECT_EQ(r.err, dump.err) << to;
            EXPECT_FALSE(exists(dir.file("out"))) << to;
            // With --lenient the same damage becomes warnings: the output is written and the exit
            // code is 12, not 65.
            RunOutput lenient = run({"convert", "bad.doc", "--lenient", "--to", to, "-o", "out"});
            EXPECT_EQ(lenient.exitCode, 12) << to << "\n" << lenient.err;
            EXPECT_TRUE(exists(dir.file("out"))) << to;
            EXPECT_NE(lenient.err.find("warning: "), std::string::npos) << lenient.err;
            if (std::string(to) == "html") {
                EXPECT_TRUE(validHtml(dir.file("out")));
                EXPECT_NE(readFile(dir.file("out")).find("<aside class=\"problems\">"), std::string::npos);
            }
            // The next format starts with a strict run that must leave no out behind, and without
            // --force an existing one would be refused anyway.
            std::filesystem::remove(dir.file("out"));
        }
    }
    EXPECT_TRUE(tmp.entries().empty());
}

TEST_F(ConvertExport, NeverReplacesAnOutputWithoutForce) {
    writeFile(dir.file("letter.doc"), letter());
    writeFile(dir.file("l.txt"), "mine");
    RunOutput r = run({"convert", "letter.doc", "-o", "l.txt"});
    EXPECT_EQ(r.exitCode, 77);
    EXPECT_NE(r.err.find("mrxt: l.txt: exists already; give --force to replace it"), std::string::npos) << r.err;
    EXPECT_EQ(readFile(dir.file("l.txt")), "mine");
    // --force does not extend to the input itself. The exit code is left open; what counts is that
    // the letter keeps its bytes, which letter() can rebuild for comparison.
    RunOutput self = run({"convert", "letter.doc", "--force", "--to", "text", "-o", "letter.doc"});
    EXPECT_NE(self.exitCode, 0);
    EXPECT_EQ(readFile(dir.file("letter.doc")), letter());
    RunOutput forced = run({"convert", "--force", "letter.doc", "-o", "l.txt"});
    EXPECT_EQ(forced.exitCode, 0) << forced.err;
    EXPECT_EQ(readFile(dir.file("l.txt")).substr(0, 10), "Dear Sir,\n");
    // The exact listing also shows that no half-written file stayed beside the outputs.
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"l.txt", "letter.doc"}));
}

TEST_F(ConvertExport, ExportsABatchInParallel) {
    // out does not exist yet, so the command has to create it.
    std::vector<std::string> args = {"convert", "-j", "4", "--to", "markdown", "--outdir", "out"};
    for (int i = 0; i < 12; ++i) {
        // A new document for each file with its own number in the text, so output mixed up between
        // parallel jobs would show.
        HandDocument d;
        d.body += "Document number " + std::to_string(i) + ".\x0d";
        writeFile(dir.file("d" + std::to_string(i) + ".doc"), d.bytes());
        args.push_back("d" + std::to_string(i) + ".doc");
    }
    RunOutput r = run(args);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    for (int i = 0; i < 12; ++i) {
        EXPECT_EQ(readFile(dir.file("out/d" + std::to_string(i) + ".md")),
                  "Document number " + std::to_string(i) + ".\n");
    }
    // Twelve inputs, twelve entries: nothing else may be left in the directory.
    EXPECT_EQ(dir.entries("out").size(), 12u);
}

TEST_F(ConvertExport, GivesUsageErrorsInItsOwnWords) {
    writeFile(dir.file("letter.doc"), letter());
    const struct {
        std::vector<std::string> args;
        const char* message;
    } cases[] = {
        {{"convert", "letter.doc", "--to", "pdf", "-o", "x"}, "mrxt: --to takes text, markdown or html, not \"pdf\""},
        {{"convert", "letter.doc", "--to", "html", "--pages", "-o", "x"}, "mrxt: --pages applies to the text export only"},
        {{"convert", "letter.doc", "--to", "text", "--codepage", "1252", "-o", "x"},
         "mrxt: --codepage 1252 is not a code page mrxt knows (it knows 437, 850)"},
    };
    for (const auto& c : cases) {
        RunOutput r = run(c.args);
        EXPECT_EQ(r.exitCode, 64) << c.message;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        // A usage error must be found before the output is opened.
        EXPECT_FALSE(exists(dir.file("x")));
    }
}

TEST_F(ConvertExport, DecodesTheCodePageItIsGiven) {
    HandDocument d;
    // In code page 437, the default, 0x9b is the cent sign and 0x9e the peseta sign; in 850 they
    // are o with a stroke and the multiplication sign. Both expected strings are the UTF-8 forms.
    d.body += "\x9b\x9e\x0d";
    writeFile(dir.file("d.doc"), d.bytes());
    RunOutput standard = run({"convert", "d.doc", "--to", "text", "-o", "-"});
    EXPECT_EQ(standard.out, "\xc2\xa2\xe2\x82\xa7\n");
    RunOutput western = run({"convert", "d.doc", "--to", "text", "--codepage", "850", "-o", "-"});
    EXPECT_EQ(western.out, "\xc3\xb8\xc3\x97\n");
}

}  // namespace
}  // namespace mrxt::clitest
