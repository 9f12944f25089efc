// The command's promises where a user's files are at stake: no input is ever
// changed, no destination replaced by a failed run or by a document it is not
// meant to hold, nothing left behind, and every message one line.
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>

#include "../../cli/quoting.h"
#include "cli_support.h"

namespace mrxt::clitest {
namespace {

constexpr mrxt::test::Token kLineBreak("HNL");
constexpr unsigned kUnknown = 0x6B5A;  // "ZZZ": no row of the token table

std::string plainStream() { return "Dear reader," + command(kLineBreak) + "This is a short text." + command(kLineBreak); }
std::string unknownStream() { return "Hello " + command(kUnknown, {"arg"}) + " world\n"; }
// A text whose document is several pages of a pipe long.
std::string longStream() {
    std::string s;
    while (s.size() < 40000) s += "Many words fill many lines of this long text. " + command(kLineBreak);
    return s;
}

std::string shown(const std::vector<std::string>& args) {
    std::string s;
    for (const std::string& a : args) s += a + " ";
    return s;
}

struct Safety : ScratchTest {
    Safety() { hangSeconds = 30; }
    // Nothing of the command's is left in the directory or in $TMPDIR.
    void expectNothingLeft(const std::string& sub = "") {
        for (const std::string& name : dir.entries(sub)) EXPECT_EQ(name.rfind(".mrxt-", 0), std::string::npos) << name;
        EXPECT_TRUE(tmp.entries().empty()) << "left in $TMPDIR: " << tmp.entries().front();
    }
};

// The null and the full device to write into. The superuser could replace
// the system's own if the command went wrong: it gets nodes of its own in
// the scratch directory instead.
struct Devices {
    std::string null = "/dev/null";
    std::string full = "/dev/full";
    explicit Devices(const Scratch& dir) {
        if (geteuid() != 0) return;
        if (mknod(dir.file("mynull").c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0) null = dir.file("mynull");
        if (mknod(dir.file("myfull").c_str(), S_IFCHR | 0666, makedev(1, 7)) == 0) full = dir.file("myfull");
    }
    void expectStill() const {
        for (const std::string& node : {null, full}) {
            struct stat st {};
            ASSERT_EQ(lstat(node.c_str(), &st), 0) << node;
            EXPECT_TRUE(S_ISCHR(st.st_mode)) << node << " was replaced";
        }
    }
};

// A list that is an input or a destination would be appended to, or lost
// under a document: refused before anything is touched.
TEST_F(Safety, AnExceptionListThatIsAnInputOrADestinationIsRefused) {
    writeFile(dir.file("in.mrx"), unknownStream());
    writeFile(dir.file("b.mrx"), unknownStream());
    writeFile(dir.file("kept.doc"), "earlier document");
    ASSERT_EQ(link(dir.file("in.mrx").c_str(), dir.file("hard.lst").c_str()), 0);
    ASSERT_EQ(symlink("in.mrx", dir.file("soft.lst").c_str()), 0);
    mkdir(dir.file("docs").c_str(), 0700);
    ASSERT_EQ(mkfifo(dir.file("pipe.lst").c_str(), 0600), 0);
    struct Case {
        std::vector<std::string> args;
        std::string message;
    };
    const Case cases[] = {
        {{"convert", "--exceptions=in.mrx", "in.mrx", "-o", "out.doc"}, "mrxt: in.mrx: the exception list is an input"},
        {{"convert", "--option=/pe=in.mrx", "in.mrx", "-o", "out.doc"}, "the exception list is an input"},
        {{"convert", "--option", "/PE=./in.mrx", "in.mrx", "-o", "out.doc"}, "the exception list is an input"},
        {{"convert", "--exceptions=hard.lst", "in.mrx", "-o", "out.doc"}, "the exception list is an input"},
        {{"convert", "--exceptions=soft.lst", "in.mrx", "-o", "out.doc"}, "the exception list is an input"},
        {{"convert", "--exceptions=out.doc", "in.mrx", "-o", "out.doc"}, "mrxt: out.doc: the exception list is the destination out.doc"},
        {{"convert", "--exceptions=./out.doc", "in.mrx", "-o", "out.doc"}, "the exception list is the destination"},
        {{"convert", "--force", "--exceptions=kept.doc", "in.mrx", "-o", "kept.doc"}, "the exception list is the destination"},
        {{"convert", "--exceptions=docs/b.doc", "--outdir", "docs", "in.mrx", "b.mrx"}, "the exception list is the destination"},
        {{"convert", "--exceptions=new/in.doc", "--outdir", "new", "in.mrx"}, "the exception list is the destination"},
        {{"convert", "--exceptions=b.mrx", "--outdir", "docs", "in.mrx", "b.mrx"}, "the exception list is an input"},
        // A list is a file that is appended to: a pipe or a directory is none
        // (and opening a pipe no one writes would wait for ever).
        {{"convert", "--exceptions=pipe.lst", "in.mrx", "-o", "out.doc"}, "mrxt: pipe.lst: the exception list is a pipe"},
        {{"convert", "--exceptions=docs", "in.mrx", "-o", "out.doc"}, "mrxt: docs: the exception list is a directory"},
    };
    for (const Case& c : cases) {
        RunOutput r = run(c.args);
        EXPECT_EQ(r.exitCode, 64) << shown(c.args) << "\n" << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << shown(c.args) << "\n" << r.err;
        EXPECT_EQ(readFile(dir.file("in.mrx")), unknownStream()) << shown(c.args);
        EXPECT_EQ(readFile(dir.file("kept.doc")), "earlier document") << shown(c.args);
        EXPECT_EQ(dir.entries(), (std::vector<std::string>{"b.mrx", "docs", "hard.lst", "in.mrx", "kept.doc", "pipe.lst", "soft.lst"}))
            << shown(c.args);
        EXPECT_TRUE(dir.entries("docs").empty()) << shown(c.args);
    }
    expectNothingLeft();
}

// Every destination is checked against every input of the batch, not only
// against its own.
// Standard input redirected from a file is that file: it is never replaced
// by the document nor appended to as the exception list.
TEST_F(Safety, StandardInputFromAFileIsAnInputToo) {
    writeFile(dir.file("in.mrx"), plainStream());
    ASSERT_EQ(run({"convert", "in.mrx", "-o", "in.doc"}).exitCode, 0);
    const std::string document = readFile(dir.file("in.doc"));
    const std::string list = std::string("MERIDIAN TEXT Exception List ") + '\0' + "\r\n";
    writeFile(dir.file("x.lst"), list);
    struct Case {
        std::vector<std::string> args;
        std::string from;
        std::string message;
    };
    const Case cases[] = {
        {{"convert", "--force", "-", "-o", "in.mrx"}, "in.mrx", "mrxt: in.mrx: is the input itself"},
        {{"convert", "--force", "-", "-o", "./in.mrx"}, "in.mrx", "is the input itself"},
        {{"convert", "--exceptions=x.lst", "-", "-o", "out.doc"}, "x.lst", "the exception list is an input"},
        {{"convert", "--force", "--to", "text", "-", "-o", "in.doc"}, "in.doc", "mrxt: in.doc: is the input itself"},
        {{"stream", "decode", "-", "-o", "in.mrx"}, "in.mrx", "mrxt: in.mrx: is the input itself"},
        {{"preview", "--force", "-", "-o", "in.doc"}, "in.doc", "mrxt: in.doc: is the input itself"},
    };
    for (const Case& c : cases) {
        Invocation i = call({"-c", "exec \"$0\" \"$@\" < " + c.from, MRXT_CLI_PATH});
        i.program = "/bin/sh";
        i.args.insert(i.args.end(), c.args.begin(), c.args.end());
        RunOutput r = runMrxt(i);
        EXPECT_EQ(r.exitCode, 64) << shown(c.args) << "\n" << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << shown(c.args) << "\n" << r.err;
        EXPECT_EQ(readFile(dir.file("in.mrx")), plainStream());
        EXPECT_EQ(readFile(dir.file("in.doc")), document);
        EXPECT_EQ(readFile(dir.file("x.lst")), list);
        expectNothingLeft();
    }
    EXPECT_FALSE(exists(dir.file("out.doc")));
}

TEST_F(Safety, NoDocumentOfABatchReplacesAnotherInput) {
    mkdir(dir.file("d").c_str(), 0700);
    mkdir(dir.file("x").c_str(), 0700);
    // d/e.x and d/f.x are inputs under other names, through a symbolic and
    // a hard link; x/e.foo and x/f.mrx would become them.
    writeFile(dir.file("d/e.x"), plainStream());
    writeFile(dir.file("d/f.x"), plainStream());
    ASSERT_EQ(symlink("d/e.x", dir.file("soft.mrx").c_str()), 0);
    ASSERT_EQ(link(dir.file("d/f.x").c_str(), dir.file("hard.mrx").c_str()), 0);
    writeFile(dir.file("x/e.foo"), unknownStream());
    writeFile(dir.file("x/f.mrx"), unknownStream());
    RunOutput r =
        run({"convert", "--force", "--outdir", "d", "--suffix", ".x", "x/e.foo", "soft.mrx", "x/f.mrx", "hard.mrx"});
    EXPECT_EQ(r.exitCode, 64) << r.err;
    EXPECT_NE(r.err.find("mrxt: d/e.x: is another input of this run; an input is never replaced"), std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find("mrxt: d/f.x: is another input"), std::string::npos) << r.err;
    EXPECT_EQ(readFile(dir.file("soft.mrx")), plainStream());
    EXPECT_EQ(readFile(dir.file("d/f.x")), plainStream());
    EXPECT_EQ(readFile(dir.file("x/e.foo")), unknownStream());
    expectNothingLeft("d");
}

// What kind of file a destination is decides what -o does with it: a pipe or
// a character device is written into, as standard output is; a directory is
// refused; a file or a symbolic link that names none of these is a file that
// exists. A conversion and an export of a document to text alike.
TEST_F(Safety, ADestinationIsTreatedAsWhatItNames) {
    writeFile(dir.file("in.mrx"), plainStream());
    ASSERT_EQ(run({"convert", "in.mrx", "-o", "in.doc"}).exitCode, 0);
    const std::vector<std::vector<std::string>> sources = {{"in.mrx"}, {"--to", "text", "in.doc"}};
    writeFile(dir.file("target.doc"), "earlier document");
    mkdir(dir.file("sub").c_str(), 0700);
    ASSERT_EQ(symlink("target.doc", dir.file("to-file").c_str()), 0);
    ASSERT_EQ(symlink("sub", dir.file("to-dir").c_str()), 0);
    ASSERT_EQ(symlink("nowhere", dir.file("dangling").c_str()), 0);
    Devices devices(dir);
    ASSERT_EQ(symlink(devices.null.c_str(), dir.file("to-null").c_str()), 0);
    struct Case {
        std::string output;
        bool force;
        int exitCode;
        std::string message;
    };
    const Case cases[] = {
        {"to-file", false, 77, "mrxt: to-file: exists already"},
        {"dangling", false, 77, "mrxt: dangling: exists already"},
        {"to-dir", false, 73, "mrxt: to-dir: is a directory"},
        {"to-dir", true, 73, "mrxt: to-dir: is a directory"},
        {"to-null", false, 0, ""},
        {"to-null", true, 0, ""},
        {devices.null, false, 0, ""},
        {devices.null, true, 0, ""},
        {devices.full, false, 74, "failed: No space left on device"},
    };
    for (const std::vector<std::string>& source : sources) {
        for (const Case& c : cases) {
            std::vector<std::string> args = {"convert"};
            if (c.force) args.push_back("--force");
            args.insert(args.end(), source.begin(), source.end());
            args.insert(args.end(), {"-o", c.output});
            Invocation i = call(args);
            i.hangSeconds = 10;  // a write that fails for good must not be tried for ever
            RunOutput r = runMrxt(i);
            EXPECT_EQ(r.exitCode, c.exitCode) << shown(args) << "\n" << r.err;
            if (c.message.empty()) {
                EXPECT_EQ(r.err, "") << shown(args);
            } else {
                EXPECT_NE(r.err.find(c.message), std::string::npos) << shown(args) << "\n" << r.err;
            }
        }
    }
    struct stat st {};
    ASSERT_EQ(lstat(dir.file("to-null").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    devices.expectStill();
    EXPECT_EQ(readFile(dir.file("target.doc")), "earlier document");
    expectNothingLeft();
}

// mrxt stream and mrxt preview write what they make as convert does: into a
// pipe or a character device, never replacing one (nor the link to one) by
// a file, --force or not.
TEST_F(Safety, StreamAndPreviewWriteIntoADeviceAndNeverReplaceIt) {
    writeFile(dir.file("in.mrxs"), "Dear reader,\n");
    writeFile(dir.file("in.mrx"), "Dear reader,");
    ASSERT_EQ(run({"convert", "in.mrx", "-o", "in.doc"}).exitCode, 0);
    mkdir(dir.file("sub").c_str(), 0700);
    Devices devices(dir);
    ASSERT_EQ(symlink(devices.null.c_str(), dir.file("to-null").c_str()), 0);
    struct Case {
        std::vector<std::string> args;
        int exitCode;
        std::string message;
    };
    const Case cases[] = {
        {{"stream", "encode", "in.mrxs", "-o", "to-null"}, 0, ""},
        {{"stream", "decode", "in.mrx", "-o", "to-null"}, 0, ""},
        {{"stream", "encode", "in.mrxs", "-o", devices.null}, 0, ""},
        {{"stream", "encode", "in.mrxs", "-o", devices.full}, 74, "cannot be written: No space left"},
        {{"stream", "encode", "in.mrxs", "-o", "sub"}, 73, "mrxt: sub: is a directory"},
        {{"preview", "--force", "in.doc", "-o", "to-null"}, 0, ""},
        {{"preview", "--force", "in.doc", "-o", devices.null}, 0, ""},
        {{"preview", "in.doc", "-o", devices.null}, 0, ""},
        {{"preview", "--force", "in.doc", "-o", devices.full}, 74, "No space left"},
        {{"preview", "--force", "in.doc", "-o", "sub"}, 73, "mrxt: sub: is a directory"},
    };
    for (const Case& c : cases) {
        RunOutput r = run(c.args);
        EXPECT_EQ(r.exitCode, c.exitCode) << shown(c.args) << "\n" << r.err;
        if (c.message.empty()) {
            EXPECT_EQ(r.err, "") << shown(c.args);
        } else {
            EXPECT_NE(r.err.find(c.message), std::string::npos) << shown(c.args) << "\n" << r.err;
        }
    }
    struct stat st {};
    ASSERT_EQ(lstat(dir.file("to-null").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    devices.expectStill();
    expectNothingLeft();
}

TEST_F(Safety, APipeAsDestinationGetsTheDocument) {
    writeFile(dir.file("in.mrx"), longStream());
    ASSERT_EQ(run({"convert", "in.mrx", "-o", "file.doc"}).exitCode, 0);
    ASSERT_EQ(mkfifo(dir.file("pipe").c_str(), 0600), 0);
    // The reader never waits for a writer that may not come: it reads
    // without waiting until the command has ended and nothing is left.
    std::string received;
    std::atomic<bool> ended{false};
    int fd = open(dir.file("pipe").c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(fd, 0);
    std::thread reader([&] {
        char buf[4096];
        for (;;) {
            bool last = ended.load();
            ssize_t n = read(fd, buf, sizeof buf);
            if (n > 0) {
                received.append(buf, static_cast<size_t>(n));
            } else if (last) {
                break;
            } else {
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        }
    });
    RunOutput r = run({"convert", "in.mrx", "-o", "pipe"});
    ended = true;
    reader.join();
    close(fd);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(received, readFile(dir.file("file.doc")));
    struct stat st {};
    ASSERT_EQ(lstat(dir.file("pipe").c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    expectNothingLeft();
}

// Nor does an input that sends nothing and stays open: the first Ctrl-C ends
// the run, whatever reads standard input.
TEST_F(Safety, CtrlCEndsARunWaitingForItsInput) {
    const std::vector<std::vector<std::string>> runs = {
        {"convert", "-", "-o", "a.doc"},
        {"convert", "--from", "text", "-", "-o", "b.doc"},
        {"convert", "--from", "markdown", "-", "-o", "c.doc"},
        {"convert", "--from", "notation", "-", "-o", "d.doc"},
    };
    for (const std::vector<std::string>& args : runs) {
        Invocation i = call(args);
        i.keepInputOpen = true;
        i.hangSeconds = 20;
        auto start = std::chrono::steady_clock::now();
        i.interruptWhen = [start](const std::string&) {
            return std::chrono::steady_clock::now() - start > std::chrono::milliseconds(300);
        };
        RunOutput r = runMrxt(i);
        ASSERT_TRUE(r.interruptSent) << shown(args);
        EXPECT_EQ(r.exitCode, 130) << shown(args) << "\n" << r.err;
        EXPECT_NE(r.err.find("cancelled"), std::string::npos) << shown(args) << "\n" << r.err;
        expectNothingLeft();
    }
    EXPECT_TRUE(dir.entries().empty());
}

// A reader that stops reading must not keep Ctrl-C from ending the run, be
// the document going to standard output or into a named pipe.
TEST_F(Safety, CtrlCEndsARunBlockedOnAPipeThatIsNotRead) {
    writeFile(dir.file("in.mrx"), longStream());
    ASSERT_EQ(mkfifo(dir.file("pipe").c_str(), 0600), 0);
    int held = open(dir.file("pipe").c_str(), O_RDONLY | O_NONBLOCK);  // opened, never read
    ASSERT_GE(held, 0);
    fcntl(held, F_SETPIPE_SZ, 4096);
    for (const std::string& output : {std::string("-"), std::string("pipe")}) {
        Invocation i = call({"convert", "in.mrx", "-o", output});
        i.stalledStdout = true;
        i.hangSeconds = 15;
        auto start = std::chrono::steady_clock::now();
        i.interruptWhen = [start](const std::string&) {
            return std::chrono::steady_clock::now() - start > std::chrono::milliseconds(500);
        };
        RunOutput r = runMrxt(i);
        ASSERT_TRUE(r.interruptSent) << output;
        EXPECT_EQ(r.exitCode, 130) << output << "\n" << r.err;
        // A part of the document went out: the message says so instead of
        // "nothing was written".
        EXPECT_NE(r.err.find("mrxt: in.mrx: cancelled; what went to "), std::string::npos) << output << "\n" << r.err;
        EXPECT_NE(r.err.find(" is cut short"), std::string::npos) << output << "\n" << r.err;
        expectNothingLeft();
    }
    close(held);
}

TEST_F(Safety, WhatIsCopiedFromAPipeOrDeviceIsBounded) {
    struct Case {
        std::vector<std::string> args;
        std::string input;
        int exitCode;
        std::string message;
    };
    const std::string big(3000, 'x');
    const Case cases[] = {
        {{"convert", "--max-input-size", "2K", "-", "-o", "a.doc"}, big, 65,
         "mrxt: standard input: the input is longer than 2048 bytes"},
        {{"convert", "--max-input-size", "1M", "/dev/zero", "-o", "b.doc"}, "", 65, "longer than 1048576 bytes"},
        {{"convert", "--max-input-size", "4K", "-", "-o", "c.doc"}, big, 0, ""},
        {{"convert", "--max-input-size", "12Q", "-", "-o", "d.doc"}, big, 64, "--max-input-size 12Q"},
        {{"convert", "--max-input-size", "0", "-", "-o", "d.doc"}, big, 64, "--max-input-size"},
        // A Markdown or text input is read whole into memory: the same bound
        // holds for it, from a pipe, a device or a file.
        {{"convert", "--from", "text", "--max-input-size", "2K", "-", "-o", "e.doc"}, big, 65,
         "mrxt: standard input: the input is longer than 2048 bytes"},
        {{"convert", "--from", "markdown", "--max-input-size", "1M", "/dev/zero", "-o", "f.doc"}, "", 65,
         "mrxt: /dev/zero: the input is longer than 1048576 bytes"},
        {{"convert", "--max-input-size", "2K", "big.md", "-o", "g.doc"}, "", 65,
         "mrxt: big.md: the input is longer than 2048 bytes"},
        {{"convert", "--from", "text", "--max-input-size", "4K", "-", "-o", "h.doc"}, big, 0, ""},
        // So is an input in the notation.
        {{"convert", "--max-input-size", "1M", "zero.mrxs", "-o", "i.doc"}, "", 65,
         "mrxt: zero.mrxs: the input is longer than 1048576 bytes"},
    };
    writeFile(dir.file("big.md"), big);
    ASSERT_EQ(symlink("/dev/zero", dir.file("zero.mrxs").c_str()), 0);
    for (const Case& c : cases) {
        RunOutput r = run(c.args, c.input);
        EXPECT_EQ(r.exitCode, c.exitCode) << shown(c.args) << "\n" << r.err;
        if (!c.message.empty()) {
            EXPECT_NE(r.err.find(c.message), std::string::npos) << shown(c.args) << "\n" << r.err;
        }
        expectNothingLeft();
    }
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"big.md", "c.doc", "h.doc", "zero.mrxs"}));
    EXPECT_EQ(readFile(dir.file("big.md")), big);
}

// A file size limit makes writes fail with EFBIG instead of killing the
// command: the failure is reported and everything removed.
TEST_F(Safety, AFileSizeLimitIsAFailureThatIsCleanedUp) {
    writeFile(dir.file("in.mrx"), longStream());
    writeFile(dir.file("old.doc"), "earlier document");
    struct Case {
        std::vector<std::string> args;
        std::string input;
        int exitCode;
        std::string message;
    };
    const Case cases[] = {
        {{"convert", "-", "-o", "a.doc"}, longStream(), 74, "mrxt: standard input: cannot copy the input"},
        // The filter tells a full disk only; the command names the limit
        // that may be the cause.
        {{"convert", "in.mrx", "-o", "b.doc"}, "", 10, "mrxt: b.doc: the disk is full or the file size limit"},
        {{"convert", "--force", "in.mrx", "-o", "old.doc"}, "", 10, "mrxt: old.doc: the disk is full or the file"},
        {{"convert", "-j", "2", "--outdir", "docs", "in.mrx"}, "", 10, "mrxt: docs/in.doc: the disk is full or"},
    };
    for (const Case& c : cases) {
        Invocation i = call({"-c", "ulimit -f 8 && exec \"$0\" \"$@\"", MRXT_CLI_PATH}, c.input);
        i.program = "/bin/sh";
        i.args.insert(i.args.end(), c.args.begin(), c.args.end());
        RunOutput r = runMrxt(i);
        EXPECT_EQ(r.signal, 0) << shown(c.args);
        EXPECT_EQ(r.exitCode, c.exitCode) << shown(c.args) << "\n" << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << shown(c.args) << "\n" << r.err;
        EXPECT_FALSE(exists(dir.file("a.doc")) || exists(dir.file("b.doc")));
        EXPECT_EQ(readFile(dir.file("old.doc")), "earlier document");
        expectNothingLeft();
        if (exists(dir.file("docs"))) expectNothingLeft("docs");
    }
}

// A path as deep as the system allows, made and read through an open
// directory: with the test's own directory in front it is too long a path.
struct DeepPath {
    int rootFd;
    std::string relative;  // from root, `length` characters long, its directories made
    DeepPath(const std::string& root, size_t length, const std::string& last)
        : rootFd(open(root.c_str(), O_RDONLY | O_DIRECTORY)) {
        std::string part(200, 'd');
        while (relative.size() + part.size() + 1 + last.size() + 2 < length) {
            relative += part;
            mkdirat(rootFd, relative.c_str(), 0700);
            relative += "/";
        }
        relative += std::string(length - relative.size() - last.size() - 1, 'e');
        mkdirat(rootFd, relative.c_str(), 0700);
        relative += "/" + last;
    }
    ~DeepPath() {
        removeAt(rootFd, relative.substr(0, relative.find('/')).c_str());
        close(rootFd);
    }
    DeepPath(const DeepPath&) = delete;
    DeepPath& operator=(const DeepPath&) = delete;
    std::string read() const {
        std::string text;
        int fd = openat(rootFd, relative.c_str(), O_RDONLY);
        char buf[4096];
        for (ssize_t n; fd >= 0 && (n = ::read(fd, buf, sizeof buf)) > 0;) text.append(buf, static_cast<size_t>(n));
        if (fd >= 0) close(fd);
        return text;
    }
    void write(const std::string& text) const {
        int fd = openat(rootFd, relative.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
        close(fd);
    }
    struct stat facts() const {
        struct stat st {};
        fstatat(rootFd, relative.c_str(), &st, 0);
        return st;
    }
    // What the last directory holds.
    std::vector<std::string> siblings() const {
        std::vector<std::string> names;
        int fd = openat(rootFd, relative.substr(0, relative.rfind('/')).c_str(), O_RDONLY | O_DIRECTORY);
        if (fd < 0) return names;
        DIR* d = fdopendir(fd);
        while (dirent* e = readdir(d)) {
            std::string name = e->d_name;
            if (name != "." && name != "..") names.push_back(name);
        }
        closedir(d);
        return names;
    }
    static void removeAt(int parent, const char* name) {
        if (unlinkat(parent, name, 0) == 0) return;
        int fd = openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW);
        if (fd < 0) return;
        DIR* d = fdopendir(fd);
        std::vector<std::string> children;
        while (dirent* e = readdir(d)) {
            std::string child = e->d_name;
            if (child != "." && child != "..") children.push_back(child);
        }
        for (const std::string& child : children) removeAt(fd, child.c_str());
        closedir(d);
        unlinkat(parent, name, AT_REMOVEDIR);
    }
};

TEST_F(Safety, PathsUpToTheLongestAllowedWork) {
    writeFile(dir.file("in.mrx"), plainStream());
    ASSERT_EQ(run({"convert", "in.mrx", "-o", "short.doc"}).exitCode, 0);
    const std::string expected = readFile(dir.file("short.doc"));
    for (size_t length : {4076u, 4090u, 4095u}) {
        SCOPED_TRACE(length);
        DeepPath out(dir.path, length, "a.doc");
        ASSERT_EQ(out.relative.size(), length);
        RunOutput r = run({"convert", "in.mrx", "-o", out.relative});
        EXPECT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(out.read(), expected);
        EXPECT_EQ(out.siblings(), std::vector<std::string>{"a.doc"});
        // mrxt stream writes a name as long over a file there.
        RunOutput decoded = run({"stream", "decode", "in.mrx", "-o", out.relative});
        EXPECT_EQ(decoded.exitCode, 0) << decoded.err;
        EXPECT_EQ(out.read().substr(0, 12), "Dear reader,");
        EXPECT_EQ(out.siblings(), std::vector<std::string>{"a.doc"});
        // An input as long is read where it lies: not linked, so its change
        // time stays.
        DeepPath in(dir.path, length, "i.mrx");
        in.write(plainStream());
        struct stat before = in.facts();
        RunOutput fromLong = run({"convert", in.relative, "-o", "long.doc"});
        EXPECT_EQ(fromLong.exitCode, 0) << fromLong.err;
        EXPECT_EQ(readFile(dir.file("long.doc")), expected);
        unlink(dir.file("long.doc").c_str());
        struct stat after = in.facts();
        EXPECT_EQ(after.st_nlink, 1u);
        EXPECT_EQ(after.st_ctim.tv_sec, before.st_ctim.tv_sec);
        EXPECT_EQ(after.st_ctim.tv_nsec, before.st_ctim.tv_nsec);
        EXPECT_EQ(in.read(), plainStream());
        expectNothingLeft();
    }
}

// A small file system of its own, mounted where the test says; only the
// superuser may mount one, and a test that needs it is skipped otherwise.
struct SmallMount {
    std::string path;
    bool mounted = false;
    SmallMount(const std::string& at, const char* options) : path(at) {
        mkdir(path.c_str(), 0700);
        mounted = geteuid() == 0 && mount("mrxt-test", path.c_str(), "tmpfs", 0, options) == 0;
    }
    ~SmallMount() {
        if (mounted) umount2(path.c_str(), MNT_DETACH);
        rmdir(path.c_str());
    }
};

// On a full disk the list is appended whole or not at all: a torn entry
// would be continued by the next run's.
TEST_F(Safety, AListOnAFullDiskKeepsNoTornEntry) {
    SmallMount full(dir.file("full"), "size=64k");
    if (!full.mounted) GTEST_SKIP() << "needs the superuser, to mount a small tmpfs";
    // The list ends a few bytes short of a page, so the run's entries fit in
    // part only; everything else on the file system is taken.
    std::string earlier = std::string("MERIDIAN TEXT Exception List ") + '\0' + "\r\n";
    earlier.resize(4096 - 30, 'L');
    writeFile(dir.file("full/x.lst"), earlier);
    {
        int fd = open(dir.file("full/filler").c_str(), O_WRONLY | O_CREAT, 0600);
        std::string page(4096, 'f');
        while (write(fd, page.data(), page.size()) > 0) {
        }
        while (write(fd, page.data(), 1) > 0) {
        }
        close(fd);
    }
    writeFile(dir.file("in.mrx"), unknownStream());
    RunOutput r = run({"convert", "--exceptions=full/x.lst", "in.mrx", "-o", "out.doc"});
    EXPECT_EQ(r.exitCode, 7) << r.err;
    EXPECT_NE(r.err.find("mrxt: full/x.lst: writing the exception list failed: No space left on device"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(readFile(dir.file("full/x.lst")), earlier);
    expectNothingLeft();
}

// What a killed run leaves (nothing can clean up after SIGKILL) is removed
// by the next run that works in the same directory, and only what belongs
// to a run that is gone.
TEST_F(Safety, TheNextRunRemovesWhatAKilledRunLeft) {
    std::string words;
    while (words.size() < 16 * 1024 * 1024) words += "Many words fill many lines of this long text. " + command(kLineBreak);
    writeFile(dir.file("in.mrx"), plainStream());
    mkdir(dir.file(".mrxt-keep").c_str(), 0700);  // not one of the command's
    for (const char* output : {"out.doc", "-"}) {
        SCOPED_TRACE(output);
        Invocation i = call({"convert", "-", "-o", output}, words);
        i.terminalStderr = true;
        i.interruptSignal = SIGKILL;
        i.interruptWhen = [](const std::string& err) { return err.find('%') != std::string::npos; };
        RunOutput killed = runMrxt(i);
        ASSERT_TRUE(killed.interruptSent);
        ASSERT_EQ(killed.signal, SIGKILL);
        std::vector<std::string> left = tmp.entries();
        ASSERT_EQ(left.size(), 1u) << "the killed run left nothing to clean up";
        // A directory named as if by a run that is still going: this test.
        std::string name = left.front();
        size_t pidAt = name.find('-', 5) + 1;
        size_t startAt = name.find('-', pidAt) + 1;
        size_t randomAt = name.find('-', startAt) + 1;
        std::string stat = readFile("/proc/self/stat");
        std::string fields = stat.substr(stat.rfind(')') + 2);
        std::string start;
        {
            size_t at = 0;
            for (int field = 3; field < 22; ++field) at = fields.find(' ', at) + 1;
            start = fields.substr(at, fields.find(' ', at) - at);
        }
        std::string live = name.substr(0, pidAt) + std::to_string(getpid()) + "-" + start + "-" + name.substr(randomAt);
        mkdir(tmp.file(live).c_str(), 0700);

        RunOutput next = run({"convert", "-", "-o", "next.doc"}, plainStream());
        EXPECT_EQ(next.exitCode, 0) << next.err;
        EXPECT_EQ(tmp.entries(), std::vector<std::string>{live});
        rmdir(tmp.file(live).c_str());
        unlink(dir.file("next.doc").c_str());
    }
    // Beside the destination likewise.
    for (const std::string& name : dir.entries()) {
        if (name.rfind(".mrxt-", 0) == 0 && name != ".mrxt-keep") ADD_FAILURE() << name << " left";
    }
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{".mrxt-keep", "in.mrx"}));
}

TEST(Quoting, NamesAreQuotedAsTheShellReadsThemBack) {
    struct Case {
        std::string name;
        std::string quoted;
    };
    const Case cases[] = {
        {"letter.mrx", "letter.mrx"},
        {"docs/a-b_c,d+e@f%g=h:i.doc", "docs/a-b_c,d+e@f%g=h:i.doc"},
        {"caf\xc3\xa9.mrx", "caf\xc3\xa9.mrx"},
        {"", "''"},
        {"a b", "'a b'"},
        {"it's", "'it'\\''s'"},
        {"x\ny", "'x'$'\\n''y'"},
        {"\x1b[31mred", "$'\\033''[31mred'"},
        {"tab\there", "'tab'$'\\t''here'"},
        {"bad\xff", "'bad'$'\\377'"},
        {"c1\xc2\x85", "'c1'$'\\302'$'\\205'"},
        {"$HOME*", "'$HOME*'"},
    };
    for (const Case& c : cases) EXPECT_EQ(cli::quoteName(c.name), c.quoted) << c.name;
}

TEST(Quoting, JsonStringsKeepEveryByte) {
    struct Case {
        std::string bytes;
        std::string json;
    };
    const Case cases[] = {
        {"plain", "\"plain\""},
        {"caf\xc3\xa9", "\"caf\xc3\xa9\""},
        {"q\"b\\", "\"q\\\"b\\\\\""},
        {"a\nb\x01", "\"a\\nb\\u0001\""},
        {"\xff\xfe", "\"\\udcff\\udcfe\""},
        {"\xc3", "\"\\udcc3\""},                  // a sequence cut short
        {"\xed\xa0\x80", "\"\\udced\\udca0\\udc80\""},  // a surrogate's bytes are not UTF-8
        {"\xf0\x9f\x98\x80", "\"\xf0\x9f\x98\x80\""},
    };
    for (const Case& c : cases) EXPECT_EQ(cli::jsonString(c.bytes), c.json) << c.json;
}

// A name with a line end or an escape sequence stays in its one line.
TEST_F(Safety, NamesInMessagesAreQuoted) {
    writeFile(dir.file("in.mrx"), plainStream());
    writeFile(dir.file("a\nb.mrx"), std::string("Text and then ") + '\x1b' + "x, an ESC without GS");
    mkdir(dir.file("p").c_str(), 0700);
    mkdir(dir.file("q").c_str(), 0700);
    writeFile(dir.file("p/a\nb.mrx"), plainStream());
    writeFile(dir.file("q/a\nb.mrx"), plainStream());
    struct Case {
        std::vector<std::string> args;
        std::string message;
    };
    const Case cases[] = {
        {{"convert", "in.mrx", "-o", "no\nsuch/x.doc"}, "mrxt: 'no'$'\\n''such/x.doc': cannot create"},
        {{"convert", "a\nb.mrx", "-o", "x.doc"}, "mrxt: 'a'$'\\n''b.mrx': the input is not"},
        {{"convert", "\x1b[2Jgone.mrx", "-o", "x.doc"}, "mrxt: $'\\033''[2Jgone.mrx': cannot read the input"},
        // Every command, and names within a message too.
        {{"dump", "n\nm.doc"}, "mrxt: 'n'$'\\n''m.doc': cannot read"},
        {{"preview", "\x1b[2Jn.doc"}, "mrxt: $'\\033''[2Jn.doc': cannot read"},
        {{"stream", "decode", "n\nm.mrx"}, "mrxt: 'n'$'\\n''m.mrx': cannot read"},
        {{"convert", "--outdir", "o", "p/a\nb.mrx", "q/a\nb.mrx"}, "mrxt: 'p/a'$'\\n''b.mrx' and 'q/a'$'\\n''b.mrx'"},
    };
    for (const Case& c : cases) {
        RunOutput r = run(c.args);
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        EXPECT_EQ(r.err.find('\x1b'), std::string::npos) << r.err;
    }
}

// The cause of a failure to make --outdir is the first real one, not what a
// later look at the path says.
TEST_F(Safety, AnOutputDirectoryThatCannotBeMadeSaysWhy) {
    writeFile(dir.file("in.mrx"), plainStream());
    SmallMount readOnly(dir.file("ro"), "size=64k");
    std::string expected;
    if (readOnly.mounted) {
        ASSERT_EQ(mount(nullptr, readOnly.path.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr), 0);
        expected = "Read-only file system";
    } else if (geteuid() != 0) {
        chmod(readOnly.path.c_str(), 0500);
        expected = "Permission denied";
    } else {
        GTEST_SKIP() << "as the superuser this needs a read-only tmpfs, which could not be mounted";
    }
    RunOutput r = run({"convert", "--outdir", "ro/docs", "in.mrx"});
    EXPECT_EQ(r.exitCode, 73) << r.err;
    EXPECT_NE(r.err.find("mrxt: ro/docs: cannot make the output directory: " + expected), std::string::npos) << r.err;
}

}  // namespace
}  // namespace mrxt::clitest
