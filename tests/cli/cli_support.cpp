// Process handling for the command's tests: fork and exec with pipes (or a
// pseudo-terminal for standard error) and a poll loop that feeds and drains.
#include "cli_support.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <stdexcept>

#include "support/stream_writer.h"

namespace mrxt::clitest {

namespace {

}  // namespace

Scratch::Scratch() : path(mrxt::test::makeTempDir("mrxt-cli-test-")) {}

Scratch::~Scratch() { mrxt::test::removeTree(path); }

// An empty sub means the scratch directory itself; any other value is a path below it.
std::vector<std::string> Scratch::entries(const std::string& sub) const {
    return mrxt::test::listDirectory(sub.empty() ? path : file(sub));
}

// A command without fields still gets its RS: HNL alone gives six bytes, and ZZZ with the field x
// gives eight, the US after x included.
std::string command(mrxt::test::Token token, const std::vector<std::string>& fields) {
    const auto& t = token.characters;
    std::string s = {'\x1b', '\x1d', t[0], t[1], t[2]};
    for (const std::string& f : fields) s += f + '\x1f';
    return s + '\x1e';
}

RunOutput runMrxt(const Invocation& call) {
    int inPipe[2], outPipe[2], errPipe[2] = {-1, -1};
    if (::pipe(inPipe) != 0 || ::pipe(outPipe) != 0) throw std::runtime_error("pipe failed");
    // Nobody reads this pipe until the command has ended, so a command that writes more than these
    // 4096 bytes blocks in its write.
    if (call.stalledStdout) ::fcntl(outPipe[1], F_SETPIPE_SZ, 4096);
    int errRead = -1;
    int slave = -1;  // held open here too, so that the terminal never reads as hung up
    const bool terminal = call.terminalStderr || call.terminalStdout;
    if (terminal) {
        // O_NOCTTY keeps the terminal from becoming the controlling terminal of the test process.
        errRead = ::posix_openpt(O_RDWR | O_NOCTTY);
        if (errRead < 0 || ::grantpt(errRead) != 0 || ::unlockpt(errRead) != 0) throw std::runtime_error("no pty");
        slave = ::open(::ptsname(errRead), O_RDWR | O_NOCTTY);
        if (slave < 0) throw std::runtime_error("no pty");
        if (call.columns != 0) {
            struct winsize size {};
            size.ws_row = 24;
            size.ws_col = call.columns;
            ::ioctl(slave, TIOCSWINSZ, &size);
        }
    } else {
        if (::pipe(errPipe) != 0) throw std::runtime_error("pipe failed");
        errRead = errPipe[0];
    }
    // Built before the fork: the child only takes pointers into these strings, and its copy of
    // them lives until execv.
    std::vector<std::string> argv = {call.program.empty() ? std::string(MRXT_CLI_PATH) : call.program};
    argv.insert(argv.end(), call.args.begin(), call.args.end());

    // A command that ends before it has read all of its standard input
    // must not kill the test with SIGPIPE: the write fails with EPIPE and
    // the feeding stops. The command itself starts with the default action.
    static const bool pipeIgnored = [] { return ::signal(SIGPIPE, SIG_IGN) != SIG_ERR; }();
    (void)pipeIgnored;
    pid_t pid = ::fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid == 0) {
        ::signal(SIGPIPE, SIG_DFL);
        ::dup2(inPipe[0], 0);
        ::dup2(call.terminalStdout ? slave : outPipe[1], 1);
        if (terminal) {
            ::dup2(slave, 2);
        } else {
            ::dup2(errPipe[1], 2);
        }
        // The child's copies of the parent's pipe ends must go too. With its own copy of inPipe[1]
        // open, the command would never see the end of its standard input.
        for (int fd = 3; fd < 256; ++fd) ::close(fd);
        // 125 tells a failed chdir from a failed exec, which gives 126.
        if (!call.cwd.empty() && ::chdir(call.cwd.c_str()) != 0) ::_exit(125);
        if (!call.tmpdir.empty()) ::setenv("TMPDIR", call.tmpdir.c_str(), 1);
        if (terminal) ::setenv("TERM", "xterm", 1);
        // Set after TMPDIR and TERM, so that an entry in env replaces either.
        for (const auto& [name, value] : call.env) ::setenv(name.c_str(), value.c_str(), 1);
        std::vector<char*> cargv;
        for (std::string& a : argv) cargv.push_back(a.data());
        cargv.push_back(nullptr);
        ::execv(cargv[0], cargv.data());
        ::_exit(126);
    }
    ::close(inPipe[0]);
    ::close(outPipe[1]);
    // While the test itself holds a write end, reading the pipe never reports the end of the
    // output. In terminal mode there is no such pipe and errPipe stays at -1.
    if (errPipe[1] >= 0) ::close(errPipe[1]);

