// The command as a new user meets it: mistyped commands, help, usage errors,
// the terminal (as standard output and for the progress bar) and the options
// whose effect is not what their spelling suggests.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <sstream>

#include "cli_support.h"

namespace mrxt::clitest {
namespace {

// The one command plainStream() uses. It is a known one, unlike kUnknown below, so converting it
// brings no message, and tests that compare the whole of standard error rely on that.
constexpr mrxt::test::Token kLineBreak("HNL");
constexpr unsigned kUnknown = 0x6B5A;  // "ZZZ": no row of the token table

// Input for tests in which the content does not matter. Keep it to text and known commands:
// OptionsWithoutTheirFullEffectWarnOnce expects an empty standard error from it in several rows.
std::string plainStream() { return "Dear reader," + command(kLineBreak) + "This is a short text." + command(kLineBreak); }

// Judges by size alone: 1536 passes (1536 - 1024 = 512), 1600 fails (576 leaves 64). The lower
// bound is needed as well, because the subtraction is unsigned: for an empty file 0 - 1024 wraps
// to a multiple of 512 and the remainder test alone would accept it.
bool isWholeDocument(const std::string& doc) { return doc.size() >= 1536 && (doc.size() - 1024) % 512 == 0; }

// Joins the arguments for failure messages. Each one is followed by a space, so a caller can
// stream r.err straight after it.
std::string shown(const std::vector<std::string>& args) {
    std::string s;
    for (const std::string& a : args) s += a + " ";
    return s;
}

// Drops the '\r' that a terminal puts before '\n', so captured pipe and terminal output split
// alike and the '\r' is not counted in a line's width. Blank lines inside the text are kept;
// expectFits() needs them to see where an example block ends.
std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

// A new fixture is built for each test, so files never carry over from one test to the next. The
// working directory and the temporary directory are separate: dir.entries() then lists what the
// command left beside its inputs, and an empty tmp.entries() shows that no temporary file stayed
// behind.
struct Usage : ::testing::Test {
    Scratch dir;
    Scratch tmp;
    // Covers the runs that need no terminal. Tests that want one fill in an Invocation themselves,
    // since terminalStdout, terminalStderr and columns cannot be set from here.
    RunOutput run(std::vector<std::string> args, std::vector<std::pair<std::string, std::string>> env = {}) {
        Invocation call;
        call.args = std::move(args);
        call.cwd = dir.path;
        call.tmpdir = tmp.path;
        call.env = std::move(env);
        return runMrxt(call);
    }
};

TEST_F(Usage, AMistypedCommandIsNamedWithTheNearestOne) {
    struct Case {
        std::vector<std::string> args;
        std::string err;  // the whole of standard error
    };
    // Whole messages are compared, so the help each one points to is checked too: a wrong
    // subcommand such as 'decod' leads to the help of stream, while a wrong top-level command
    // leads to mrxt --help, even when it was given to help.
    const Case cases[] = {
        {{"conver", "x.mrx"}, "mrxt: 'conver' is not a command; did you mean 'convert'? (see mrxt --help)\n"},
        {{"covnert"}, "mrxt: 'covnert' is not a command; did you mean 'convert'? (see mrxt --help)\n"},
        {{"dmp", "x.doc"}, "mrxt: 'dmp' is not a command; did you mean 'dump'? (see mrxt --help)\n"},
        {{"hlep"}, "mrxt: 'hlep' is not a command; did you mean 'help'? (see mrxt --help)\n"},
        {{"help", "conv"}, "mrxt: 'conv' is not a command; did you mean 'convert'? (see mrxt --help)\n"},
        {{"help", "convert", "dump"}, "mrxt: help takes one command at most (see mrxt --help)\n"},
        // A command made of commands.
        {{"stream", "decod", "x.mrx"},
         "mrxt: 'decod' is not a command of stream; did you mean 'decode'? (see mrxt stream --help)\n"},
        {{"stream"}, "mrxt: stream needs a command: decode or encode (see mrxt stream --help)\n"},
    };
    for (const Case& c : cases) {
        RunOutput r = run(c.args);
        EXPECT_EQ(r.exitCode, 64) << shown(c.args);
        EXPECT_EQ(r.err, c.err) << shown(c.args);
        EXPECT_EQ(r.out, "") << shown(c.args);
    }
    // Nothing near: the commands are listed instead of a guess.
    for (const std::vector<std::string>& args : {std::vector<std::string>{"x"}, {"frobnicate", "a"}}) {
        RunOutput r = run(args);
        EXPECT_EQ(r.exitCode, 64);
        // rfind(text, 0) can match only at position 0, so a result of 0 means "starts with". The
        // rest of the command list is left open here; EveryUsageErrorIsOneLineThatPointsToTheHelp
        // compares it in full.
        EXPECT_EQ(r.err.rfind("mrxt: '" + args[0] + "' is not a command; the commands are convert, dump", 0), 0u)
            << r.err;
        // Exactly one newline: the list of commands must not turn the error into several lines.
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    }
    RunOutput none = run({});
    EXPECT_EQ(none.exitCode, 64);
    EXPECT_EQ(none.err.rfind("mrxt: give a command: convert, dump", 0), 0u) << none.err;
}

TEST_F(Usage, HelpAndVersionAnswerUnderEverySpelling) {
    // The outputs of --help, convert --help and --version are checked for content first and then
    // serve as the expected text for the other spellings. ASSERT stops the test if one of them
    // fails, since the comparisons below would then mean nothing.
    RunOutput top = run({"--help"});
    ASSERT_EQ(top.exitCode, 0);
    EXPECT_NE(top.out.find("convert"), std::string::npos) << top.out;
    EXPECT_NE(top.out.find("Usage: mrxt"), std::string::npos) << top.out;
    RunOutput convert = run({"convert", "--help"});
    ASSERT_EQ(convert.exitCode, 0);
    EXPECT_NE(convert.out.find("Usage: mrxt convert"), std::string::npos) << convert.out;
    struct Case {
        std::vector<std::string> args;
        std::string out;
    };
    RunOutput version = run({"--version"});
    ASSERT_EQ(version.exitCode, 0);
    // The library's version, from the one place the build reads it.
    EXPECT_EQ(version.out, std::string("mrxt ") + MRXT_PROJECT_VERSION + "\n");
    const Case cases[] = {
        {{"help"}, top.out},
        {{"-h"}, top.out},
        {{"help", "convert"}, convert.out},
        {{"convert", "-h"}, convert.out},
        {{"help", "dump"}, run({"dump", "--help"}).out},
        {{"-V"}, version.out},
    };
    for (const Case& c : cases) {
        RunOutput r = run(c.args);
        EXPECT_EQ(r.exitCode, 0) << shown(c.args) << r.err;
        EXPECT_EQ(r.out, c.out) << shown(c.args);
        EXPECT_EQ(r.err, "") << shown(c.args);
    }
    // Values are named for what they are.
    for (const char* named : {"-o,--output FILE", "--outdir DIR", "--exceptions FILE", "--exceptions-default",
                              "-j,--jobs N", "--option OPT"}) {
        EXPECT_NE(convert.out.find(named), std::string::npos) << named << "\n" << convert.out;
    }
}

// Example commands are kept whole; everything else is broken to the width.
void expectFits(const std::string& help, size_t width, const std::string& what) {
    bool examples = false;
    for (const std::string& line : linesOf(help)) {
        if (line == "Examples:" || line == "Example:") examples = true;
        if (line.empty()) examples = false;
        if (!examples) {
            EXPECT_LE(line.size(), width) << what << " at " << width << ": " << line;
        }
    }
}

TEST_F(Usage, HelpFitsTheTerminal) {
    const std::vector<std::vector<std::string>> helps = {
        {"--help"},           {"convert", "--help"},          {"dump", "--help"},
        {"preview", "--help"}, {"stream", "--help"},           {"stream", "decode", "--help"},
        {"check", "--help"},  {"stream", "encode", "--help"}, {"commands", "--help"}};
    for (size_t width : {40u, 57u, 80u, 100u}) {
        for (const std::vector<std::string>& args : helps) {
            // Standard output is no terminal here, so $COLUMNS is what sets the width.
            RunOutput r = run(args, {{"COLUMNS", std::to_string(width)}});
            ASSERT_EQ(r.exitCode, 0) << shown(args);
            expectFits(r.out, width, shown(args));
        }
    }
    // Wide or unknown terminals still get lines a person can read.
    RunOutput wide = run({"convert", "--help"}, {{"COLUMNS", "300"}});
    // 300 columns are offered, yet no line outside the examples may exceed 100: the width has an
    // upper limit.
    expectFits(wide.out, 100, "convert --help");
    // The terminal's own width wins over $COLUMNS.
    Invocation call;
    // The two widths disagree on purpose. If $COLUMNS won, lines of up to 100 characters would
    // appear and fail the check against 50.
    call.args = {"convert", "--help"};
    call.cwd = dir.path;
    call.terminalStdout = true;
    call.columns = 50;
    call.env = {{"COLUMNS", "100"}};
    RunOutput onTerminal = runMrxt(call);
    ASSERT_EQ(onTerminal.exitCode, 0);
    // What a terminal receives is read from err, even when it was written to standard output.
    // Looking for a known option first matters because expectFits() finds nothing to object to in
    // an empty text.
    EXPECT_NE(onTerminal.err.find("--outdir DIR"), std::string::npos) << onTerminal.err;
    expectFits(onTerminal.err, 50, "convert --help on a terminal");
}

// Each option's help names what it takes (FILE, DIR, N, FORMAT...), not
// the parser's type: TEXT only where the value is free text.
TEST_F(Usage, HelpNamesWhatEachOptionTakes) {
    const std::vector<std::vector<std::string>> helps = {
        {"convert"}, {"dump"}, {"preview"}, {"stream", "decode"}, {"stream", "encode"}, {"check"}, {"commands"}};
    const std::vector<std::string> freeText = {"--host-version", "--header", "--footer"};
    // Taken by value, so that adding --help leaves the table as it is.
    for (std::vector<std::string> args : helps) {
        args.push_back("--help");
        RunOutput r = run(args, {{"COLUMNS", "100"}});
        ASSERT_EQ(r.exitCode, 0) << shown(args);
        size_t options = 0;
        for (const std::string& line : linesOf(r.out)) {
            // An option's row starts with two spaces and a dash. Headings and more deeply indented
            // continuation lines do not match and are passed over.
            if (line.rfind("  -", 0) != 0) continue;
            ++options;
            std::istringstream words(line);
            std::string names, value;
            // Splits at white space: "  -o,--output FILE" gives the names "-o,--output" and the
            // value "FILE". For an option that takes nothing, the second word is the start of its
            // description, or is missing.
            words >> names >> value;
            // Only a word with a capital first letter can be a value name. The cast is needed
            // because isupper() is undefined for a negative char.
            if (value.empty() || !std::isupper(static_cast<unsigned char>(value[0]))) continue;
            EXPECT_EQ(value.find_first_of(":{"), std::string::npos) << shown(args) << ": " << line;
            for (const char* parserType : {"INT", "UINT", "FLOAT", "BOOLEAN"}) {
                // Cuts off a default before comparing, so "UINT=4" is still caught as "UINT".
                // Without a '=', find() returns npos and substr() yields the whole word.
                EXPECT_NE(value.substr(0, value.find('=')), parserType) << shown(args) << ": " << line;
            }
            if (value == "TEXT") {
                // The whole first word is compared, so an option listed in freeText must have no
                // short form in its row: "-x,--header" would not match "--header".
                EXPECT_NE(std::find(freeText.begin(), freeText.end(), names), freeText.end())
                    << shown(args) << ": " << line;
            }
        }
        // Without this count the test would pass on a help text whose rows no longer start as
        // expected.
        EXPECT_GT(options, 0u) << shown(args);
    }
}

TEST_F(Usage, EveryUsageErrorIsOneLineThatPointsToTheHelp) {
    // Both inputs exist, so a missing file cannot be the reason for any refusal below.
    writeFile(dir.file("a.mrx"), plainStream());
    writeFile(dir.file("b.mrx"), plainStream());
    struct Case {
        std::vector<std::string> args;
        std::string cause;  // between "mrxt: " and " (see mrxt convert --help)"
    };
    // A last -o has no value at all, while an option in the place of a file name is refused rather
    // than taken as that name; otherwise "--outdir --force a.mrx" would write into a directory
    // called --force. Note the naming too: the first two rows type -o and are answered with
    // --output, later ones with -o.
    const Case cases[] = {
        {{"convert", "a.mrx", "-o", "x.doc", "-o", "y.doc"}, "--output may be given only once"},
        {{"convert", "a.mrx", "-o"}, "--output needs a value (FILE)"},
        {{"convert", "-j", "many", "--outdir", "d", "a.mrx"}, "--jobs takes a number, not 'many'"},
        {{"convert"}, "no FILE given"},
        {{"convert", "--frobnicate", "a.mrx", "-o", "x.doc"}, "unknown option --frobnicate"},
        {{"convert", "a.mrx", "b.mrx", "-o", "x.doc"}, "-o takes one input; use --outdir DIR for several"},
        {{"convert", "--outdir", "--force", "a.mrx"}, "--outdir takes a file name, not the option --force "
                                                      "(name such a file ./--force)"},
        {{"convert", "-o", "-q", "a.mrx"}, "-o takes a file name, not the option -q (name such a file ./-q)"},
        {{"convert", "--exceptions", "x.lst", "--exceptions-default", "a.mrx", "-o", "x.doc"},
         "give either --exceptions FILE or --exceptions-default, not both"},
    };
    for (const Case& c : cases) {
        RunOutput r = run(c.args);
        EXPECT_EQ(r.exitCode, 64) << shown(c.args);
        EXPECT_EQ(r.err, "mrxt: " + c.cause + " (see mrxt convert --help)\n") << shown(c.args);
    }
    // Kept out of the table because the loop above appends the help of convert, and these errors
    // point elsewhere.
    RunOutput choice = run({"check", "--from", "prose", "a.mrx"});
    EXPECT_EQ(choice.exitCode, 64);
    EXPECT_EQ(choice.err, "mrxt: --from takes notation or stream, not 'prose' (see mrxt check --help)\n");
    RunOutput top = run({"--frobnicate"});
    EXPECT_EQ(top.exitCode, 64);
    EXPECT_EQ(top.err, "mrxt: unknown option --frobnicate (see mrxt --help)\n");
    // Arguments left over are named in the order given, with the help of
    // the command they were given to; an option given before any command
    // is named with the commands that take it.
    std::vector<std::pair<std::vector<std::string>, std::string>> others = {
        {{"preview", "a.doc", "b.doc", "c d.doc"}, "unexpected arguments b.doc c d.doc (see mrxt preview --help)"},
        {{"stream", "decode", "a.mrx", "b.mrx"}, "unexpected argument b.mrx (see mrxt stream decode --help)"},
        {{"--frobnicate", "a.mrx", "b.mrx"}, "unknown option --frobnicate (see mrxt --help)"},
        {{"--exceptions", "my.lst", "a.mrx", "-o", "x.doc"},
         "--exceptions is an option of convert; give it after the command, as in mrxt convert --exceptions ... "
         "(see mrxt convert --help)"},
        {{"-o", "x.doc", "a.mrx"},
         "-o is an option of convert and preview; give it after the command, as in mrxt convert -o ... "
         "(see mrxt convert --help)"},
    };
    // What was typed is repeated without its control bytes.
    const std::string red = "\x1b[31m";
    // Each control byte is spelled as a backslash, x and two hex digits: ESC becomes the four
    // characters \x1B, and the printable "[31m" stays as typed.
    others.push_back({{"convert", "-j", red, "--outdir", "d", "a.mrx"},
                      "--jobs takes a number, not '\\x1B[31m' (see mrxt convert --help)"});
    // 'conv' alone is near enough to suggest 'convert', as an earlier test shows; with the five
    // extra bytes nothing is near, and the list is given. It is spelled out in full, so a new
    // command changes this row.
    others.push_back({{"conv" + red},
                      "'conv\\x1B[31m' is not a command; the commands are convert, dump, preview, stream, check, "
                      "commands and help (see mrxt --help)"});
    // The newline in the argument is spelled \x0A, which keeps the error on one line.
    others.push_back({{"convert", "a.mrx", "--x" + red + "\n"},
                      "unknown option --x\\x1B[31m\\x0A (see mrxt convert --help)"});
    for (const auto& [args, said] : others) {
        RunOutput r = run(args);
        EXPECT_EQ(r.exitCode, 64) << shown(args);
        EXPECT_EQ(r.err, "mrxt: " + said + "\n") << shown(args);
    }
    // After all these runs only the two inputs exist, so no refused command made x.doc or the
    // directory d. The comparison expects entries() in name order.
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"a.mrx", "b.mrx"}));
}

