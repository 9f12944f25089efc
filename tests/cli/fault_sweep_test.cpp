// The command's own system calls made to fail, each in turn: the test binary
// of the command fails its k-th call (once, or from then on) and every run,
// whatever it says, must keep the user's files as they were, leave nothing
// of its own behind and close every descriptor it opened.
#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <map>
#include <sstream>

#include "cli_support.h"

namespace mrxt::clitest {
namespace {

// Sweeps system call failures through the command, one scenario at a time. scenarios() describes
// the runs; FaultSweep::run rebuilds the work and temporary directories, starts the fault binary
// and leaves a report in records. A clean run comes first and gives the number of calls, the
// expected output and the expected files. Then each call up to that number is failed in each mode,
// and snapshots of the directories are compared with the state before the run and the state after
// the clean one. The report must be read before the next run, which deletes it.
constexpr mrxt::test::Token kLineBreak("HNL");
constexpr unsigned kUnknown = 0x6B5A;  // "ZZZ": no row of the token table

// Converts without complaint, unlike unknownStream, whose token is not in the table and so gives
// the runs with --exceptions something to report.
std::string plainStream(const std::string& words) { return words + command(kLineBreak) + "More text." + command(kLineBreak); }
std::string unknownStream() { return "Before " + command(kUnknown, {"x"}) + "after."; }

// Every file and directory under `root`, by path relative to it, with the
// bytes of each file ("/" stands for a directory).
using Tree = std::map<std::string, std::string>;

void walk(const std::string& root, const std::string& relative, Tree& tree) {
    std::string path = relative.empty() ? root : root + "/" + relative;
    DIR* d = opendir(path.c_str());
    if (d == nullptr) return;
    std::vector<std::string> names;
    while (dirent* e = readdir(d)) {
        std::string name = e->d_name;
        if (name != "." && name != "..") names.push_back(name);
    }
    // Closed before going deeper, so one directory stream at most is open whatever the depth.
    closedir(d);
    for (const std::string& name : names) {
        std::string rel = relative.empty() ? name : relative + "/" + name;
        struct stat st {};
        // lstat does not follow links, so a link to a directory is not descended into and cannot
        // cause a loop.
        if (lstat((root + "/" + rel).c_str(), &st) != 0) continue;
        if (S_ISDIR(st.st_mode)) {
            // A file holding the single byte "/" would look the same, so scenarios must not use
            // one.
            tree[rel] = "/";
            walk(root, rel, tree);
        } else {
            tree[rel] = readFile(root + "/" + rel);
        }
    }
}

Tree snapshot(const std::string& root) {
    Tree tree;
    walk(root, "", tree);
    return tree;
}

struct Report {
    // Stays at -1 when the report has no such line, which the test takes as no report written.
    long calls = -1;
    // A run in which nothing was made to fail has "-" here.
    std::string failed;
    std::vector<std::string> open;  // descriptors left open, with what they name
};

Report readReport(const std::string& path) {
    Report r;
    std::istringstream in(readFile(path));
    for (std::string line; std::getline(in, line);) {
        // Each kind of line is known by its first word and the rest is the value: "calls 42" gives
        // 42.
        if (line.rfind("calls ", 0) == 0) r.calls = std::stol(line.substr(6));
        if (line.rfind("failed ", 0) == 0) r.failed = line.substr(7);
        if (line.rfind("open ", 0) == 0) r.open.push_back(line.substr(5));
    }
    return r;
}

struct Scenario {
    const char* name;
    std::vector<std::string> args;
    std::string input;  // standard input
    // Makes the files the run starts from in the work directory.
    std::function<void(const std::string& work)> prepare;
    std::vector<std::string> inputs;  // files that must never change
};

struct Mode {
    const char* errorName;
    // Adds "+" to the call number: "3" fails the third call alone, "3+" the third and those after
    // it.
    bool persistent;
};

struct FaultSweep : ::testing::Test {
    Scratch work;
    Scratch tmp;
    // Kept apart from work and tmp, so the report survives their emptying and does not show up in
    // a snapshot.
    Scratch records;

