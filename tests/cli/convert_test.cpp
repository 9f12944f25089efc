// The convert command as a user meets it: inputs kept, destinations replaced
// only on success, standard input and output, batches, the exception list,
// the progress bar and Ctrl-C.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "cli_support.h"

namespace mrxt::clitest {
namespace {

constexpr mrxt::test::Token kLineBreak("HNL");
// Each Z is the 26th letter, held in five bits: 26 * 1024 + 26 * 32 + 26 = 27482, which is 0x6B5A.
constexpr unsigned kUnknown = 0x6B5A;  // "ZZZ": no row of the token table, not on the silent list

// Two short lines with known commands only, so a run over it is expected to end with 0 and to
// print nothing.
std::string plainStream() { return "Dear reader," + command(kLineBreak) + "This is a short text." + command(kLineBreak); }
// The tests expect exit code 5 for this input, and no document.
std::string malformedStream() { return std::string("Text and then ") + '\x1b' + "x, an ESC without GS"; }
// The tests expect exit code 12 for this input: the document is written all the same.
std::string warningStream() { return std::string("A control byte \x01 is dropped."); }
// An unknown command alone is no warning: the runs below expect 0, and <ZZZ> in the exception list
// or in the text.
std::string unknownStream() { return "Before " + command(kUnknown, {"x"}) + "after."; }

// A document is 1024 bytes and then one or more blocks of 512: 1536 and 2048 pass, 1600 leaves a
// remainder of 64 and fails. The size test has to come first: for an empty document 0 - 1024 wraps
// around to a multiple of 512 and would pass.
bool isWholeDocument(const std::string& doc) { return doc.size() >= 1536 && (doc.size() - 1024) % 512 == 0; }

// The command's TMPDIR (tmp) must be empty after every run.
struct Fixture : ScratchTest {
    // Whole lists are compared, so a stray file fails the test as well as a missing one. The order
    // counts too: callers give the names sorted.
    void expectNoLeftovers(const std::vector<std::string>& expected) {
        EXPECT_EQ(dir.entries(), expected);
        EXPECT_TRUE(tmp.entries().empty()) << "temporary directory left behind";
    }
};

using Convert = Fixture;

TEST_F(Convert, WritesTheDocumentAndKeepsTheInput) {
    writeFile(dir.file("in.mrx"), plainStream());
    // Taken before the run, because reading the file must leave the change time as it is, down to
    // the nanosecond.
    struct stat before {};
    ASSERT_EQ(stat(dir.file("in.mrx").c_str(), &before), 0);
    RunOutput r = run({"convert", "in.mrx", "-o", "out.doc"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(readFile(dir.file("in.mrx")), plainStream());
    // Not even linked: its change time, which backups go by, stays.
    struct stat after {};
    ASSERT_EQ(stat(dir.file("in.mrx").c_str(), &after), 0);
    EXPECT_EQ(after.st_nlink, 1u);
    EXPECT_EQ(after.st_ctim.tv_sec, before.st_ctim.tv_sec);
    EXPECT_EQ(after.st_ctim.tv_nsec, before.st_ctim.tv_nsec);
    EXPECT_TRUE(isWholeDocument(readFile(dir.file("out.doc"))));
    expectNoLeftovers({"in.mrx", "out.doc"});
}

// The same command runs twice with only --force between them, so the option alone accounts for the
// different outcome.
TEST_F(Convert, ReplacesAnExistingDocumentOnlyWithForce) {
    writeFile(dir.file("in.mrx"), plainStream());
    writeFile(dir.file("out.doc"), "earlier document");
    RunOutput refused = run({"convert", "in.mrx", "-o", "out.doc"});
    EXPECT_EQ(refused.exitCode, 77);
    EXPECT_NE(refused.err.find("mrxt: out.doc: exists already"), std::string::npos) << refused.err;
    // The refusal must come before anything touches the old file; its text is compared in full.
    EXPECT_EQ(readFile(dir.file("out.doc")), "earlier document");

    RunOutput forced = run({"convert", "--force", "in.mrx", "-o", "out.doc"});
    EXPECT_EQ(forced.exitCode, 0) << forced.err;
    EXPECT_TRUE(isWholeDocument(readFile(dir.file("out.doc"))));
    expectNoLeftovers({"in.mrx", "out.doc"});
}

// --force allows the replacement, yet a run that ends with 5 must not use it. The second run has
// no earlier document, and then none may appear.
TEST_F(Convert, AFailedRunLeavesTheDestinationAlone) {
    writeFile(dir.file("bad.mrx"), malformedStream());
    writeFile(dir.file("kept.doc"), "earlier document");
    RunOutput overKept = run({"convert", "--force", "bad.mrx", "-o", "kept.doc"});
    EXPECT_EQ(overKept.exitCode, 5);
    EXPECT_NE(overKept.err.find("mrxt: bad.mrx: the input is not a well-formed intermediate stream"),
              std::string::npos)
        << overKept.err;
    EXPECT_EQ(readFile(dir.file("kept.doc")), "earlier document");

    RunOutput fresh = run({"convert", "bad.mrx", "-o", "new.doc"});
    EXPECT_EQ(fresh.exitCode, 5);
    EXPECT_EQ(readFile(dir.file("bad.mrx")), malformedStream());
    // new.doc is absent from this list: the failed run leaves no partial document under the
    // destination's name.
    expectNoLeftovers({"bad.mrx", "kept.doc"});
}

// The document made from file to file is the reference. Equal bytes in the other two runs show
// that neither the names nor the way the input arrives gets into the document.
TEST_F(Convert, StandardInputAndOutputGiveTheSameDocumentAsFiles) {
    writeFile(dir.file("in.mrx"), plainStream());
    ASSERT_EQ(run({"convert", "in.mrx", "-o", "file.doc"}).exitCode, 0);
    // Here the document itself goes to standard output, so a message printed there would break the
    // comparison below.
    RunOutput piped = run({"convert", "-", "-o", "-"}, plainStream());
    EXPECT_EQ(piped.exitCode, 0) << piped.err;
    EXPECT_EQ(piped.out, readFile(dir.file("file.doc")));
    RunOutput fromStdin = run({"convert", "-", "-o", "stdin.doc"}, plainStream());
    EXPECT_EQ(fromStdin.exitCode, 0) << fromStdin.err;
    EXPECT_EQ(readFile(dir.file("stdin.doc")), readFile(dir.file("file.doc")));
    expectNoLeftovers({"file.doc", "in.mrx", "stdin.doc"});
}

// --quiet takes away the message but not the exit code, so a script can still tell 12 from a plain
// success.
TEST_F(Convert, WarningsKeepTheDocumentAndQuietSilencesThem) {
    writeFile(dir.file("in.mrx"), warningStream());
    RunOutput loud = run({"convert", "in.mrx", "-o", "a.doc"});
    EXPECT_EQ(loud.exitCode, 12);
    EXPECT_NE(loud.err.find("mrxt: in.mrx: converted with warnings"), std::string::npos) << loud.err;
    EXPECT_TRUE(isWholeDocument(readFile(dir.file("a.doc"))));
    RunOutput quiet = run({"convert", "--quiet", "in.mrx", "-o", "b.doc"});
    EXPECT_EQ(quiet.exitCode, 12);
    EXPECT_EQ(quiet.err, "");
}

TEST_F(Convert, RefusesWhatItCannotDoSafely) {
    writeFile(dir.file("a.mrx"), plainStream());
    writeFile(dir.file("b.mrx"), plainStream());
    // One directory serves three cases: as an input, as a destination, and as the place of a
    // second file named a, whose document would collide with that of a.mrx.
    mkdir(dir.file("x").c_str(), 0700);
    writeFile(dir.file("x/a.txt"), plainStream());
    struct Case {
        std::vector<std::string> args;
        int exitCode;
        std::string message;
    };
    // The codes fall into three groups: 64 for a command line that makes no sense, 66 for an input
    // that cannot be read, and 73 for a destination that cannot be created.
    const Case cases[] = {
        {{"convert", "a.mrx"}, 64, "give -o OUTPUT or --outdir DIR"},
        {{"convert", "a.mrx", "-o", "o.doc", "--outdir", "d"}, 64, "not both"},
        {{"convert", "a.mrx", "b.mrx", "-o", "o.doc"}, 64, "-o takes one input"},
        {{"convert", "--exceptions-default", "--mark-unknown", "a.mrx", "-o", "o.doc"}, 64, "one extra option per run"},
        {{"convert", "--exceptions", "--mark-unknown", "a.mrx", "-o", "o.doc"}, 64,
         "--exceptions takes a file name, not the option --mark-unknown"},
        {{"convert", "--option", "/PC", "--option", "/B", "a.mrx", "-o", "o.doc"}, 64, "one extra option"},
        {{"convert", "--option", "/t=a.mrx", "b.mrx", "-o", "o.doc"}, 64, "convert and delete another file"},
        {{"convert", "-", "--outdir", "d"}, 64, "standard input has no name"},
        {{"convert", "a.mrx", "x/a.txt", "--outdir", "d"}, 64, "would both become d/a.doc"},
        {{"convert", "--force", "a.mrx", "-o", "a.mrx"}, 64, "is the input itself"},
        {{"convert", "--frobnicate", "a.mrx", "-o", "o.doc"}, 64, "mrxt: unknown option --frobnicate (see mrxt convert --help)\n"},
        {{"convert", "missing.mrx", "-o", "o.doc"}, 66, "mrxt: missing.mrx: cannot read the input"},
        {{"convert", "x", "-o", "o.doc"}, 66, "mrxt: x: cannot read the input: it is a directory"},
        {{"convert", "a.mrx", "-o", "no/such/dir/o.doc"}, 73, "mrxt: no/such/dir/o.doc: cannot create"},
        {{"convert", "a.mrx", "-o", "x"}, 73, "mrxt: x: is a directory"},
    };
    // The cases share one directory without cleaning up in between, which works only because each
    // of them is refused and leaves nothing.
    for (const Case& c : cases) {
        RunOutput r = run(c.args);
        std::string shown;
        for (const std::string& a : c.args) shown += a + " ";
        EXPECT_EQ(r.exitCode, c.exitCode) << shown << "\n" << r.err;
        // Only a part of the message is compared, except where the expected text runs to its line
        // end.
        EXPECT_NE(r.err.find(c.message), std::string::npos) << shown << "\n" << r.err;
    }
    EXPECT_EQ(readFile(dir.file("a.mrx")), plainStream());
    // Neither o.doc nor the output directory d may exist after all these refusals.
    expectNoLeftovers({"a.mrx", "b.mrx", "x"});
}

// Three plain inputs, one with a warning and one malformed give four documents and one failure.
// The malformed input comes second, so the inputs after it show that the batch goes on.
TEST_F(Convert, BatchConvertsTheGoodFilesAndCountsEveryOutcome) {
    for (const char* name : {"one.mrx", "two.int", "three"}) writeFile(dir.file(name), plainStream());
    writeFile(dir.file("bad.mrx"), malformedStream());
    writeFile(dir.file("warn.mrx"), warningStream());
    RunOutput r = run({"convert", "-j", "3", "--outdir", "docs", "one.mrx", "bad.mrx", "two.int", "warn.mrx", "three"});
    // The failure's 5 wins over the 12 of the input with warnings, although 12 is the larger
    // number.
    EXPECT_EQ(r.exitCode, 5) << r.err;
    EXPECT_NE(r.err.find("mrxt: bad.mrx: the input is not a well-formed"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("mrxt: 4 written (1 with warnings), 1 failed\n"), std::string::npos) << r.err;
    // The suffix replaces the last extension, whatever it is, and is simply added to a name such
    // as three that has none.
    EXPECT_EQ(dir.entries("docs"), (std::vector<std::string>{"one.doc", "three.doc", "two.doc", "warn.doc"}));
    for (const char* name : {"one.doc", "two.doc", "three.doc"}) {
        // The three plain inputs have the same text, so their documents must be equal, whichever
        // worker made them.
        EXPECT_EQ(readFile(dir.file(std::string("docs/") + name)), readFile(dir.file("docs/one.doc")));
    }

    // Without a failure in the batch, the warning decides the exit code. The suffix is given with
    // its dot.
    RunOutput suffixed = run({"convert", "--outdir", "wa", "--suffix", ".wa", "one.mrx", "warn.mrx"});
    EXPECT_EQ(suffixed.exitCode, 12) << suffixed.err;
    EXPECT_NE(suffixed.err.find("mrxt: 2 written (1 with warnings), 0 failed\n"), std::string::npos);
    EXPECT_EQ(dir.entries("wa"), (std::vector<std::string>{"one.wa", "warn.wa"}));
    // The workers' directories beside the new output directory are gone.
    expectNoLeftovers({"bad.mrx", "docs", "one.mrx", "three", "two.int", "wa", "warn.mrx"});
}

// Of the four destinations only new.doc is free. The others are an old document, a directory, and
// an old document whose input is malformed as well.
TEST_F(Convert, ABatchKeepsTheDocumentsThatWereThereBefore) {
    writeFile(dir.file("new.mrx"), unknownStream());
    writeFile(dir.file("old.mrx"), unknownStream());
    writeFile(dir.file("dir.mrx"), plainStream());
    writeFile(dir.file("bad.mrx"), malformedStream());
    mkdir(dir.file("docs").c_str(), 0700);
    writeFile(dir.file("docs/old.doc"), "earlier document");
    writeFile(dir.file("docs/bad.doc"), "earlier document");
    mkdir(dir.file("docs/dir.doc").c_str(), 0700);
    const std::vector<std::string> inputs = {"new.mrx", "old.mrx", "dir.mrx", "bad.mrx"};
    std::vector<std::string> args = {"convert", "-j", "4", "--exceptions=x.lst", "--outdir", "docs"};
    args.insert(args.end(), inputs.begin(), inputs.end());
    RunOutput kept = run(args);
    EXPECT_EQ(kept.exitCode, 77) << kept.err;
    EXPECT_NE(kept.err.find("mrxt: docs/old.doc: exists already; give --force"), std::string::npos) << kept.err;
    EXPECT_NE(kept.err.find("mrxt: docs/dir.doc: is a directory"), std::string::npos) << kept.err;
    // The existing destination is reported, not the malformed input: the check comes before the
    // conversion.
    EXPECT_NE(kept.err.find("mrxt: docs/bad.doc: exists already"), std::string::npos) << kept.err;
    // old, dir and bad fail, which leaves new as the one document written.
    EXPECT_NE(kept.err.find("mrxt: 1 written, 3 failed\n"), std::string::npos) << kept.err;
    EXPECT_EQ(readFile(dir.file("docs/old.doc")), "earlier document");
    EXPECT_EQ(readFile(dir.file("docs/bad.doc")), "earlier document");
    EXPECT_TRUE(isWholeDocument(readFile(dir.file("docs/new.doc"))));
    // A refused document was never converted, so it lists nothing.
    std::string list = readFile(dir.file("x.lst"));
    EXPECT_NE(list.find("docs/new.doc"), std::string::npos) << list;
    // The input of old.doc holds the same unknown command as that of new.doc, so an entry for it
    // would show that it had been converted.
    EXPECT_EQ(list.find("docs/old.doc"), std::string::npos) << list;

    // With --force the old document goes, the directory and a failed run's
    // destination stay, and an input is never its own destination.
    writeFile(dir.file("docs/self.doc"), plainStream());
    // docs/self.doc as an input in the output directory docs leads to docs/self.doc again, so its
    // destination is the input.
    args = {"convert", "--force", "--outdir", "docs", "old.mrx", "dir.mrx", "bad.mrx", "docs/self.doc"};
    RunOutput forced = run(args);
    // Three inputs fail for different reasons. Alone, a malformed one gives 5, one that is its own
    // destination 64 and a directory as destination 73; the batch reports 73.
    EXPECT_EQ(forced.exitCode, 73) << forced.err;
    EXPECT_NE(forced.err.find("mrxt: docs/dir.doc: is a directory"), std::string::npos) << forced.err;
    EXPECT_NE(forced.err.find("mrxt: docs/self.doc: is the input itself"), std::string::npos) << forced.err;
    EXPECT_TRUE(isWholeDocument(readFile(dir.file("docs/old.doc"))));
    EXPECT_EQ(readFile(dir.file("docs/bad.doc")), "earlier document");
    EXPECT_EQ(readFile(dir.file("docs/self.doc")), plainStream());
    // new.doc is from the first run and is not among the inputs of the second, so it must still be
    // there.
    EXPECT_EQ(dir.entries("docs"), (std::vector<std::string>{"bad.doc", "dir.doc", "new.doc", "old.doc", "self.doc"}));
    EXPECT_TRUE(tmp.entries().empty());
}

// Long lists of inputs reach the parser in a shorter form; what the command
// makes of them must not change, wherever options, "--" or names that the
// parser knows stand among the inputs.
TEST_F(Convert, InputsAmongOptionsAreReadAsTheParserWouldReadThem) {
    // Thirty inputs make the list long; the cases below place options and odd names after the
    // first fifteen.
    std::vector<std::string> many;
    for (int i = 0; i < 30; ++i) {
        many.push_back("in" + std::to_string(i) + ".mrx");
        writeFile(dir.file(many.back()), plainStream());
    }
    // Both files carry the names of subcommands. Among the inputs they must be taken as files, not
    // as the start of another command.
    for (const char* name : {"dump", "convert"}) writeFile(dir.file(name), plainStream());
    // The range is half open: docs(20, 22, ".doc") gives in20.doc and in21.doc.
    auto docs = [](int from, int to, const std::string& suffix) {
        std::vector<std::string> names;
        for (int i = from; i < to; ++i) names.push_back("in" + std::to_string(i) + suffix);
        return names;
    };
    // The first list is taken by value, so appending to it leaves the caller's list as it was and
    // calls can be nested.
    auto with = [](std::vector<std::string> a, const std::vector<std::string>& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    // Directory listings are compared in text order, in which in10.doc comes before in2.doc; the
    // names built by counting have to be sorted the same way.
    auto sorted = [](std::vector<std::string> v) {
        std::sort(v.begin(), v.end());
        return v;
    };
    const std::vector<std::string> first(many.begin(), many.begin() + 15), rest(many.begin() + 15, many.end());
    struct Case {
        std::vector<std::string> args;
        int exitCode;
        std::string message;                  // in standard error ("" : none expected)
        std::vector<std::string> documents;   // what d/ holds afterwards
    };
    // The expected counts follow from the arguments: 15 + 15 inputs give 30, and 15 with dump,
    // in20, convert and in21 after them give 19. A repeated in3.mrx is refused, as two inputs with
    // one destination are.
    const Case cases[] = {
        {with(with({"convert", "-j", "3", "--outdir", "d"}, first), rest), 0, "30 written, 0 failed", sorted(docs(0, 30, ".doc"))},
        {with(with(with({"convert", "--outdir", "d"}, first), {"--suffix", ".w"}), rest), 0, "30 written, 0 failed",
         sorted(docs(0, 30, ".w"))},
        {with(with({"convert", "--outdir", "d"}, first), {"dump", "in20.mrx", "convert", "in21.mrx"}), 0,
         "19 written, 0 failed", sorted(with(with(docs(0, 15, ".doc"), {"dump.doc", "convert.doc"}), docs(20, 22, ".doc")))},
        {with(with({"convert", "--outdir", "d"}, first), {"-o", "x.doc"}), 64, "not both", {}},
        {with(with({"convert"}, first), {"-o", "x.doc"}), 64, "-o takes one input", {}},
        {with(with({"convert", "--outdir", "d"}, first), {"in3.mrx"}), 64, "in3.mrx and in3.mrx would both become d/in3.doc",
         {}},
        {with(with({"convert", "--outdir", "d"}, first), {"--", "in20.mrx", "in21.mrx"}), 64, "in20.mrx in21.mrx", {}},
        {with(with({"convert", "--outdir", "d"}, first), {"++", "in20.mrx", "in21.mrx"}), 64, "in21.mrx", {}},
        {with(with({"convert", "--outdir", "d"}, first), {"--frobnicate", "in20.mrx", "in21.mrx"}), 64,
         "mrxt: unknown option --frobnicate (see mrxt convert --help)\n", {}},
    };
    for (const Case& c : cases) {
        std::string shown;
        for (const std::string& a : c.args) shown += a + " ";
        RunOutput r = run(c.args);
        EXPECT_EQ(r.exitCode, c.exitCode) << shown << "\n" << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << shown << "\n" << r.err;
        // No argument here contains the byte 1, so it must not turn up in a message that quotes
        // them.
        EXPECT_EQ(r.err.find('\x01'), std::string::npos) << shown << "\n" << r.err;
        // For a refused command line the expected list is empty: nothing may have been written to
        // d by then.
        EXPECT_EQ(dir.entries("d"), c.documents) << shown;
        // Without this, documents of one case would stand in the way of the next, which runs
        // without --force and would refuse to replace them.
        mrxt::test::removeTree(dir.file("d"));
    }
    EXPECT_TRUE(tmp.entries().empty());
}

// Parallel workers hand their documents to whichever of them is linking into
// the output directory; a destination that exists must still be refused, or
// replaced with --force, and nothing of the workers may stay behind.
TEST_F(Convert, AParallelBatchSettlesEveryDocumentItHandsOver) {
    std::vector<std::string> args = {"convert", "-j", "6", "--outdir", "docs"};
    std::vector<std::string> fresh, existing;
    mkdir(dir.file("docs").c_str(), 0700);
    // Every fifth input, from in4 on, gives a warning: 4, 9, 14 and 19. Every third, from in0 on,
    // has a document already: 0, 3 and so on to 21, eight in all.
    for (int i = 0; i < 24; ++i) {
        std::string name = "in" + std::to_string(i);
        writeFile(dir.file(name + ".mrx"), i % 5 == 4 ? warningStream() : plainStream());
        args.push_back(name + ".mrx");
        if (i % 3 == 0) {
            writeFile(dir.file("docs/" + name + ".doc"), "earlier document");
            existing.push_back(name + ".doc");
        } else {
            fresh.push_back(name + ".doc");
        }
    }
    RunOutput kept = run(args);
    EXPECT_EQ(kept.exitCode, 77) << kept.err;
    // 24 inputs less 8 refused leave 16. Of the four inputs with warnings in9 is also among the
    // refused ones, so three remain.
    EXPECT_NE(kept.err.find("mrxt: 16 written (3 with warnings), 8 failed\n"), std::string::npos) << kept.err;
    for (const std::string& name : existing) {
        EXPECT_EQ(readFile(dir.file("docs/" + name)), "earlier document") << name;
        EXPECT_NE(kept.err.find("mrxt: docs/" + name + ": exists already"), std::string::npos) << name;
    }
    for (const std::string& name : fresh) EXPECT_TRUE(isWholeDocument(readFile(dir.file("docs/" + name)))) << name;

    // Inserted right behind the subcommand, so the inputs and the output directory stay the same
    // as in the first run.
    args.insert(args.begin() + 1, "--force");
    RunOutput forced = run(args);
    EXPECT_EQ(forced.exitCode, 12) << forced.err;
    // Now in9 is converted too, so all four warnings count. The documents of the first run are
    // replaced as well.
    EXPECT_NE(forced.err.find("mrxt: 24 written (4 with warnings), 0 failed\n"), std::string::npos) << forced.err;
    std::vector<std::string> all = fresh;
    all.insert(all.end(), existing.begin(), existing.end());
    std::sort(all.begin(), all.end());
    // An exact match also rules out temporary names that a worker might have left between the
    // documents.
    EXPECT_EQ(dir.entries("docs"), all);
    for (const std::string& name : all) EXPECT_TRUE(isWholeDocument(readFile(dir.file("docs/" + name)))) << name;
    EXPECT_TRUE(tmp.entries().empty());
}

// An input is read in place without being opened first only when its owner
// is the user and may read it; any other input is opened first, which words
// the errors.
TEST_F(Convert, AnInputItsOwnerMayNotReadIsReportedAsUnreadable) {
    writeFile(dir.file("locked.mrx"), plainStream());
    // Mode 0 takes the read permission from the owner as well, who otherwise is the user running
    // the test.
    ASSERT_EQ(chmod(dir.file("locked.mrx").c_str(), 0), 0);
    RunOutput r = run({"convert", "--outdir", "d", "locked.mrx"});
    // Permission bits do not stop the superuser from reading, so the expected outcome depends on
    // who runs the tests.
    if (geteuid() == 0) {
        // The superuser reads it all the same.
        EXPECT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(dir.entries("d"), std::vector<std::string>{"locked.doc"});
    } else {
        EXPECT_EQ(r.exitCode, 66) << r.err;
        EXPECT_NE(r.err.find("mrxt: locked.mrx: cannot read the input: Permission denied"), std::string::npos) << r.err;
        // The output directory is there although its only input failed, but it holds nothing.
        EXPECT_TRUE(dir.entries("d").empty());
    }
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"d", "locked.mrx"}));
    EXPECT_TRUE(tmp.entries().empty());
}

TEST_F(Convert, AnInputNamedByASymbolicLinkIsConvertedAndKept) {
    mkdir(dir.file("texts").c_str(), 0700);
    writeFile(dir.file("texts/real.mrx"), plainStream());
    // The target is relative to the link's own directory, so it resolves to texts/real.mrx
    // although the command runs one level above.
    ASSERT_EQ(symlink("real.mrx", dir.file("texts/link.mrx").c_str()), 0);
    RunOutput r = run({"convert", "texts/link.mrx", "-o", "out.doc"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_TRUE(isWholeDocument(readFile(dir.file("out.doc"))));
    // Read through the link, this also shows that the link still leads to the unchanged text.
    EXPECT_EQ(readFile(dir.file("texts/link.mrx")), plainStream());
    EXPECT_EQ(dir.entries("texts"), (std::vector<std::string>{"link.mrx", "real.mrx"}));
    EXPECT_TRUE(tmp.entries().empty());
}

TEST_F(Convert, TheExceptionListNamesTheDocumentAndGrowsRunByRun) {
    writeFile(dir.file("in.mrx"), unknownStream());
    // The zero bytes are added as single characters: a string built from a literal that contains
    // one would end there.
    const std::string title = std::string("MERIDIAN TEXT Exception List ") + '\0' + "\r\nFor file ==> " + '\0';
    const std::string entry = "<ZZZ>\r\n";
    // The list's directory is missing, so the run must fail before a.doc is written. The same
    // command succeeds below without --force only because no a.doc is left behind.
    ASSERT_EQ(run({"convert", "--exceptions=lists/", "in.mrx", "-o", "a.doc"}).exitCode, 73);  // no such dir
    mkdir(dir.file("lists").c_str(), 0700);
    RunOutput first = run({"convert", "--exceptions=lists/", "in.mrx", "-o", "a.doc"});
    EXPECT_EQ(first.exitCode, 0) << first.err;
    // The /pe= form names the file that the trailing slash in lists/ stood for, so both runs add
    // to one list.
    RunOutput second = run({"convert", "--option", "/pe=lists/EXCEPT.LST", "in.mrx", "-o", "b.doc"});
    EXPECT_EQ(second.exitCode, 0) << second.err;
    // Title, document name and entry stand once for each run, in the order of the runs: the second
    // run appends and does not overwrite.
    EXPECT_EQ(readFile(dir.file("lists/EXCEPT.LST")),
              title + "a.doc\r\n\r\n" + entry + title + "b.doc\r\n\r\n" + entry);
    // The default list in the current directory, spelled out or as an empty FILE.
    RunOutput third = run({"convert", "--exceptions-default", "in.mrx", "-o", "c.doc"});
    EXPECT_EQ(third.exitCode, 0) << third.err;
    RunOutput fourth = run({"convert", "--exceptions=", "in.mrx", "-o", "d.doc"});
    EXPECT_EQ(fourth.exitCode, 0) << fourth.err;
    EXPECT_EQ(readFile(dir.file("EXCEPT.LST")), title + "c.doc\r\n\r\n" + entry + title + "d.doc\r\n\r\n" + entry);
}

TEST_F(Convert, ParallelRunsAppendWholeBlocksToOneList) {
    std::vector<std::string> args = {"convert", "-j", "4", "--exceptions=x.lst", "--outdir", "out"};
    // Two unknown commands give each block two entries, so a block of another worker that cut in
    // between them would be noticed.
    std::string twoUnknown = unknownStream() + command(kUnknown) + " end";
    for (int i = 0; i < 8; ++i) {
        std::string name = "in" + std::to_string(i) + ".mrx";
        writeFile(dir.file(name), twoUnknown);
        args.push_back(name);
    }
    RunOutput r = run(args);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    std::string list = readFile(dir.file("x.lst"));
    for (int i = 0; i < 8; ++i) {
        // The whole block is looked for, from the line with the document's name to its second
        // entry. Its place in the list is left open, since the order depends on which worker is
        // done first.
        std::string block = "For file ==> " + std::string(1, '\0') + "out/in" + std::to_string(i) +
                            ".doc\r\n\r\n<ZZZ>\r\n<ZZZ>\r\n";
        EXPECT_NE(list.find(block), std::string::npos) << "block of in" << i << " missing or split";
    }
}

TEST_F(Convert, MarksOfUnknownCommandsStandInTheText) {
    writeFile(dir.file("in.mrx"), unknownStream());
    RunOutput r = run({"convert", "--mark-unknown", "in.mrx", "-o", "m.doc"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // The mark takes the place of the whole command; its field x does not reach the text.
    EXPECT_NE(readFile(dir.file("m.doc")).find("Before <ZZZ> after."), std::string::npos);
    // Marking in the text does not start the default exception list as well.
    EXPECT_FALSE(exists(dir.file("EXCEPT.LST")));
}

TEST_F(Convert, StandardErrorThatIsNoTerminalGetsNoControlCharacters) {
    // A long input and a failing one, so that both progress and an error message have a reason to
    // appear.
    writeFile(dir.file("in.mrx"), std::string(200000, 'x') + " " + plainStream());
    writeFile(dir.file("bad.mrx"), malformedStream());
    RunOutput r = run({"convert", "--outdir", "o", "in.mrx", "bad.mrx"});
    EXPECT_EQ(r.exitCode, 5);
    EXPECT_FALSE(r.err.empty());
    // A carriage return or an ESC would come from drawing or clearing the progress bar, which
    // belongs on a terminal only.
    EXPECT_EQ(r.err.find_first_of("\r\x1b"), std::string::npos) << r.err;
}

TEST_F(Convert, ATerminalShowsTheProgressBarAndGetsItCleared) {
    std::string words;
    while (words.size() < 40000) words += "word after word ";
    writeFile(dir.file("in.mrx"), words);
    // Filled in by hand because run() takes only arguments and input, while the terminal has to be
    // asked for here.
    Invocation call;
    call.args = {"convert", "in.mrx", "-o", "out.doc"};
    call.cwd = dir.path;
    call.tmpdir = tmp.path;
    call.terminalStderr = true;
    RunOutput r = runMrxt(call);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    // The strings looked for contain no line end, since the terminal may turn a newline into a
    // carriage return and a newline.
    EXPECT_NE(r.err.find("\rmrxt ["), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("100%  in.mrx"), std::string::npos) << r.err;
    // Carriage return and ESC [K move to the start of the line and erase it, so the bar does not
    // stay on the screen.
    EXPECT_NE(r.err.find("\r\x1b[K"), std::string::npos) << r.err;

    call.args = {"convert", "--quiet", "in.mrx", "-o", "quiet.doc"};
    RunOutput quiet = runMrxt(call);
    EXPECT_EQ(quiet.exitCode, 0) << quiet.err;
    // Even on a terminal --quiet leaves not a single byte, neither the bar nor the sequence that
    // clears it.
    EXPECT_EQ(quiet.err, "");
    EXPECT_TRUE(isWholeDocument(readFile(dir.file("quiet.doc"))));
}

// Sixteen megabytes of words: long enough that Ctrl-C reaches the filter mid-run.
std::string largeStream() {
    // Each line is 46 bytes of text and a command of 6, so the loop stops after 322639 lines, at
    // 16777228 bytes.
    std::string s;
    while (s.size() < 16 * 1024 * 1024) s += "Many words fill many lines of this long text. " + command(kLineBreak);
    return s;
}

TEST_F(Convert, CtrlCDuringTheRunCancelsCleanly) {
    const std::string input = largeStream();
    writeFile(dir.file("big.mrx"), input);
    writeFile(dir.file("out.doc"), "earlier document");
    Invocation call;
    call.args = {"convert", "--force", "big.mrx", "-o", "out.doc"};
    call.cwd = dir.path;
    call.tmpdir = tmp.path;
    call.terminalStderr = true;  // the progress bar tells when the filter is running
    // A percent sign comes from the progress bar, so the signal is sent only once the conversion
    // has begun.
    call.interruptWhen = [](const std::string& err) { return err.find('%') != std::string::npos; };
    RunOutput r = runMrxt(call);
    // Without the signal the run would just finish, and the checks below would say nothing about
    // cancelling.
    ASSERT_TRUE(r.interruptSent);
    // 130 is 128 + 2, the usual code for SIGINT. It also shows that the command ended by itself:
    // if the signal had killed it, exitCode would be -1.
    EXPECT_EQ(r.exitCode, 130) << r.err;
    EXPECT_NE(r.err.find("mrxt: big.mrx: cancelled; nothing was written"), std::string::npos) << r.err;
    // --force was given, so only the cancelling keeps the old document in place.
    EXPECT_EQ(readFile(dir.file("out.doc")), "earlier document");
    EXPECT_EQ(readFile(dir.file("big.mrx")), input);
    expectNoLeftovers({"big.mrx", "out.doc"});
}

TEST_F(Convert, CtrlCDuringAParallelBatchCancelsCleanly) {
    const std::string input = largeStream();
    writeFile(dir.file("big0.mrx"), input);
    std::vector<std::string> args = {"convert", "-j", "4", "--outdir", "docs", "big0.mrx"};
    for (int i = 1; i < 4; ++i) {
        std::string name = "big" + std::to_string(i) + ".mrx";
        // Hard links give four large inputs while the text is stored once.
        ASSERT_EQ(link(dir.file("big0.mrx").c_str(), dir.file(name).c_str()), 0);
        args.push_back(name);
    }
    Invocation call;
    call.args = args;
    call.cwd = dir.path;
    call.tmpdir = tmp.path;
    call.terminalStderr = true;
    call.interruptWhen = [](const std::string& err) { return err.find('%') != std::string::npos; };
    RunOutput r = runMrxt(call);
    ASSERT_TRUE(r.interruptSent);
    EXPECT_EQ(r.exitCode, 130) << r.err;
    EXPECT_NE(r.err.find("cancelled; nothing was written"), std::string::npos) << r.err;
    // The summary counts the cancelled inputs as such, not as failed.
    size_t summary = r.err.find(" written, 0 failed, ");
    // The position found here is where the next search begins: the messages about single inputs
    // contain the word cancelled too and would satisfy it.
    ASSERT_NE(summary, std::string::npos) << r.err;
    EXPECT_NE(r.err.find(" cancelled", summary), std::string::npos) << r.err;
    // Only whole documents, and nothing of the workers, stay behind.
    for (const std::string& name : dir.entries("docs")) {
        // A name with a leading dot is none of the expected documents. Documents finished before
        // the signal may stay, so their number is left open.
        EXPECT_NE(name[0], '.') << name;
        EXPECT_TRUE(isWholeDocument(readFile(dir.file("docs/" + name)))) << name;
    }
    // big3.mrx is another name for the text of big0.mrx, so a write through any of the four names
    // would show here.
    EXPECT_EQ(readFile(dir.file("big3.mrx")), input);
    EXPECT_TRUE(tmp.entries().empty());
}

TEST_F(Convert, CtrlCWhileReadingStandardInputCancelsCleanly) {
    Invocation call;
    call.args = {"convert", "-", "-o", "out.doc"};
    call.input = plainStream();
    // Closed input would let the command finish; kept open, it has to be interrupted while it
    // waits. Standard error is a pipe in this run, so there is no progress bar to go by.
    call.keepInputOpen = true;  // the command waits for more input
    call.cwd = dir.path;
    call.tmpdir = tmp.path;
    // A member cannot be captured by its own name, so the lambda gets a local reference. It is
    // used only while runMrxt runs.
    const Scratch& t = tmp;
    // Once its private directory exists the command is copying standard input.
    call.interruptWhen = [&t](const std::string&) { return !t.entries().empty(); };
    RunOutput r = runMrxt(call);
    ASSERT_TRUE(r.interruptSent);
    EXPECT_EQ(r.exitCode, 130) << r.err;
    // The empty list means that not even out.doc exists, since the input never came to its end.
    expectNoLeftovers({});
}

}  // namespace
}  // namespace mrxt::clitest
