// Runs whose files are not regular files: a FIFO fed by another thread, a
// device reached through a symbolic link. Such a file is read (or written)
// but never deleted, and an input that never ends can still be cancelled.
// The devices are named through links in a private directory, so that a run
// that wrongly deleted its file would remove the link and never the node.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "support/run_helpers.h"
#include "support/stream_writer.h"

namespace mrxt::test {
namespace {

bool isFifo(const std::string& path) {
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0 && S_ISFIFO(st.st_mode);
}

bool isLink(const std::string& path) {
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

// Feeds a FIFO from a thread of its own: `text` once, or, with `endless`,
// again and again until the reader goes away. The writer waits for a reader
// no longer than a few seconds, so a run that never opens the FIFO cannot
// hang the test; and "endless" stops at 64 MiB, so a run that never asks the
// host again meets an end and fails the test instead of hanging it.
class FifoWriter {
public:
    FifoWriter(std::string path, std::string text, bool endless)
        : path_(std::move(path)), text_(std::move(text)), endless_(endless), thread_([this] { feed(); }) {}
    ~FifoWriter() { thread_.join(); }
    FifoWriter(const FifoWriter&) = delete;
    FifoWriter& operator=(const FifoWriter&) = delete;
    // Bytes written into the FIFO.
    int64_t written() const { return written_.load(); }

private:
    void feed() {
        // A reader that goes away makes the write fail with EPIPE, its
        // signal held for this thread and taken before it ends.
        sigset_t pipe;
        sigemptyset(&pipe);
        sigaddset(&pipe, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
        int fd = -1;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (fd < 0 && std::chrono::steady_clock::now() < deadline) {
            fd = ::open(path_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);  // ENXIO until a reader opens it
            if (fd < 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        if (fd < 0) return;
        ::fcntl(fd, F_SETFL, 0);
        bool open = true;
        do {
            for (size_t at = 0; open && at < text_.size();) {
                const ssize_t n = ::write(fd, text_.data() + at, text_.size() - at);
                if (n < 0 && errno == EINTR) continue;
                if (n <= 0) {
                    open = false;
                    break;
                }
                at += static_cast<size_t>(n);
                written_ += n;
            }
        } while (open && endless_ && written_.load() < kEndlessCap);
        ::close(fd);
        const timespec none{0, 0};
        sigtimedwait(&pipe, nullptr, &none);
    }

    static constexpr int64_t kEndlessCap = int64_t{64} << 20;
    std::string path_;
    std::string text_;
    bool endless_;
    std::atomic<int64_t> written_{0};
    std::thread thread_;
};

// The host: answers -1 to the given call of a percentage (counted from 1),
// 0 to all others.
struct CountingHost {
    int16_t percent = 98;
    int cancelAtCall = 0;  // 0: never cancel
    int calls = 0;
    std::vector<int16_t> seen;
};

int16_t countingHost(void* user, int16_t percent) {
    auto* h = static_cast<CountingHost*>(user);
    h->seen.push_back(percent);
    if (percent == h->percent && ++h->calls == h->cancelAtCall) return -1;
    return 0;
}

int16_t run(const std::string& in, const std::string& out, CountingHost* host) {
    RunSettings settings;
    settings.progress = countingHost;
    settings.progressUser = host;
    return runEntry(in.c_str(), out.c_str(), "1.0", "", settings, nullptr);
}

std::string sampleText() {
    StreamWriter s;
    for (int i = 0; i < 400; ++i) s.text("A few words on a line of text ").cmd(i % 9 == 0 ? "HNL" : "HSP");
    return s.str();
}

// A FIFO gives the document its bytes give as a file, and stays.
TEST(SpecialFiles, AFifoIsReadToItsEndAndKept) {
    const std::string text = sampleText();
    TempDir dir;
    const RunResult asFile = runText(dir, text);
    ASSERT_EQ(asFile.status, 0);

    const std::string fifo = dir.file("in.fifo");
    const std::string out = dir.file("fifo.doc");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    CountingHost host;
    int16_t status = -1;
    {
        FifoWriter writer(fifo, text, false);
        status = run(fifo, out, &host);
    }
    EXPECT_EQ(status, 0);
    EXPECT_EQ(readFile(out), asFile.document);
    EXPECT_TRUE(isFifo(fifo));
    EXPECT_EQ(host.seen.back(), 100);
}

// A FIFO that never ends: the host hears 98 again for every MiB read and
// cancels at its third call. The run ends with 13 and no document; the FIFO
// stays.
TEST(SpecialFiles, AnEndlessFifoCanBeCancelled) {
    TempDir dir;
    const std::string fifo = dir.file("in.fifo");
    const std::string out = dir.file("out.doc");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    CountingHost host;
    host.cancelAtCall = 3;
    int16_t status = -1;
    int64_t written = 0;
    {
        // The writer ends when the run closes the FIFO.
        FifoWriter writer(fifo, sampleText(), true);
        status = run(fifo, out, &host);
        written = writer.written();
    }
    EXPECT_EQ(status, 13);
    EXPECT_EQ(host.calls, 3);
    // The step to 98 %, then a call after each of two MiB.
    EXPECT_GE(written, 2 << 20);
    EXPECT_FALSE(exists(out));
    EXPECT_TRUE(isFifo(fifo));
}

// A device of endless zero bytes (each a dropped control byte, so the run
// also has warnings), named through a link: cancelled after a few calls, the
// run ends with 13, deletes its cut-off document and leaves the link.
TEST(SpecialFiles, AnEndlessDeviceCanBeCancelledAndStays) {
    TempDir dir;
    const std::string zero = dir.file("zero");
    const std::string out = dir.file("out.doc");
    ASSERT_EQ(::symlink("/dev/zero", zero.c_str()), 0);
    CountingHost host;
    host.cancelAtCall = 4;
    EXPECT_EQ(run(zero, out, &host), 13);
    // The step to 98 %, then a call after each of three MiB; the cancelled
    // run reads no further.
    EXPECT_EQ(host.calls, 4);
    EXPECT_FALSE(exists(out));
    EXPECT_TRUE(isLink(zero));
    EXPECT_EQ(host.seen.back(), 100);
}

// An empty device as the input converts to an empty document and stays; a
// device as the document of a cancelled run is not deleted either.
TEST(SpecialFiles, DevicesAreNeverDeleted) {
    TempDir dir;
    const std::string null = dir.file("null");
    ASSERT_EQ(::symlink("/dev/null", null.c_str()), 0);
    CountingHost host;
    const std::string out = dir.file("out.doc");
    EXPECT_EQ(run(null, out, &host), 0);
    EXPECT_TRUE(isLink(null));
    EXPECT_TRUE(exists(out));

    const std::string in = dir.file("in.tmp");
    writeFile(in, "text");
    CountingHost cancelling;
    cancelling.percent = 0;
    cancelling.cancelAtCall = 1;
    EXPECT_EQ(run(in, null, &cancelling), 13);
    EXPECT_TRUE(isLink(null));
}

}  // namespace
}  // namespace mrxt::test
