// The command's system calls, and in the test binary the seam that fails them.
#include "system_calls.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#ifdef MRXT_CLI_FAULT_SEAM
#include <dirent.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#endif

namespace mrxt::cli::sys {

namespace {

#ifdef MRXT_CLI_FAULT_SEAM

// What a call is told to do.
enum class Fault { none, fail, shorten };

// Every plain field is set by arm() inside the call_once and only read afterwards, so threads need
// no lock for them; the two atomics are what change from call to call.
struct Seam {
    std::once_flag armed;
    unsigned long failAt = 0;  // 0: nothing fails
    bool persistent = false;
    int error = EIO;
    bool shortens = false;
    bool fills = false;  // SHORT at the K-th call, ENOSPC after it: a disk that fills
    const char* report = nullptr;
    std::atomic<unsigned long> calls{0};
    // Points at the name passed to next(), not at a copy, so those names must outlive the run;
    // string literals do.
    std::atomic<const char*> firstFailed{nullptr};
};

Seam& seam() {
    static Seam s;
    return s;
}

// Written with the plain calls when the command exits: every descriptor of
// the command is closed by then, except the standard ones.
void writeReport() {
    Seam& s = seam();
    std::string text = "calls " + std::to_string(s.calls.load()) + "\n";
    const char* failed = s.firstFailed.load();
    text += std::string("failed ") + (failed != nullptr ? failed : "-") + "\n";
    if (DIR* d = ::opendir("/proc/self/fd")) {
        int own = ::dirfd(d);
        while (dirent* e = ::readdir(d)) {
            if (e->d_name[0] == '.') continue;
            int fd = std::atoi(e->d_name);
            // The listing itself holds a descriptor open, which would otherwise show up as one the
            // command left behind.
            if (fd <= 2 || fd == own) continue;
            char target[512] = {};
            std::string link = std::string("/proc/self/fd/") + e->d_name;
            // readlink adds no terminating zero, so the length n bounds the text; a target longer
            // than 511 bytes is cut.
            ssize_t n = ::readlink(link.c_str(), target, sizeof target - 1);
            text += "open " + std::to_string(fd) + " " + (n > 0 ? std::string(target, static_cast<size_t>(n)) : "?") +
                    "\n";
        }
        ::closedir(d);
    }
    // Opened after the listing, so the report's own descriptor is not in it.
    int fd = ::open(s.report, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return;
    ssize_t written = ::write(fd, text.data(), text.size());
    (void)written;
    ::close(fd);
}

void arm(Seam& s) {
    if (const char* at = std::getenv("MRXT_CLI_FAULT"); at != nullptr && *at != '\0') {
        char* end = nullptr;
        s.failAt = std::strtoul(at, &end, 10);
        // strtoul stops at the first character that is no digit: "5+" gives failAt 5 and leaves
        // end at the "+". Text without a number gives 0, and nothing fails.
        s.persistent = end != nullptr && *end == '+';
    }
    if (const char* e = std::getenv("MRXT_CLI_FAULT_ERRNO"); e != nullptr) {
        std::string name = e;
        // A name that matches none of these leaves the error at EIO.
        if (name == "ENOSPC") s.error = ENOSPC;
        if (name == "EINTR") s.error = EINTR;
        if (name == "EFBIG") s.error = EFBIG;
        if (name == "SHORT") s.shortens = true;
        if (name == "FULL") {
            s.fills = true;
            s.persistent = true;
            s.error = ENOSPC;
        }
    }
    s.report = std::getenv("MRXT_CLI_FAULT_REPORT");
    // Registered on the first call through the seam, so a run that makes none writes no report;
    // nor does one that ends by _exit or a signal, which skip atexit handlers.
    if (s.report != nullptr && *s.report != '\0') std::atexit(writeReport);
}

// Counts the call `what` and says whether it fails (errno set) or, for a
// read or write that `mayShorten`, moves fewer bytes.
Fault next(const char* what, bool mayShorten = false) {
    Seam& s = seam();
    // Must come before the count is compared: other threads wait here until failAt and the rest
    // are set.
    std::call_once(s.armed, arm, std::ref(s));
    unsigned long n = s.calls.fetch_add(1) + 1;
    // With K = 3, calls 1 and 2 pass, 3 fails and 4 passes again; with "3+", 4 and all later ones
    // fail too.
    if (s.failAt == 0 || n < s.failAt || (n > s.failAt && !s.persistent)) return Fault::none;
    const char* none = nullptr;
    // Succeeds only while the pointer is still null, so later failures leave the first name in
    // place. A shortened call is recorded as well.
    s.firstFailed.compare_exchange_strong(none, what);
    // With FULL and K = 3, a write of 100 bytes as call 3 moves 50, and call 4 fails with ENOSPC.
    if ((s.shortens || (s.fills && n == s.failAt)) && mayShorten) return Fault::shorten;
    errno = s.shortens ? EIO : s.error;
    return Fault::fail;
}

// A count of 1 stays 1, since a read of 0 bytes would look like the end of the file.
size_t shortened(size_t count) { return count > 1 ? count / 2 : count; }

// The seam of a read or write of count bytes: true when the call fails
// (errno set); a call that is shortened moves fewer bytes.
bool transferFails(const char* what, size_t& count) {
    switch (next(what, true)) {
        case Fault::none:
            return false;
        case Fault::fail:
            return true;
        case Fault::shorten:
            count = shortened(count);
            return false;
    }
    return false;
}

// Returns from the function that uses it, before the real call is made, with errno already set by
// next().
#define MRXT_SEAM(what, failed) \
    do {                          \
        if (next(what) != Fault::none) return failed; \
    } while (0)

#else

#define MRXT_SEAM(what, failed) \
    do {                          \
    } while (0)

#endif

}  // namespace

int open(const char* path, int flags, mode_t mode) {
    MRXT_SEAM("open", -1);
    return ::open(path, flags, mode);
}

int openat(int dir, const char* path, int flags, mode_t mode) {
    MRXT_SEAM("open", -1);
    return ::openat(dir, path, flags, mode);
}

ssize_t read(int fd, void* buffer, size_t count) {
#ifdef MRXT_CLI_FAULT_SEAM
    // count is passed by reference, so a shortened value is what the real call below gets.
    if (transferFails("read", count)) return -1;
#endif
    return ::read(fd, buffer, count);
}

ssize_t write(int fd, const void* buffer, size_t count) {
#ifdef MRXT_CLI_FAULT_SEAM
    if (transferFails("write", count)) return -1;
#endif
    return ::write(fd, buffer, count);
}

int fsync(int fd) {
    MRXT_SEAM("fsync", -1);
    return ::fsync(fd);
}

int ftruncate(int fd, off_t length) {
    MRXT_SEAM("ftruncate", -1);
    return ::ftruncate(fd, length);
}

int mkdir(const char* path, mode_t mode) {
    MRXT_SEAM("mkdir", -1);
    return ::mkdir(path, mode);
}

int mkdirat(int dir, const char* path, mode_t mode) {
    // The variants that take a directory share the plain call's name, so the report does not tell
    // them apart.
    MRXT_SEAM("mkdir", -1);
    return ::mkdirat(dir, path, mode);
}

int link(const char* from, const char* to) {
    MRXT_SEAM("link", -1);
    return ::link(from, to);
}

int linkat(int fromDir, const char* from, int toDir, const char* to, int flags) {
    MRXT_SEAM("link", -1);
    return ::linkat(fromDir, from, toDir, to, flags);
}

int rename(const char* from, const char* to) {
    MRXT_SEAM("rename", -1);
    return ::rename(from, to);
}

// Where the headers lack RENAME_NOREPLACE this fails with ENOSYS, so a caller must be ready for
// that error; the seam counts the call either way.
int renameat2(int fromDir, const char* from, int toDir, const char* to, unsigned flags) {
    MRXT_SEAM("rename", -1);
#ifdef RENAME_NOREPLACE
    return ::renameat2(fromDir, from, toDir, to, flags);
#else
    (void)fromDir, (void)from, (void)toDir, (void)to, (void)flags;
    errno = ENOSYS;
    return -1;
#endif
}

int chmod(const char* path, mode_t mode) {
    MRXT_SEAM("chmod", -1);
    return ::chmod(path, mode);
}

int fchmodat(int dir, const char* path, mode_t mode) {
    MRXT_SEAM("chmod", -1);
    // With flags 0 a symbolic link is followed, and the mode of its target changes.
    return ::fchmodat(dir, path, mode, 0);
}

int unlink(const char* path) {
    MRXT_SEAM("unlink", -1);
    return ::unlink(path);
}

int unlinkat(int dir, const char* path, int flags) {
    MRXT_SEAM("unlink", -1);
    // With AT_REMOVEDIR in flags this removes a directory, yet it is still counted as "unlink".
    return ::unlinkat(dir, path, flags);
}

int rmdir(const char* path) {
    MRXT_SEAM("rmdir", -1);
    return ::rmdir(path);
}

}  // namespace mrxt::cli::sys
