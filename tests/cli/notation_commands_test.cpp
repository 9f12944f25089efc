// The commands around the stream notation, run as a user runs them: stream
// decode and encode, check, commands, notation inputs of convert and
// convert --check; and the examples and docs that come from them.
#include <gtest/gtest.h>

#include "cli_support.h"

namespace mrxt::clitest {
namespace {

// The build defines the macro as a path. The examples serve as expected output here, and
// docs/commands.md is found relative to the same directory.
const std::string kExamples = MRXT_EXAMPLES_DIR;

using Notation = ScratchTest;

// The bundled letter exists in both forms, so decoding one must give the other byte for byte, and
// encoding that result must give the first stream back. Each direction is run with standard input
// or standard output in place of a file at least once.
TEST_F(Notation, DecodesAndEncodesFilesAndStandardStreams) {
    const std::string stream = readFile(kExamples + "/letter.mrx");
    writeFile(dir.file("letter.mrx"), stream);
    RunOutput decoded = run({"stream", "decode", "letter.mrx"});
    ASSERT_EQ(decoded.exitCode, 0) << decoded.err;
    EXPECT_EQ(decoded.out, readFile(kExamples + "/letter.mrxs"));
    // The second argument of run is what the command gets on standard input. Feeding it the
    // decoder's own output proves that standard output carries the notation and nothing else.
    RunOutput encoded = run({"stream", "encode", "-", "-o", "again.mrx"}, decoded.out);
    ASSERT_EQ(encoded.exitCode, 0) << encoded.err;
    EXPECT_EQ(readFile(dir.file("again.mrx")), stream);
    RunOutput toFile = run({"stream", "decode", "-", "-o", "letter.mrxs"}, stream);
    ASSERT_EQ(toFile.exitCode, 0) << toFile.err;
    EXPECT_EQ(readFile(dir.file("letter.mrxs")), decoded.out);
    // The whole listing is compared, so a temporary file left beside the outputs would fail the
    // test as well.
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"again.mrx", "letter.mrx", "letter.mrxs"}));
}

TEST_F(Notation, RefusesANotationWithItsPlaceAndKeepsTheOutput) {
    writeFile(dir.file("bad.mrxs"), "Dear reader,{HNL}\nA {HN} here");
    writeFile(dir.file("out.mrx"), "earlier");
    RunOutput r = run({"stream", "encode", "bad.mrxs", "-o", "out.mrx"});
    EXPECT_EQ(r.exitCode, 65);
    // The place is line and column, both counted from 1. In "A {HN} here" the brace opens at
    // column 3, H and N take 4 and 5, and the } at column 6 stands where the third character of
    // the name was due.
    EXPECT_EQ(r.err, "mrxt: bad.mrxs:2:6: a command name has three characters, as in {HNL}; write \\} for that one\n");
    EXPECT_EQ(readFile(dir.file("out.mrx")), "earlier");
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"bad.mrxs", "out.mrx"}));
    RunOutput missing = run({"stream", "decode", "none.mrx"});
    EXPECT_EQ(missing.exitCode, 66);
    // rfind with position 0 finds a match only at the very start, so this is a prefix test; the
    // rest of the message is left open.
    EXPECT_EQ(missing.err.rfind("mrxt: none.mrx: cannot read it", 0), 0u) << missing.err;
}