    RunOutput run(const Scenario& s, const std::string& fault, const Mode& mode) {
        // The same paths are emptied and made again, so each run starts from equal files and one
        // run's leftovers cannot be blamed on the next.
        mrxt::test::removeTree(work.path);
        mkdir(work.path.c_str(), 0700);
        mrxt::test::removeTree(tmp.path);
        mkdir(tmp.path.c_str(), 0700);
        s.prepare(work.path);
        Invocation call;
        call.program = MRXT_CLI_FAULT_PATH;
        call.args = s.args;
        call.input = s.input;
        call.cwd = work.path;
        call.tmpdir = tmp.path;
        call.hangSeconds = 20;
        // An empty fault asks for a clean run that still counts its calls and writes the report.
        call.env = {{"MRXT_CLI_FAULT", fault}, {"MRXT_CLI_FAULT_ERRNO", mode.errorName},
                            {"MRXT_CLI_FAULT_REPORT", records.file("report")}};
        // Without this, a run that wrote no report would be judged by the previous one.
        unlink(records.file("report").c_str());
        return runMrxt(call);
    }
};

// Lines of standard error that are not one whole message of the command.
std::vector<std::string> strayLines(const std::string& err) {
    std::vector<std::string> stray;
    std::istringstream in(err);
    for (std::string line; std::getline(in, line);) {
        // The prefix is 6 characters long, so a line of just "mrxt: " counts as stray too.
        if (line.rfind("mrxt: ", 0) != 0 || line.size() <= 6) stray.push_back(line);
    }
    // getline returns a last line the same way with or without its line end, so a message broken
    // off there needs this check.
    if (!err.empty() && err.back() != '\n') stray.push_back("(no line end)");
    return stray;
}

// A work directory of the command that a message says could not be removed
// (a removal that fails for good leaves it, and says so).
bool reportedAsLeft(const std::string& err, const std::string& name) {
    size_t at = name.find("mrxt-");
    if (at == std::string::npos) return false;
    // Takes the path component that starts at "mrxt-": for "docs/mrxt-ab/f", at is 5, the next
    // slash is at 12, and the 7 characters "mrxt-ab" remain. Without a later slash the count is
    // huge and substr stops at the end of the name.
    std::string part = name.substr(at, name.find('/', at) - at);
    return err.find(part) != std::string::npos && err.find("cannot remove") != std::string::npos;
}

std::vector<Scenario> scenarios() {
    const std::string earlier = "earlier document";
    const std::string words = "Dear reader, this is a short text.";
    // The NUL bytes are added as characters, because a literal holding them would be cut at the
    // first one.
    const std::string earlierList = std::string("MERIDIAN TEXT Exception List ") + '\0' + "\r\nFor file ==> " + '\0' +
                                    "old.doc\r\n\r\n<QQQ>\r\n";
    auto files = [&](std::vector<std::pair<std::string, std::string>> made) {
        // made is captured by value, as the lambda outlives the call to files. Entries are made in
        // the order given, so a directory, marked "/", must come before the files in it.
        return [made](const std::string& at) {
            for (const auto& [name, bytes] : made) {
                if (bytes == "/") {
                    mkdir((at + "/" + name).c_str(), 0755);
                } else {
                    writeFile(at + "/" + name, bytes);
                }
            }
        };
    };
    // A document converted from words as in.doc, its stream gone, and out.doc
    // holding earlierOut.
    auto documentOver = [&words](const std::string& earlierOut) {
        // words is copied here because the outer lambda holds a mere reference, which ends with
        // scenarios().
        return [words, earlierOut](const std::string& at) {
            writeFile(at + "/in.mrx", plainStream(words));
            Invocation make;
            make.args = {"convert", "in.mrx", "-o", "in.doc"};
            make.cwd = at;
            // Runs the ordinary command without the fault variables, so making the input neither
            // fails nor adds to the counted calls. A failed assertion leaves just this lambda, not
            // the test.
            ASSERT_EQ(runMrxt(make).exitCode, 0);
            unlink((at + "/in.mrx").c_str());
            writeFile(at + "/out.doc", earlierOut);
        };
    };
    // The test relies on two names: out.doc for the output of a single conversion, even when it is
    // text or a page, and x.lst for the exception list. x.lst is left out of the inputs, since a
    // run may change it.
    return {
        {"file to a new file", {"convert", "in.mrx", "-o", "out.doc"}, "", files({{"in.mrx", plainStream(words)}}),
         {"in.mrx"}},
        {"file over a document, --force",
         {"convert", "--force", "in.mrx", "-o", "out.doc"},
         "",
         files({{"in.mrx", plainStream(words)}, {"out.doc", earlier}}),
         {"in.mrx"}},
        {"standard input to standard output", {"convert", "-", "-o", "-"}, plainStream(words), files({}), {}},
        {"standard input to a file, with a list",
         {"convert", "--exceptions=x.lst", "-", "-o", "out.doc"},
         unknownStream(),
         files({{"x.lst", earlierList}}),
         {}},
        {"file with a list over a document, --force",
         {"convert", "--force", "--exceptions=x.lst", "in.mrx", "-o", "out.doc"},
         "",
         files({{"in.mrx", unknownStream()}, {"out.doc", earlier}, {"x.lst", earlierList}}),
         {"in.mrx"}},
        {"Markdown from standard input over a document, --force",
         {"convert", "--force", "--from", "markdown", "-", "-o", "out.doc"},
         "# A title\n\n" + words + "\n",
         files({{"out.doc", earlier}}),
         {}},
        {"a file in the notation to standard output",
         {"convert", "in.mrxs", "-o", "-"},
         "",
         files({{"in.mrxs", words + "\n<HNL>\n"}}),
         {"in.mrxs"}},
        {"a document to text over a file, --force",
         {"convert", "--force", "--to", "text", "in.doc", "-o", "out.doc"},
         "",
         documentOver("earlier text"),
         {"in.doc"}},
        {"mrxt preview over a page, --force",
         {"preview", "--force", "in.doc", "-o", "out.doc"},
         "",
         documentOver("earlier page"),
         {"in.doc"}},
        {"mrxt stream: a notation over a file",
         {"stream", "encode", "in.mrxs", "-o", "out.doc"},
         "",
         files({{"in.mrxs", words + "\n<HNL>\n"}, {"out.doc", earlier}}),
         {"in.mrxs"}},
        {"a batch of three into a new directory",
         {"convert", "-j", "3", "--outdir", "docs", "a.mrx", "b.mrx", "c.mrx"},
         "",
         files({{"a.mrx", plainStream("a")}, {"b.mrx", plainStream("b")}, {"c.mrx", unknownStream()}}),
         {"a.mrx", "b.mrx", "c.mrx"}},
        {"a batch of three, one document there, no --force",
         {"convert", "-j", "3", "--outdir", "docs", "a.mrx", "b.mrx", "c.mrx"},
         "",
         files({{"a.mrx", plainStream("a")}, {"b.mrx", plainStream("b")}, {"c.mrx", plainStream("c")},
                {"docs", "/"}, {"docs/b.doc", earlier}}),
         {"a.mrx", "b.mrx", "c.mrx"}},
        {"a batch of three one at a time, --force, with a list",
         {"convert", "-j", "1", "--force", "--exceptions=x.lst", "--outdir", "docs", "a.mrx", "b.mrx", "c.mrx"},
         "",
         files({{"a.mrx", plainStream("a")}, {"b.mrx", unknownStream()}, {"c.mrx", plainStream("c")},
                {"docs", "/"}, {"docs/b.doc", earlier}, {"x.lst", earlierList}}),
         {"a.mrx", "b.mrx", "c.mrx"}},
    };
}

struct FaultSweepOf : FaultSweep, ::testing::WithParamInterface<size_t> {};

TEST_P(FaultSweepOf, EveryFailingCallLeavesTheUsersFilesAndNothingElse) {
    const Scenario s = scenarios()[GetParam()];
    // An interruption comes once: a command that retries interrupted calls would loop for good if
    // they kept failing.
    const Mode modes[] = {{"EIO", false}, {"EIO", true}, {"EINTR", false}, {"SHORT", true}, {"FULL", true}};

    {
        SCOPED_TRACE(s.name);
        RunOutput clean = run(s, "", modes[0]);
        Report cleanReport = readReport(records.file("report"));
        // With no calls counted, the sweep below would pass without testing anything.
        ASSERT_GT(cleanReport.calls, 0) << "the test binary wrote no report";
        ASSERT_EQ(cleanReport.failed, "-");
        EXPECT_EQ(cleanReport.open, std::vector<std::string>{});
        ASSERT_TRUE(strayLines(clean.err).empty()) << clean.err;
        const Tree after = snapshot(work.path);
        EXPECT_TRUE(snapshot(tmp.path).empty());
        Tree before;
        {
            // The work directory has already been changed by the clean run, so the starting state
            // is made afresh elsewhere.
            Scratch origin;
            s.prepare(origin.path);
            before = snapshot(origin.path);
        }

        // A clean run of 40 calls means 200 runs, 40 for each of the five modes. The persistent
        // modes also reach calls made only while clearing up after a failure.
        for (long k = 1; k <= cleanReport.calls; ++k) {
            for (const Mode& mode : modes) {
                std::string fault = std::to_string(k) + (mode.persistent ? "+" : "");
                SCOPED_TRACE("call " + fault + " fails with " + mode.errorName);
                RunOutput r = run(s, fault, mode);
                Report report = readReport(records.file("report"));
                Tree seen = snapshot(work.path);
                Tree leftInTmp = snapshot(tmp.path);

                ASSERT_GE(r.exitCode, 0) << "ended by signal " << r.signal << "\n" << r.err;
                ASSERT_EQ(r.err.find("[test: the command hung"), std::string::npos) << r.err;
                EXPECT_TRUE(strayLines(r.err).empty()) << r.err;
                EXPECT_EQ(report.open, std::vector<std::string>{}) << "descriptors left open";
                // Taken before the lookups below, which can add entries to seen. Standard error is
                // not part of the comparison.
                bool sameAsClean = r.exitCode == clean.exitCode && seen == after && r.out == clean.out;
                // Codes 0 and 12 both claim a conversion. If the clean run ends with 12 and this
                // one with 0, they are not the same, and only a failed removal excuses that.
                if (r.exitCode == 0 || r.exitCode == 12) {
                    EXPECT_TRUE(sameAsClean || r.err.find("cannot remove") != std::string::npos)
                        << "a run that says it converted wrote other files\n"
                        << r.err;
                } else if (!sameAsClean) {
                    EXPECT_NE(r.err, "") << "a failed run without a message";
                }
                // The lookup adds a missing name with empty bytes, so a removed input differs from
                // its old content here.
                for (const std::string& name : s.inputs) EXPECT_EQ(seen[name], before[name]) << name;
                // Every file is as it was or as the clean run leaves it, and
                // nothing else is there, unless a message names it as left.
                for (const auto& [name, bytes] : seen) {
                    auto was = before.find(name);
                    auto made = after.find(name);
                    bool kept = was != before.end() && was->second == bytes;
                    bool written = made != after.end() && made->second == bytes;
                    // The list may end up partly written, provided a message says so.
                    bool cutShort = name == "x.lst" && r.err.find("cut short") != std::string::npos;
                    EXPECT_TRUE(kept || written || cutShort || reportedAsLeft(r.err, name))
                        << name << " is neither as it was nor as a clean run leaves it\n"
                        << r.err;
                }
                for (const auto& [name, bytes] : before) {
                    // A file that the clean run removes itself may be gone here too.
                    if (after.count(name) != 0) {
                        EXPECT_EQ(seen.count(name), 1u) << name << " was removed";
                    }
                }
                bool single = std::find(s.args.begin(), s.args.end(), "--outdir") == s.args.end();
                // Stricter than the check above, which also accepts the clean run's bytes: a
                // single conversion that fails must leave the old out.doc. Batches are exempt, as
                // one file may fail after another was written.
                if (single && r.exitCode != 0 && r.exitCode != 12 && before.count("out.doc") != 0) {
                    EXPECT_EQ(seen["out.doc"], before["out.doc"]) << "a failed run replaced the document";
                }
                for (const auto& [name, bytes] : leftInTmp) {
                    EXPECT_TRUE(reportedAsLeft(r.err, name)) << name << " left in $TMPDIR\n" << r.err;
                }
                // Stops at the first bad call, because later ones would tend to repeat the same
                // report.
                if (::testing::Test::HasFailure()) return;
            }
        }
    }
}

// Evaluated while tests are registered, so scenarios() may describe files but not make them. A
// scenario added to the list is swept without a change here.
INSTANTIATE_TEST_SUITE_P(Conversions, FaultSweepOf, ::testing::Range<size_t>(0, scenarios().size()));

// The release binary has no seam: its environment cannot make it fail.
TEST_F(FaultSweep, TheReleaseCommandIgnoresTheSeamsVariables) {
    writeFile(work.file("in.mrx"), plainStream("words"));
    Invocation call;
    call.args = {"convert", "in.mrx", "-o", "out.doc"};
    call.cwd = work.path;
    call.tmpdir = tmp.path;
    // "1+" would fail every call from the first, so a command that heeded it could not end with 0.
    call.env = {{"MRXT_CLI_FAULT", "1+"}, {"MRXT_CLI_FAULT_REPORT", records.file("report")}};
    RunOutput r = runMrxt(call);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_FALSE(exists(records.file("report")));
}

}  // namespace
}  // namespace mrxt::clitest
