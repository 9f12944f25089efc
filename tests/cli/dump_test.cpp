// The dump command: every header field and the body made visible, in both
// forms, and the reasons a file is not a well-formed document.
#include <gtest/gtest.h>

#include "cli_support.h"
#include "reader/hand_document.h"

namespace mrxt::clitest {
namespace {

using readertest::HandDocument;

// GoogleTest builds a new fixture object for each test, so a test starts with its own Scratch and
// the fixed names used below cannot carry over from another test.
struct DumpFixture : ::testing::Test {
    Scratch dir;
    // Writes the bytes as "doc" and runs the command from the scratch directory with that relative
    // name, which is why the expected messages begin "mrxt: doc: ". A second call within one test
    // overwrites the first document.
    RunOutput dump(const std::string& bytes, bool json = false) {
        writeFile(dir.file("doc"), bytes);
        Invocation call;
        call.args = json ? std::vector<std::string>{"dump", "--json", "doc"} : std::vector<std::string>{"dump", "doc"};
        call.cwd = dir.path;
        return runMrxt(call);
    }
};

using Dump = DumpFixture;

// Uses EXPECT rather than ASSERT, so a loop over expected parts goes on after a miss and reports
// all the missing ones in one run, each with the full output.
void expectHas(const std::string& haystack, const std::string& needle) {
    EXPECT_NE(haystack.find(needle), std::string::npos) << "missing: " << needle << "\nin:\n" << haystack;
}

// Builds a document with a different value in most fields, so that a value read from the wrong
// offset shows up in the output. Both the text and the JSON test use it, and their expected
// offsets and lengths depend on the exact bytes appended here.
HandDocument everyField() {
    HandDocument d;
    d.word(0x000, 60);
    d.word(0x002, 3);
    d.word(0x004, -1);  // a setting read from a missing field
    d.word(0x00A, 5);
    d.word(0x00C, 65);
    d.word(0x00E, 3);
    // The codes are single bytes two apart and the columns are words in a separate table. The
    // stops become columns 8, 16 and 24 with codes 15, 15 and 0x4B; the last code differs so that
    // a dump repeating the first one fails.
    for (int i = 0; i < 3; ++i) {
        d.header[0x010 + 2 * i] = static_cast<char>(i == 2 ? 0x4B : 15);
        d.word(0x0AC + 2 * i, 8 * (i + 1));
    }
    d.text(0x148, "Page *1*");
    d.text(0x192, "Second");
    d.text(0x1E4, "Foot");
    // The quotes check escaping: the reported length stays 8, the count of stored characters,
    // although the dump prints each quote with a backslash.
    d.text(0x22E, "Note \"x\"");
    d.word(0x336, 3);
    d.word(0x338, 7);
    // Text starts at 1026, behind the two opening bytes. "Dear Sir," and its 0x0D take ten bytes,
    // so the command line starts at 1036 and, four bytes later, the third line at 1040.
    d.body += "Dear Sir,\x0d*N*\x0d";
    // Under flag 2: a, B, 1 (the class bit cleared for a character below 64), then a space, then c.
    d.body += "\xe1\xd2\xc2\xd2\xf1\xc2 \xe3\xd2 and \xc1\xd5[x]\x0d \x09";
    return d;
}

// The third line takes 20 bytes and so the fourth starts at 1060; its two bytes put the end mark
// at 1062. The line count is 3 although four lines are listed, which matches the three 0x0D bytes.
// Literal brackets come out as \[ and \] to keep them apart from the flag runs.
TEST_F(Dump, ShowsEveryHeaderFieldAndTheBodyLineByLine) {
    RunOutput r = dump(everyField().bytes());
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err, "");
    for (const char* line : {
             "  page length         60\n",
             "  page settings       3 (0x002), -1 (0x004)\n",
             "  margins             left 5, right 65\n",
             "  tab stops           3\n",
             "    stop 1            column 8, code 0x0F\n",
             "    stop 3            column 24, code 0x4B\n",
             "  page header         number 3\n",
             "    line 1            8 \"Page *1*\"\n",
             "    line 2            6 \"Second\"\n",
             "  page footer         number 7\n",
             "    line 2            8 \"Note \\\"x\\\"\"\n",
             "  line count          3\n",
             "  type mark           \"IBM   \"\n",
             "  version             \"1.00\"\n",
             "  device name         \"PRN:\"\n",
             "  opening bytes       0C 0D\n",
             "  line    1 @1026          \"Dear Sir,\"\n",
             "  line    2 @1036     cmd  \"*N*\"\n",
             "  line    3 @1040          \"[2:aB1] [2:c] and [1+4:A]\\[x\\]\"\n",
             "  line    4 @1060          \" \\x09\"  (no line end)\n",
             "  end mark            0E at offset 1062\n",
         }) {
        expectHas(r.out, line);
    }
}

// Numbers are decimal here, so code 0x4B reads 75. The body length 39 runs from offset 1024
// through the end mark at 1062; padding then fills 1063 to 1535, which is 473 bytes. Flags are
// split into their single values: 5 gives [1,4].
TEST_F(Dump, JsonCarriesTheSameFields) {
    RunOutput r = dump(everyField().bytes(), true);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    for (const char* part : {
             "\"pageLength\":60,\"pageSettings\":[3,-1],\"leftMargin\":5,\"rightMargin\":65,\"tabCount\":3",
             "{\"column\":24,\"code\":75}",
             "\"pageHeader\":{\"number\":3,\"lines\":[{\"length\":8,\"text\":\"Page *1*\"}",
             "\"pageFooter\":{\"number\":7,",
             "{\"length\":8,\"text\":\"Note \\\"x\\\"\"}",
             "\"lineCount\":3,\"bodyLength\":39,\"typeMark\":\"IBM   \",\"version\":\"1.00\",\"deviceName\":\"PRN:\"",
             "\"opening\":[12,13]",
             "\"kind\":\"command\",\"ended\":true,\"afterEndMark\":false,\"text\":\"*N*\"",
             "\"runs\":[{\"flags\":[2],\"text\":\"aB1\"},{\"flags\":[],\"text\":\" \"},{\"flags\":[2],\"text\":\"c\"}",
             "{\"flags\":[1,4],\"text\":\"A\"}",
             "\"text\":\" \\u0009\"",
             "\"endMark\":1062",
             "\"padding\":{\"offset\":1063,\"length\":473}",
             "\"problems\":[]",
         }) {
        expectHas(r.out, part);
    }
}

// Each case damages one copy of the same valid 1536-byte document, so the reported reason can be
// traced to a single change. Malformed input must exit with 65, a file that cannot be read with
// 66.
TEST_F(Dump, ReportsWhyAFileIsNotADocument) {
    HandDocument good;
    good.body += "Text\x0d";
    const std::string base = good.bytes();
    struct Case {
        const char* name;
        std::string bytes;
        std::string reason;  // "offset N: ..." as reported
    };
    // The length is stored low byte first: 00 08 is 0x0800, or 2048. Added to the 1024-byte header
    // this needs 3072 bytes.
    std::string longLength = base;
    longLength[8] = '\x00';
    longLength[9] = '\x08';  // 2048 bytes of body in a 1536-byte file
    std::string noEnd = base;
    // The body is the two opening bytes, "Text" and 0x0D, seven in all, so the end-of-text byte
    // sits at 1024 + 7 = 1031.
    noEnd[1024 + 7] = 'x';   // where the end-of-text byte should be
    std::string badPadding = base;
    // Offset 1500 lies well behind the end mark at 1031, so only the padding check can object.
    badPadding[1500] = 'p';
    std::string badOpening = base;
    badOpening[1024] = 'X';
    const Case cases[] = {
        {"shorter than a header", base.substr(0, 700), "offset 700: the file is 700 bytes, shorter than the 1024-byte header"},
        {"no body block", base.substr(0, 1200), "offset 1200: the file is 1200 bytes; a document has at least 1536"},
        {"length beyond the file", longLength, "offset 8: the body length 2048 reaches beyond the end of the file"},
        {"no end mark", noEnd, "offset 1031: no end-of-text byte (14) where the body length says"},
        {"padding not spaces", badPadding, "offset 1500: padding byte 0x70 is not a space"},
        {"size off the blocks", base + "12345", "offset 1541: the file size 1541 is not 1024 plus a whole number of 512-byte blocks"},
        {"opening bytes", badOpening, "offset 1024: the body does not begin with the bytes 12 and 13"},
    };
    // The reason is matched together with its offset. The 1200-byte case also breaks the
    // whole-block rule, yet must be reported as too short, so the minimum size has to be judged
    // first.
    for (const Case& c : cases) {
        RunOutput r = dump(c.bytes);
        EXPECT_EQ(r.exitCode, 65) << c.name << "\n" << r.err;
        expectHas(r.err, "mrxt: doc: " + c.reason);
    }
    RunOutput missing;
    {
        Invocation call;
        call.args = {"dump", "nothing-here.doc"};
        call.cwd = dir.path;
        missing = runMrxt(call);
    }
    EXPECT_EQ(missing.exitCode, 66);
    expectHas(missing.err, "mrxt: nothing-here.doc: cannot read the document");
}

TEST_F(Dump, AcceptsTheUncountedMarksOfUnknownCommands) {
    HandDocument marked;
    marked.body += "Before <ZZZ> <YYY> after\x0d";
    // Twelve surplus bytes over two marks makes six for each. The surplus is tolerated with a
    // warning on the error stream and exit code 0, not treated as damage.
    RunOutput r = dump(marked.bytes(true, 12));
    EXPECT_EQ(r.exitCode, 0) << r.err;
    expectHas(r.err, "warning: the file is 12 bytes longer than its body length says: 2 marks");
    expectHas(r.out, "\"Before <ZZZ> <YYY> after\"");
    expectHas(r.out, "(12 of them uncounted marks)");
}

// An end-of-text byte inside the body is a warning, not an error. "Body" fills 1026 to 1029 and
// its 0x0D is at 1030, so the mark is at 1031; "Later" keeps the running line number 2.
TEST_F(Dump, ShowsTextBehindAnEarlyEndOfTextByte) {
    HandDocument d;
    d.body += "Body\x0d\x0eLater\x0d";
    RunOutput r = dump(d.bytes(false));
    EXPECT_EQ(r.exitCode, 0) << r.err;
    expectHas(r.err, "warning: the end-of-text byte stands before the end of the body");
    expectHas(r.out, "  end mark            0E at offset 1031\n  line    2 @1032          \"Later\"\n");
}

// Documents made by the converter from streams that use every page setting.
TEST_F(Dump, ShowsThePageSettingsTheConverterStored) {
    // HF1 supplies the footer and HF2 the header, so the stream gives the footer first while the
    // stored numbers are 5 and 2 respectively. HNL starts the footer's second line, "#" is stored
    // as "*1*", and the TBT codes are hexadecimal: 0F and 1A appear as 15 and 26.
    std::string stream = command("SFL", {"1", "2", "58"}) + command("STP", {"1", "4"}) + command("SBP", {"9"}) +
                         command("RSM", {"0", "0", "12", "72"}) + command("TBT", {"2", "0F", "1A"}) +
                         command("HF1", {"a", "b", "c", "d", "5"}) + "Left" + command("HNL") + "Right" +
                         command("HFX") + command("HF2", {"a", "b", "c", "d", "2"}) + "Page #" +
                         command("HFX") + "Text." + command("HNL") + command("HNP");
    writeFile(dir.file("in.mrx"), stream);
    Invocation convert;
    convert.args = {"convert", "in.mrx", "-o", "out.doc"};
    convert.cwd = dir.path;
    RunOutput made = runMrxt(convert);
    // Stops here if the conversion failed, since the dump would then have no valid out.doc to
    // read.
    ASSERT_EQ(made.exitCode, 0) << made.err;
    Invocation call;
    call.args = {"dump", "--json", "out.doc"};
    call.cwd = dir.path;
    RunOutput r = runMrxt(call);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    for (const char* part : {
             "\"pageLength\":58,\"pageSettings\":[4,9],\"leftMargin\":12,\"rightMargin\":72,\"tabCount\":2",
             "\"tabStops\":[{\"column\":15,\"code\":15},{\"column\":0,\"code\":26}]",
             "\"pageHeader\":{\"number\":2,\"lines\":[{\"length\":8,\"text\":\"Page *1*\"}",
             "\"pageFooter\":{\"number\":5,\"lines\":[{\"length\":4,\"text\":\"Left\"},{\"length\":5,\"text\":\"Right\"}]}",
             "\"text\":\"Text.\"",
             "\"kind\":\"command\",\"ended\":true,\"afterEndMark\":false,\"text\":\"*N*\"",
         }) {
        expectHas(r.out, part);
    }
}


TEST_F(Dump, PutsTheEndMarkBetweenTheLinesItParts) {
    // Each expected text is one unbroken stretch of output, so it checks order and adjacency, not
    // just presence. In the early case "Four" is a separate literal because F is a hexadecimal
    // digit and would otherwise be read as part of the \x0d escape.
    const struct {
        std::string body;
        bool closing;
        const char* shown;
    } cases[] = {
        // The closing end-of-text byte: after the last line.
        {"One\x0dTwo\x0d", true,
         "  line    2 @1030          \"Two\"\n  end mark            0E at offset 1034\npadding"},
        // Early: the lines behind it follow it, in their order.
        {"One\x0d\x0eTwo\x0dThree\x0d" "Four", false,
         "  line    1 @1026          \"One\"\n  end mark            0E at offset 1030\n"
         "  line    2 @1031          \"Two\"\n  line    3 @1035          \"Three\"\n"
         "  line    4 @1041          \"Four\"  (no line end)\npadding"},
        // Right behind the opening bytes: every line stands behind it.
        {"\x0eOnly\x0d", false, "  opening bytes       0C 0D\n  end mark            0E at offset 1026\n"
                                "  line    1 @1027          \"Only\"\npadding"},
    };
    for (const auto& c : cases) {
        HandDocument d;
        d.body += c.body;
        // With closing false no end-of-text byte is added at the end, leaving the one inside the
        // body as the only one.
        RunOutput r = dump(d.bytes(c.closing));
        EXPECT_EQ(r.exitCode, 0) << r.err;
        expectHas(r.out, c.shown);
    }
}

// The low four bits of the byte behind a character hold its flags: 0xD8 is 8, 0xDA is 8 + 2 and
// 0xDC is 8 + 4. They are listed in ascending order in both forms.
TEST_F(Dump, ListsTheFourthFlag) {
    HandDocument d;
    // Under flag 8 alone, under 8 with 2, and 8 in the pair that sets two flags at once.
    d.body += "\xc1\xd8 \xc2\xda \xc3\xdc\x0d";
    RunOutput text = dump(d.bytes());
    EXPECT_EQ(text.exitCode, 0) << text.err;
    expectHas(text.out, "\"[8:A] [2+8:B] [4+8:C]\"");
    RunOutput json = dump(d.bytes(), true);
    expectHas(json.out, "{\"flags\":[8],\"text\":\"A\"}");
    expectHas(json.out, "{\"flags\":[2,8],\"text\":\"B\"}");
    expectHas(json.out, "{\"flags\":[4,8],\"text\":\"C\"}");
}

TEST_F(Dump, ReadsStandardInputAndSeveralFiles) {
    HandDocument a;
    a.body += "First\x0d";
    HandDocument b;
    b.body += "Second\x0d";
    writeFile(dir.file("a.doc"), a.bytes());
    writeFile(dir.file("b.doc"), b.bytes());
    writeFile(dir.file("short.doc"), "tiny");
    Invocation call;
    call.cwd = dir.path;
    call.args = {"dump", "-"};
    call.input = a.bytes();
    RunOutput piped = runMrxt(call);
    EXPECT_EQ(piped.exitCode, 0) << piped.err;
    expectHas(piped.out, "document              standard input, 1536 bytes\n");
    expectHas(piped.out, "\"First\"");

    // The Invocation is reused, so the piped bytes are dropped before the runs that name files.
    call.input.clear();
    call.args = {"dump", "a.doc", "b.doc"};
    RunOutput both = runMrxt(call);
    EXPECT_EQ(both.exitCode, 0) << both.err;
    ASSERT_NE(both.out.find("\"First\""), std::string::npos);
    EXPECT_LT(both.out.find("\"First\""), both.out.find("document              b.doc"));
    expectHas(both.out, "\"Second\"");

    // The bad file stands in the middle to show that the dump carries on: b.doc still gets its
    // entry, short.doc gets one with null parts, and the exit code is 65.
    call.args = {"dump", "--json", "a.doc", "short.doc", "b.doc"};
    RunOutput json = runMrxt(call);
    EXPECT_EQ(json.exitCode, 65);
    expectHas(json.out, "{\"file\":\"a.doc\"");
    expectHas(json.out, "{\"file\":\"short.doc\",\"size\":4,\n \"header\":null,\n \"body\":null,\n \"padding\":null");
    expectHas(json.out, "{\"file\":\"b.doc\"");
    expectHas(json.err, "mrxt: short.doc: offset 4: the file is 4 bytes, shorter than the 1024-byte header");

    // One file is unreadable and another malformed; the exit code is 66, and a.doc is still
    // printed.
    call.args = {"dump", "a.doc", "missing.doc", "short.doc"};
    RunOutput missing = runMrxt(call);
    EXPECT_EQ(missing.exitCode, 66);
    expectHas(missing.err, "mrxt: missing.doc: cannot read the document");
    expectHas(missing.out, "\"First\"");
}

TEST_F(Dump, JsonKeepsTheBytesOfTheFileName) {
    HandDocument d;
    d.body += "x\x0d";
    const std::string name = "caf\xc3\xa9-\xff.doc";
    writeFile(dir.file(name), d.bytes());
    Invocation call;
    call.cwd = dir.path;
    call.args = {"dump", "--json", name};
    RunOutput r = runMrxt(call);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    expectHas(r.out, "{\"file\":\"caf\xc3\xa9-\\udcff.doc\"");
}

}  // namespace
}  // namespace mrxt::clitest