TEST_F(Usage, ADocumentIsNotWrittenToATerminalUnlessForced) {
    writeFile(dir.file("in.mrx"), plainStream());
    // The same Invocation serves all four runs: directories and terminal stay set, and only args
    // is replaced.
    Invocation call;
    call.args = {"convert", "in.mrx", "-o", "-"};
    call.cwd = dir.path;
    call.tmpdir = tmp.path;
    call.terminalStdout = true;
    RunOutput refused = runMrxt(call);
    EXPECT_EQ(refused.exitCode, 64);
    EXPECT_EQ(refused.err.rfind("mrxt: standard output is a terminal, and a document is binary", 0), 0u)
        << refused.err;
    // The refusal fits in 200 bytes, while a document has at least 1536, so the size alone shows
    // that none was sent.
    EXPECT_LT(refused.err.size(), 200u) << "document bytes reached the terminal";

    call.args = {"convert", "--force", "in.mrx", "-o", "-"};
    RunOutput forced = runMrxt(call);
    EXPECT_EQ(forced.exitCode, 0) << forced.err;
    // Only the lower bound is tested. A terminal turns '\n' into "\r\n", so the bytes read back
    // may be more than the document had, and isWholeDocument() could fail on its multiple of 512.
    EXPECT_GE(forced.err.size(), 1536u);
    EXPECT_TRUE(tmp.entries().empty());

    // Nor is a stream that the notation spells, with its ESC bytes.
    writeFile(dir.file("in.mrxs"), "{RSM|0|0|10|70}Text\\x1B[2J");
    call.args = {"stream", "encode", "in.mrxs"};
    RunOutput stream = runMrxt(call);
    EXPECT_EQ(stream.exitCode, 64);
    EXPECT_EQ(stream.err, "mrxt: standard output is a terminal, and a stream holds control bytes; redirect it "
                          "(> FILE), name a file with -o FILE, or give --force (see mrxt stream encode --help)\r\n");
    call.args = {"stream", "encode", "--force", "in.mrxs"};
    RunOutput streamForced = runMrxt(call);
    EXPECT_EQ(streamForced.exitCode, 0) << streamForced.err;
    EXPECT_NE(streamForced.err.find("\x1b\x1dRSM"), std::string::npos) << streamForced.err;
}