TEST_F(Notation, ChecksStreamsAndNotations) {
    struct Case {
        const char* file;
        std::string bytes;
        int exitCode;
        std::string out;
    };
    // A finding in a notation gives two places: line and column in the file, and the byte offset
    // in the stream it encodes to. In margins.mrxs the line end adds no byte, so RSM lies at byte
    // 4, right after "Text". Its notation is 14 characters long, which puts ZZZ at column 15; its
    // encoded form is 15 bytes (two to open, three for the name, nine for the fields with their
    // separators, one to close), which puts ZZZ at byte 19.
    const Case cases[] = {
        {"letter.mrx", readFile(kExamples + "/letter.mrx"), 0, ""},
        {"letter.mrxs", readFile(kExamples + "/letter.mrxs"), 0, ""},
        {"margins.mrxs", "Text\n{RSM|0|0|x|70}{ZZZ}", 65,
         "mrxt: margins.mrxs:2:1: byte 4: error: RSM: field 3 is \"x\", not a number; the filter skips what is not "
         "a digit and reads 0\n"
         "mrxt: margins.mrxs:2:15: byte 19: error: ZZZ: unknown command (code 0x6B5A): the filter skips it, nested "
         "commands included\n"},
        {"broken.mrxs", "{HN}", 65, ""},
        {"utf8.mrx", "Caf\xc3\xa9", 0,
         "mrxt: utf8.mrx: byte 3: warning: 2 bytes from \\xC3 on are above 127 and dropped from the text (the run "
         "ends with status 12); give such a character as its code page byte with {WWW:\\xHH}\n"},
    };
    for (const Case& c : cases) {
        writeFile(dir.file(c.file), c.bytes);
        // Findings about a stream go to standard output, while a file that cannot be turned into a
        // stream is reported on standard error. Warnings alone leave the exit code at 0.
        RunOutput r = run({"check", c.file});
        EXPECT_EQ(r.exitCode, c.exitCode) << c.file << r.err;
        EXPECT_EQ(r.out, c.out) << c.file;
        // Only broken.mrxs fits this condition: its syntax is refused before there is a stream to
        // check, so the listing stays empty and the message and the tally stand on standard error.
        if (c.exitCode == 65 && c.out.empty()) {
            EXPECT_EQ(r.err, std::string("mrxt: ") + c.file + ":1:4: a command name has three characters, as in "
                                                                "{HNL}; write \\} for that one\nmrxt: 1 error, 0 warnings\n");
        }
    }
    // Markdown and plain text are checked as the streams made of them, whose
    // line ends and tabs are commands; --from stream reads their bytes.
    writeFile(dir.file("notes.md"), "# Notes\n\nTwo\nlines.\n\n    code\tkept\n");
    // The same two bytes of é that draw a warning in utf8.mrx are no finding here, because a text
    // file is read as UTF-8 and converted first.
    writeFile(dir.file("notes.txt"), "A line\nand\ta tab.\n\nCaf\xc3\xa9\n");
    RunOutput made = run({"check", "notes.md", "notes.txt"});
    EXPECT_EQ(made.exitCode, 0) << made.err;
    EXPECT_EQ(made.out, "");
    // Read as bytes, "# Notes" fills offsets 0 to 6 and the two line feeds after it are the run of
    // control bytes at 7. These are warnings, so the exit code is still 0.
    RunOutput asBytes = run({"check", "--from", "stream", "notes.md"});
    EXPECT_EQ(asBytes.exitCode, 0) << asBytes.err;
    EXPECT_NE(asBytes.out.find("mrxt: notes.md: byte 7: warning: 2 bytes from \\x0A on are control bytes"),
              std::string::npos)
        << asBytes.out;
    // \xe9 would open a longer UTF-8 sequence, but a line end follows. The offset 3 counts from 0,
    // and byte 4 of the line is the same place counted from 1.
    writeFile(dir.file("latin1.md"), "Caf\xe9\n");
    RunOutput refused = run({"check", "latin1.md"});
    EXPECT_EQ(refused.exitCode, 65);
    EXPECT_EQ(refused.err, "mrxt: latin1.md: line 1: invalid UTF-8 at byte offset 3 (byte 4 of the line)\n"
                           "mrxt: 1 error, 0 warnings\n");
    // A name is quoted: its escape sequence never reaches the terminal.
    const std::string odd = "red\x1b[31m.mrxs";
    writeFile(dir.file(odd), "{ZZZ}");
    RunOutput quoted = run({"check", odd});
    EXPECT_EQ(quoted.exitCode, 65);
    EXPECT_EQ(quoted.out.rfind("mrxt: 'red'$'\\033''[31m.mrxs':1:1: byte 0: error: ZZZ: unknown command", 0), 0u)
        << quoted.out;
    // convert --check reports on standard error, so the quoting of names has to hold on that path
    // too.
    RunOutput checkedFirst = run({"convert", "--check", odd, "-o", "red.doc"});
    EXPECT_EQ(checkedFirst.exitCode, 65);
    EXPECT_EQ(checkedFirst.err.find('\x1b'), std::string::npos) << checkedFirst.err;
    // Standard input is a stream unless --from says otherwise.
    EXPECT_EQ(run({"check", "-"}, "{ZZZ}").exitCode, 0);
    // As a stream, {ZZZ} is five ordinary characters and passes; as a notation it is an unknown
    // command. The same input thus shows which reading was taken.
    EXPECT_EQ(run({"check", "--from", "notation", "-"}, "{ZZZ}").exitCode, 65);
    EXPECT_EQ(run({"check", "nothing.mrx"}).exitCode, 66);
}