    RunOutput result;
    int inFd = inPipe[1];
    size_t fed = 0;
    if (call.input.empty() && !call.keepInputOpen) {
        ::close(inFd);
        inFd = -1;
    }
    bool outOpen = true, errOpen = true;
    int status = 0;
    bool exited = false;
    auto start = std::chrono::steady_clock::now();
    char buf[65536];
    while (!exited) {
        std::vector<pollfd> fds;
        if (outOpen && !call.stalledStdout) fds.push_back({outPipe[0], POLLIN, 0});
        if (errOpen) fds.push_back({errRead, POLLIN, 0});
        // Input kept open is no longer polled once it is all written; it would be reported
        // writable on pass after pass and the loop would spin.
        if (inFd >= 0 && fed < call.input.size()) fds.push_back({inFd, POLLOUT, 0});
        ::poll(fds.data(), fds.size(), 20);
        for (const pollfd& p : fds) {
            if (p.revents == 0) continue;
            if (p.fd == inFd) {
                ssize_t n = ::write(inFd, call.input.data() + fed, std::min<size_t>(call.input.size() - fed, 65536));
                if (n > 0) fed += static_cast<size_t>(n);
                // A failed write, such as EPIPE from a command that has ended, also closes the
                // pipe and stops the feeding.
                if (n < 0 || (fed == call.input.size() && !call.keepInputOpen)) {
                    ::close(inFd);
                    inFd = -1;
                }
                continue;
            }
            // A hang-up without data also leads here; read then returns 0 and the stream counts as
            // closed.
            ssize_t n = ::read(p.fd, buf, sizeof buf);
            std::string& sink = p.fd == outPipe[0] ? result.out : result.err;
            if (n > 0) {
                sink.append(buf, static_cast<size_t>(n));
            } else {
                (p.fd == outPipe[0] ? outOpen : errOpen) = false;
            }
        }
        if (call.interruptWhen && !result.interruptSent && call.interruptWhen(result.err)) {
            ::kill(pid, call.interruptSignal);
            result.interruptSent = true;
        }
        // On pipes the streams must end before the process is awaited, so that their output is
        // collected first. On a terminal errOpen does not turn false, because slave is open here,
        // so the process is polled with WNOHANG instead.
        if ((!outOpen || call.stalledStdout) && (!errOpen || terminal)) {
            exited = ::waitpid(pid, &status, terminal ? WNOHANG : 0) == pid;
        } else if (terminal) {
            exited = ::waitpid(pid, &status, WNOHANG) == pid;
        }
        if (!exited && std::chrono::steady_clock::now() - start > std::chrono::seconds(call.hangSeconds)) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            exited = true;
            result.err += "\n[test: the command hung and was killed]";
        }
    }
    // Whatever is still buffered on the terminal or pipes.
    for (int fd : {outPipe[0], errRead}) {
        ::fcntl(fd, F_SETFL, O_NONBLOCK);
        // Without O_NONBLOCK this would wait forever on the terminal, whose slave side is still
        // open. A stalled standard output is read here for the first time.
        for (ssize_t n; (n = ::read(fd, buf, sizeof buf)) > 0;) {
            (fd == outPipe[0] ? result.out : result.err).append(buf, static_cast<size_t>(n));
        }
    }
    if (inFd >= 0) ::close(inFd);
    if (slave >= 0) ::close(slave);
    ::close(outPipe[0]);
    ::close(errRead);
    // Only one of the two applies: a command ended by SIGKILL leaves exitCode at -1 and sets
    // signal to 9.
    if (WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
    return result;
}

}  // namespace mrxt::clitest