TEST_F(Usage, AnOutputThatIsTheInputIsRefusedWithOrWithoutForce) {
    writeFile(dir.file("a.mrx"), plainStream());
    // A hard link shares the file under another name and a symbolic link points to it, so
    // comparing path names would miss both; "./a.mrx" is a third way to spell the same file.
    ASSERT_EQ(link(dir.file("a.mrx").c_str(), dir.file("same.mrx").c_str()), 0);
    ASSERT_EQ(symlink("a.mrx", dir.file("link.mrx").c_str()), 0);
    for (const char* output : {"a.mrx", "same.mrx", "link.mrx", "./a.mrx"}) {
        for (bool force : {false, true}) {
            std::vector<std::string> args = {"convert", "a.mrx", "-o", output};
            // Inserted right after the command, giving convert --force a.mrx -o OUTPUT. That makes
            // eight runs, four spellings with and without --force.
            if (force) args.insert(args.begin() + 1, "--force");
            RunOutput r = run(args);
            EXPECT_EQ(r.exitCode, 64) << shown(args);
            EXPECT_EQ(r.err, "mrxt: " + std::string(output) + ": is the input itself; an input is never replaced\n")
                << shown(args);
        }
    }
    // Read once after all eight runs: had any of them replaced the input, through whichever name,
    // its text would differ here.
    EXPECT_EQ(readFile(dir.file("a.mrx")), plainStream());
    EXPECT_TRUE(tmp.entries().empty());
}