TEST_F(Notation, ListsAndDescribesTheCommands) {
    RunOutput all = run({"commands"});
    ASSERT_EQ(all.exitCode, 0) << all.err;
    // The last three entries stop after the code, so their descriptions may be reworded without
    // touching this test.
    for (const char* line : {"HNL  0x31C8  End the line and the paragraph\n", "RSM  0x3672  Set the margins\n",
                             "NTB  0x0A8E  ", "WWW  0x5EF7  ", "HFX  0x60C8  "}) {
        EXPECT_NE(all.out.find(line), std::string::npos) << line;
    }
    // The name is given in lower case on purpose: the lookup must find RSM all the same.
    RunOutput one = run({"commands", "rsm"});
    ASSERT_EQ(one.exitCode, 0) << one.err;
    EXPECT_NE(one.out.find("field 4: right (decimal)"), std::string::npos) << one.out;
    EXPECT_NE(one.out.find("example: {RSM|0|0|10|70}"), std::string::npos) << one.out;
    RunOutput both = run({"commands", "--markdown", "RSM"});
    EXPECT_EQ(both.exitCode, 64);
    EXPECT_EQ(both.err,
              "mrxt: --markdown prints the whole reference; give it without NAME (see mrxt commands --help)\n");
    EXPECT_EQ(both.out, "");
    RunOutput none = run({"commands", "QQQ"});
    EXPECT_EQ(none.exitCode, 64);
    EXPECT_EQ(none.err, "mrxt: QQQ: no such command; mrxt commands lists them all\n");
}

// docs/commands.md holds the reference the catalogue prints, word for word.
TEST_F(Notation, DocumentsEveryCommandAsTheCatalogueHasIt) {
    RunOutput reference = run({"commands", "--markdown"});
    ASSERT_EQ(reference.exitCode, 0) << reference.err;
    const std::string docs = readFile(kExamples + "/../docs/commands.md");
    // The output is looked for as one unbroken piece. The page may have text of its own before and
    // after it, but a single changed character within the reference fails the test.
    EXPECT_NE(docs.find(reference.out), std::string::npos)
        << "docs/commands.md is behind the catalogue; paste the output of mrxt commands --markdown into it";
}

TEST_F(Notation, ConvertsANotationAsTheStreamItSpells) {
    writeFile(dir.file("letter.mrxs"), readFile(kExamples + "/letter.mrxs"));
    writeFile(dir.file("letter.mrx"), readFile(kExamples + "/letter.mrx"));
    RunOutput a = run({"convert", "letter.mrxs", "-o", "a.doc"});
    ASSERT_EQ(a.exitCode, 0) << a.err;
    RunOutput b = run({"convert", "letter.mrx", "-o", "b.doc"});
    ASSERT_EQ(b.exitCode, 0) << b.err;
    // Equal documents show that the notation adds nothing of its own on the way; the later runs
    // are held against b.doc for the same reason.
    EXPECT_EQ(readFile(dir.file("a.doc")), readFile(dir.file("b.doc")));
    EXPECT_EQ(readFile(dir.file("letter.mrxs")), readFile(kExamples + "/letter.mrxs"));
    // --from notation reads standard input and any name as a notation;
    // --from stream reads a .mrxs file's bytes as they stand.
    RunOutput piped = run({"convert", "--from", "notation", "-", "-o", "c.doc"}, readFile(kExamples + "/letter.mrxs"));
    ASSERT_EQ(piped.exitCode, 0) << piped.err;
    EXPECT_EQ(readFile(dir.file("c.doc")), readFile(dir.file("b.doc")));
    writeFile(dir.file("letter.notes"), readFile(kExamples + "/letter.mrxs"));
    RunOutput named = run({"convert", "--from", "notation", "letter.notes", "-o", "d.doc"});
    ASSERT_EQ(named.exitCode, 0) << named.err;
    EXPECT_EQ(readFile(dir.file("d.doc")), readFile(dir.file("b.doc")));
    // This text is a valid command in the notation. Forced to be a stream it must come out as
    // visible characters, which is why the braces are looked for in the document itself.
    writeFile(dir.file("braces.mrxs"), "{RSM|0|0|10|70}");
    RunOutput asBytes = run({"convert", "--from", "stream", "braces.mrxs", "-o", "e.doc"});
    ASSERT_EQ(asBytes.exitCode, 0) << asBytes.err;
    EXPECT_NE(readFile(dir.file("e.doc")).find("{RSM|0|0|10|70}"), std::string::npos);
    writeFile(dir.file("bad.mrxs"), "text}");
    RunOutput bad = run({"convert", "bad.mrxs", "-o", "bad.doc"});
    EXPECT_EQ(bad.exitCode, 65);
    EXPECT_EQ(bad.err, "mrxt: bad.mrxs:1:5: a '}' outside a command; write \\} for the character\n");
    // A refused input must leave neither a document at the destination nor working files in the
    // temporary directory.
    EXPECT_FALSE(exists(dir.file("bad.doc")));
    EXPECT_TRUE(tmp.entries().empty());
}

