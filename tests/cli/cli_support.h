// Runs the real mrxt binary for the command's tests: arguments, standard input,
// captured output, an optional terminal as standard error, and a hook that
// may interrupt the run while it goes on.
#pragma once

#include <gtest/gtest.h>
#include <sys/types.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "support/stream_writer.h"
#include "support/test_files.h"

namespace mrxt::clitest {

// A private directory, removed with its contents afterwards.
struct Scratch {
    std::string path;
    Scratch();
    ~Scratch();
    Scratch(const Scratch&) = delete;
    Scratch& operator=(const Scratch&) = delete;
    std::string file(const std::string& name) const { return path + "/" + name; }
    std::vector<std::string> entries(const std::string& sub = "") const;
};

using mrxt::test::exists;
using mrxt::test::readFile;
using mrxt::test::writeFile;

struct Invocation {
    std::vector<std::string> args;
    std::string input;           // written to standard input, which is then closed
    bool keepInputOpen = false;  // leave standard input open (closed only when the run ends)
    std::string cwd;             // "" : the test's own directory
    std::string tmpdir;          // TMPDIR for the command ("" : unchanged)
    bool terminalStderr = false; // standard error is a pseudo-terminal (TERM=xterm unless env sets it)
    bool terminalStdout = false; // standard output is that terminal too (what it gets lands in err)
    unsigned short columns = 0;  // the terminal's width (0: the system's default)
    std::vector<std::pair<std::string, std::string>> env;  // variables set for the command
    std::string program;         // "" : the mrxt command
    int hangSeconds = 120;       // a run that lasts longer has hung and is killed
    int interruptSignal = 2;     // what interruptWhen sends (SIGINT)
    // Standard output is a pipe of one page that is not read until the
    // command has ended, as when the reader of a pipe stops reading.
    bool stalledStdout = false;
    // Called whenever output arrives or a short while passes, with the standard
    // error seen so far; the first true answer sends SIGINT to the command.
    std::function<bool(const std::string&)> interruptWhen;
};

struct RunOutput {
    int exitCode = -1;    // -1 when ended by a signal
    int signal = 0;
    bool interruptSent = false;
    std::string out;
    std::string err;
};

RunOutput runMrxt(const Invocation& call);

// A test whose runs of the command start in a private directory, with a
// private TMPDIR that the test can check for leftovers.
struct ScratchTest : ::testing::Test {
    Scratch dir;
    Scratch tmp;
    int hangSeconds = Invocation{}.hangSeconds;  // a fixture may allow its runs less time
    Invocation call(std::vector<std::string> args, const std::string& input = "") {
        Invocation c;
        c.args = std::move(args);
        c.input = input;
        c.cwd = dir.path;
        c.tmpdir = tmp.path;
        c.hangSeconds = hangSeconds;
        return c;
    }
    RunOutput run(std::vector<std::string> args, const std::string& input = "") {
        return runMrxt(call(std::move(args), input));
    }
};

// An intermediate stream helper: ESC GS, the token, fields each followed by
// US, then RS.
std::string command(mrxt::test::Token token, const std::vector<std::string>& fields = {});

}  // namespace mrxt::clitest