TEST_F(Usage, AnOutputDirectoryThatCannotBeMadeReportsItsCause) {
    writeFile(dir.file("a.mrx"), plainStream());
    writeFile(dir.file("file"), "x");
    // The target does not exist, so following the link finds nothing, yet its name is taken and no
    // directory can be made there.
    ASSERT_EQ(symlink("nowhere", dir.file("dangling").c_str()), 0);
    struct Case {
        std::string outdir;
        std::string cause;
    };
    // The cause starts with a path only when a parent is at fault: "dangling" fails itself and
    // gets none, while "file/sub/deeper" fails at "file", which is then named.
    std::vector<Case> cases = {
        {"dangling", "exists and is not a directory"},
        {"dangling/sub", "dangling: exists and is not a directory"},
        {"file/sub/deeper", "file: exists and is not a directory"},
    };
    if (geteuid() != 0) {
        // The superuser makes directories anywhere.
        mkdir(dir.file("locked").c_str(), 0500);
        // Mode 0500 lets the owner list and enter the directory but not create in it. For
        // locked/new the failing path is the output directory itself; for locked/new/deeper it is
        // the parent locked/new, so that one is named.
        cases.push_back({"locked/new", "Permission denied"});
        cases.push_back({"locked/new/deeper", "locked/new: Permission denied"});
    }
    for (const Case& c : cases) {
        RunOutput r = run({"convert", "--outdir", c.outdir, "a.mrx"});
        EXPECT_EQ(r.exitCode, 73) << c.outdir;
        EXPECT_EQ(r.err, "mrxt: " + c.outdir + ": cannot make the output directory: " + c.cause + "\n") << c.outdir;
    }
    // sysfs refuses a new directory even to the superuser; the look at the
    // path afterwards finds nothing there, which is not the cause.
    struct stat sys {};
    // Where sysfs is not mounted this part is skipped and the test still passes.
    if (stat("/sys/kernel", &sys) == 0 && S_ISDIR(sys.st_mode)) {
        RunOutput r = run({"convert", "--outdir", "/sys/kernel/mrxt-test", "a.mrx"});
        EXPECT_EQ(r.exitCode, 73) << r.err;
        // Only the start is compared, because the system's reason can differ between the superuser
        // and other users.
        EXPECT_EQ(r.err.rfind("mrxt: /sys/kernel/mrxt-test: cannot make the output directory: ", 0), 0u) << r.err;
        EXPECT_EQ(r.err.find("No such file"), std::string::npos) << r.err;
    }
}