TEST_F(Notation, ConvertChecksFirstWhenAsked) {
    writeFile(dir.file("good.mrxs"), "Fine.{HNL}");
    // The literal is split after \x1f because a hex escape takes in the hex digits that follow:
    // "\x1f0" would be read as one escape. The bytes spell SFL with three fields of 0, and the
    // third is out of range.
    writeFile(dir.file("bad.mrx"), "\x1b\x1dSFL0\x1f" "0\x1f" "0\x1f\x1e");
    // The good input comes first on purpose. If checking and converting took turns, out/good.doc
    // would exist by the time bad.mrx is refused.
    RunOutput bad = run({"convert", "--check", "--outdir", "out", "good.mrxs", "bad.mrx"});
    EXPECT_EQ(bad.exitCode, 65);
    EXPECT_EQ(bad.out, "");
    EXPECT_EQ(bad.err.rfind("mrxt: bad.mrx: byte 0: error: SFL: field 3 is 0; it must lie from 1 to 32767\n", 0), 0u)
        << bad.err;
    EXPECT_NE(bad.err.find("nothing was converted"), std::string::npos) << bad.err;
    EXPECT_FALSE(exists(dir.file("out/good.doc")));
    // The same input converts by itself, so only its neighbour in the batch held it back above.
    RunOutput good = run({"convert", "--check", "good.mrxs", "-o", "good.doc"});
    EXPECT_EQ(good.exitCode, 0) << good.err;
    EXPECT_TRUE(exists(dir.file("good.doc")));
    // Standard input cannot be combined with --check: that is a usage error, whatever the text
    // holds.
    EXPECT_EQ(run({"convert", "--check", "-", "-o", "in.doc"}, "text").exitCode, 64);
    // Markdown is checked as the stream it becomes: its line ends are no
    // finding, and a refusal of the front end stops the run.
    writeFile(dir.file("notes.md"), "# Notes\n\nTwo\nlines.\n");
    RunOutput markdown = run({"convert", "--check", "notes.md", "-o", "notes.doc"});
    EXPECT_EQ(markdown.exitCode, 0) << markdown.err;
    EXPECT_EQ(markdown.err, "");
    writeFile(dir.file("latin1.md"), "Caf\xe9\n");
    // Again the sound file is named first, so a missing out/notes.doc shows that the refusal of
    // latin1.md came before any conversion.
    RunOutput latin1 = run({"convert", "--check", "--outdir", "out", "notes.md", "latin1.md"});
    EXPECT_EQ(latin1.exitCode, 65);
    EXPECT_EQ(latin1.err, "mrxt: latin1.md: line 1: invalid UTF-8 at byte offset 3 (byte 4 of the line)\n"
                          "mrxt: 1 error found by --check; nothing was converted\n");
    EXPECT_FALSE(exists(dir.file("out/notes.doc")));
    // --from notation checks any name as a notation.
    writeFile(dir.file("unknown.notes"), "{XYZ}");
    RunOutput notation = run({"convert", "--check", "--from", "notation", "unknown.notes", "-o", "u.doc"});
    EXPECT_EQ(notation.exitCode, 65);
    EXPECT_EQ(notation.err.rfind("mrxt: unknown.notes:1:1: byte 0: error: XYZ: unknown command", 0), 0u)
        << notation.err;
    EXPECT_FALSE(exists(dir.file("u.doc")));
    // Warnings do not stop the conversion, and stay off the document on
    // standard output.
    writeFile(dir.file("warned.mrx"), "Tab\there.");
    // The tab is a control byte in a raw stream and draws a warning from the check. The conversion
    // still runs, and 12 is the status it ends with.
    RunOutput toStdout = run({"convert", "--check", "warned.mrx", "-o", "-"});
    EXPECT_EQ(toStdout.exitCode, 12) << toStdout.err;
    EXPECT_NE(toStdout.err.find("warning: the byte \\x09 is a control byte"), std::string::npos) << toStdout.err;
    // This run without --check only makes the document to compare with, so its exit code is not
    // looked at. Equal bytes prove that no warning slipped into standard output.
    run({"convert", "warned.mrx", "-o", "plain.doc"});
    EXPECT_EQ(toStdout.out, readFile(dir.file("plain.doc")));
}

TEST_F(Notation, TheLetterScriptWritesTheBundledLetter) {
    Invocation call;
    call.args = {};
    RunOutput r;
    // The result is 0 only if the shell started and the script succeeded; the script takes the
    // path to write as its argument.
    ASSERT_EQ(std::system(("bash " + kExamples + "/make-letter.sh " + dir.file("made.mrx")).c_str()), 0);
    // This ties the script to the bundled stream: a change to one without the other fails here.
    EXPECT_EQ(readFile(dir.file("made.mrx")), readFile(kExamples + "/letter.mrx"));
}

}  // namespace
}  // namespace mrxt::clitest