TEST_F(Usage, TheSuffixGetsItsDot) {
    writeFile(dir.file("one.mrx"), plainStream());
    // A missing dot is added and one already there is not doubled. An empty suffix gives the bare
    // "one", without a dot at the end, and ".doc.bak" is kept whole.
    const std::pair<std::string, std::string> cases[] = {
        {"wp", "one.wp"}, {".wp", "one.wp"}, {"", "one"}, {".doc.bak", "one.doc.bak"}};
    for (const auto& [suffix, name] : cases) {
        RunOutput r = run({"convert", "--outdir", "d", "--suffix", suffix, "one.mrx"});
        EXPECT_EQ(r.exitCode, 0) << suffix << "\n" << r.err;
        EXPECT_EQ(dir.entries("d"), std::vector<std::string>{name}) << suffix;
        // Each case must start without d, since the check above expects exactly one name in it.
        mrxt::test::removeTree(dir.file("d"));
    }
}

TEST_F(Usage, OptionsWithoutTheirFullEffectWarnOnce) {
    for (const char* name : {"a.mrx", "b.mrx", "c.mrx"}) writeFile(dir.file(name), plainStream());
    // 2027.01.04 has ten characters, and the first seven are 2027.01. The second row gives exactly
    // those seven and must bring no message, which fixes the limit from both sides.
    const std::string cut =
        "mrxt: --host-version 2027.01.04 is longer than the 7 characters the filter keeps; it records 2027.01\n";
    const std::string noEffect = "mrxt: --option /ZZ is not an option the filter knows; it has no effect\n";
    struct Case {
        std::vector<std::string> options;
        std::string note;  // "" : none
    };
    // /F alone is unknown but /F=defs.lst is accepted, so the value is part of what is recognised.
    // The file defs.lst is not created; the row only asks for success without a message.
    const Case cases[] = {
        {{"--host-version", "2027.01.04"}, cut},
        {{"--host-version", "2027.01"}, ""},
        {{"--option", "/ZZ"}, noEffect},
        {{"--option", "/F"}, "mrxt: --option /F is not an option the filter knows; it has no effect\n"},
        {{"--option", "/b"}, ""},
        {{"--option", "/F=defs.lst"}, ""},
        {{"--quiet", "--option", "/ZZ"}, ""},
    };
    for (const Case& c : cases) {
        // Three inputs in one run must still give a single note: a warning for each file would
        // show up here and not with one input.
        for (bool batch : {false, true}) {
            std::vector<std::string> args = {"convert"};
            args.insert(args.end(), c.options.begin(), c.options.end());
            if (batch) {
                args.insert(args.end(), {"--outdir", "d", "a.mrx", "b.mrx", "c.mrx"});
            } else {
                args.insert(args.end(), {"a.mrx", "-o", "a.doc"});
            }
            RunOutput r = run(args);
            EXPECT_EQ(r.exitCode, 0) << shown(args) << r.err;
            std::string expected = c.note;
            // The closing count appears only for a batch, and --quiet removes it together with the
            // note. Only the first option is looked at, so a row with --quiet must put it first.
            if (batch && c.options[0] != "--quiet") expected += "mrxt: 3 written, 0 failed\n";
            EXPECT_EQ(r.err, expected) << shown(args);
            // Both kinds of output are cleared whichever was made, so d may well be missing when
            // removeTree() is called.
            mrxt::test::removeTree(dir.file("d"));
            ::unlink(dir.file("a.doc").c_str());
        }
    }
}

TEST_F(Usage, AnExceptionListNeverOverwritesAnotherFile) {
    // The unknown command gives a conversion something to enter in the exception list; the runs at
    // the end of the test depend on it.
    const std::string unknown = "Before " + command(kUnknown, {"x"}) + "after.";
    writeFile(dir.file("a.mrx"), unknown);
    writeFile(dir.file("b.mrx"), unknown);
    writeFile(dir.file("notes.txt"), "my notes");
    struct Case {
        std::vector<std::string> args;
        std::string cause;
    };
    // The list is checked the same way whether it comes from --exceptions or from --option /PE=.
    // In the last row a.mrx is both the list and an input, and being an input is the cause that is
    // reported.
    const Case cases[] = {
        // "--exceptions a.mrx b.mrx" read as "the default list, two inputs".
        {{"convert", "--exceptions", "a.mrx", "b.mrx", "-o", "o.doc"},
         "a.mrx: is not an exception list, and listing would append to it"},
        {{"convert", "--exceptions", "notes.txt", "b.mrx", "-o", "o.doc"},
         "notes.txt: is not an exception list, and listing would append to it"},
        {{"convert", "--option", "/PE=a.mrx", "b.mrx", "-o", "o.doc"},
         "a.mrx: is not an exception list, and listing would append to it"},
        {{"convert", "--exceptions", "a.mrx", "--outdir", "d", "a.mrx", "b.mrx"},
         "a.mrx: the exception list is an input, and an input is never changed"},
    };
    for (const Case& c : cases) {
        RunOutput r = run(c.args);
        EXPECT_EQ(r.exitCode, 64) << shown(c.args);
        EXPECT_EQ(r.err, "mrxt: " + c.cause + " (see mrxt convert --help)\n") << shown(c.args);
    }
    EXPECT_EQ(readFile(dir.file("a.mrx")), unknown);
    EXPECT_EQ(readFile(dir.file("notes.txt")), "my notes");
    // Neither o.doc nor d exists, so the refusal comes before any output is made.
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"a.mrx", "b.mrx", "notes.txt"}));
    // A list that runs wrote is appended to.
    ASSERT_EQ(run({"convert", "--exceptions", "x.lst", "a.mrx", "-o", "a.doc"}).exitCode, 0);
    // The first run creates x.lst and this one must accept it as a list. Finding b.doc in it shows
    // that the second run wrote there, since the first had only a.doc as its output.
    RunOutput again = run({"convert", "--exceptions", "x.lst", "b.mrx", "-o", "b.doc"});
    EXPECT_EQ(again.exitCode, 0) << again.err;
    EXPECT_NE(readFile(dir.file("x.lst")).find("b.doc"), std::string::npos);
}

// An argument may look like the parser's stand-in for a run of inputs; it is
// then an input of its own, and nothing is folded.
TEST_F(Usage, AnInputNamedLikeAStandInIsAnInput) {
    // The "0" is a separate literal because a hex escape takes every hex digit that follows:
    // "\x010" would be the single byte 0x10.
    const std::string odd = std::string("\x01mrxt-inputs\x01") + "0";
    for (const char* name : {"a.mrx", "b.mrx", "c.mrx"}) writeFile(dir.file(name), plainStream());
    writeFile(dir.file(odd), plainStream());
    // Behind an option it reaches the parser as it stands, the run behind it folded.
    RunOutput r = run({"convert", "--outdir", "d", "-q", odd, "a.mrx", "b.mrx", "c.mrx"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    // Four inputs give four documents, the odd one under its own name. It comes first because the
    // byte 0x01 sorts before 'a'.
    EXPECT_EQ(dir.entries("d"), (std::vector<std::string>{odd + ".doc", "a.doc", "b.doc", "c.doc"}));
}

struct Bar : Usage {
    // Puts standard error on a terminal of the given width, because that is where the bar is
    // drawn. Each run writes the same out.doc, hence --force.
    RunOutput convertOnTerminal(unsigned short columns, const std::string& input,
                                std::vector<std::pair<std::string, std::string>> env = {}) {
        Invocation call;
        call.args = {"convert", "--force", input, "-o", "out.doc"};
        call.cwd = dir.path;
        call.tmpdir = tmp.path;
        call.terminalStderr = true;
        call.columns = columns;
        call.env = std::move(env);
        return runMrxt(call);
    }
    void SetUp() override {
        // "word after word " has 16 characters, so the loop stops at exactly 40000 after 2500
        // rounds. The text holds no commands, so nothing but the bar is expected on standard
        // error.
        std::string words;
        while (words.size() < 40000) words += "word after word ";
        writeFile(dir.file(longName), words);
        writeFile(dir.file("in.mrx"), words);
    }
    // 58 characters: too long for 20 or 40 columns, too long for 60 once "mrxt " and the
    // percentage are added, and short enough to be shown whole at 132.
    const std::string longName = "a-rather-long-name-of-an-intermediate-file-for-the-bar.mrx";
};

// What the terminal line holds after each redraw.
std::vector<std::string> barStates(const std::string& err) {
    std::vector<std::string> states;
    size_t at = 0;
    while ((at = err.find('\r', at)) != std::string::npos) {
        size_t end = err.find_first_of("\r\n", at + 1);
        std::string state = err.substr(at + 1, end == std::string::npos ? std::string::npos : end - at - 1);
        // The three bytes "\x1b[K" erase to the end of the line and take no room on it, so they
        // are removed before callers measure the state.
        if (state.size() >= 3 && state.compare(state.size() - 3, 3, "\x1b[K") == 0) state.resize(state.size() - 3);
        // A bare line end or a redraw that only erases leaves nothing. Dropping these keeps
        // states.back() on the last bar that was visible.
        if (!state.empty()) states.push_back(state);
        // Stays on the character that ended the state, not behind it: if that is a '\r', it also
        // starts the next redraw. At the end of the text, err.size() makes the next find() fail
        // and ends the loop.
        at = end == std::string::npos ? err.size() : end;
    }
    return states;
}

TEST_F(Bar, TheBarStaysWithinTheTerminalsWidth) {
    for (unsigned short columns : {20, 40, 60, 132}) {
        for (const std::string& input : {longName, std::string("in.mrx")}) {
            RunOutput r = convertOnTerminal(columns, input);
            ASSERT_EQ(r.exitCode, 0) << r.err;
            std::vector<std::string> states = barStates(r.err);
            ASSERT_FALSE(states.empty()) << columns << " " << r.err;
            for (const std::string& s : states) {
                // Strictly less: a line that fills the last column may wrap, and the next '\r'
                // would then return only to the start of the wrapped row, leaving old bars on the
                // screen.
                EXPECT_LT(s.size(), columns) << columns << ": " << s;
                EXPECT_EQ(s.rfind("mrxt ", 0), 0u) << s;
            }
            EXPECT_NE(states.back().find("100%"), std::string::npos) << columns << ": " << states.back();
        }
    }
    // Room enough: the name is shown whole.
    RunOutput wide = convertOnTerminal(132, longName);
    EXPECT_NE(wide.err.find("100%  " + longName), std::string::npos) << wide.err;
    // Narrow: the end of the name, where the file's own name is.
    RunOutput narrow = convertOnTerminal(60, longName);
    // Checking for the erase sequence right after the name shows that the cut name ends the line
    // and that "..." replaces its beginning.
    EXPECT_NE(narrow.err.find("100%  ...-the-bar.mrx\x1b[K"), std::string::npos) << narrow.err;
}

TEST_F(Bar, ADumbTerminalGetsNoBar) {
    // Standard error is still a terminal here; TERM alone turns the bar off, and the conversion
    // must finish as usual.
    RunOutput r = convertOnTerminal(80, "in.mrx", {{"TERM", "dumb"}});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_TRUE(isWholeDocument(readFile(dir.file("out.doc"))));
}

}  // namespace
}  // namespace mrxt::clitest
