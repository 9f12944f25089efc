// POSIX file services with call counting and the fault seam.
#include "platform/file_services.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <new>

namespace mrxt {

namespace {

// Counts the call and tells whether the fault seam makes it fail.
bool injectFault(FileServices& fs, FileOp op) {
    FileOp counted = op == FileOp::writeNothing ? FileOp::write : op;
    uint32_t n = ++fs.calls[static_cast<int>(counted)];
    if (fs.failAt == 0) return false;
    FileOp target = fs.failOp == FileOp::writeNothing ? FileOp::write : fs.failOp;
    if (target != counted) return false;
    if (n == fs.failAt || (fs.failPersistent && n > fs.failAt)) {
        fs.faultMet = true;
        return true;
    }
    return false;
}

// Counts a system call that can meet a fault of kind op, and tells whether
// the seam gives it that fault.
bool systemFault(FileServices& fs, FileOp op) {
    uint32_t n = ++fs.calls[static_cast<int>(op)];
    if (fs.failAt == 0 || fs.failOp != op) return false;
    if (n == fs.failAt || (fs.failPersistent && n > fs.failAt)) {
        fs.faultMet = true;
        return true;
    }
    return false;
}

// An interrupted call is made again. The seam interrupts a call once at most,
// so that a fault that persists still lets every call through in the end.
class Interruptions {
public:
    explicit Interruptions(FileServices& fs) : fs_(fs) {}
    // True when the seam interrupts this attempt: errno is then EINTR.
    bool now() {
        if (again_ || !systemFault(fs_, FileOp::interrupted)) {
            again_ = false;
            return false;
        }
        again_ = true;
        errno = EINTR;
        return true;
    }

private:
    FileServices& fs_;
    bool again_ = false;
};

// Forgets a descriptor of fs; false when fs did not open it.
bool forgetDescriptor(FileServices& fs, int fd) {
    auto it = std::find(fs.openDescriptors.begin(), fs.openDescriptors.end(), fd);
    if (it == fs.openDescriptors.end()) return false;
    fs.openDescriptors.erase(it);
    return true;
}

// Moves count bytes with transfer(at, ask), which reads or writes ask bytes
// at offset at of the caller's buffer. A short transfer is completed here and
// one that a signal cut short is made again, so the result is below count
// only at the end of the file, when the disk is full, or on error: the bytes
// moved, or -1 when there were none and the system reported one. shorten is
// the seam's fault that halves a request.
template <typename Transfer>
int32_t transferAll(FileServices& fs, FileOp shorten, int32_t count, Transfer transfer) {
    Interruptions interrupted(fs);
    int32_t done = 0;
    while (done < count) {
        size_t ask = static_cast<size_t>(count - done);
        ssize_t n = -1;
        if (!interrupted.now()) {
            if (ask > 1 && systemFault(fs, shorten)) ask /= 2;
            n = transfer(done, ask);
        }
        if (n < 0) {
            if (errno == EINTR) continue;
            return done > 0 ? done : -1;
        }
        if (n == 0) break;
        done += static_cast<int32_t>(n);
    }
    return done;
}

// Reads count bytes straight from the system; below count only at the end
// of the file or on error. (A half or a spill chunk read back must come
// whole; a read that a signal cut short is no end.)
int32_t readDirect(FileServices& fs, int fd, void* buffer, int32_t count) {
    char* p = static_cast<char*>(buffer);
    return transferAll(fs, FileOp::shortRead, count,
                       [fd, p](int32_t at, size_t ask) { return ::read(fd, p + at, ask); });
}

// Writes all count bytes straight to the system; below count only when the
// disk is full or on error.
int32_t writeDirect(FileServices& fs, int fd, const void* buffer, int32_t count) {
    const char* p = static_cast<const char*>(buffer);
    return transferAll(fs, FileOp::shortWrite, count,
                       [fd, p](int32_t at, size_t ask) { return ::write(fd, p + at, ask); });
}

// True when c holds bytes for fd; a detached block serves no descriptor,
// not even the -1 of a file that was never opened.
bool serves(const FileCache& c, int fd) { return fd >= 0 && c.fd == fd; }

bool attachCache(FileCache& c, int fd) {
    if (!c.data) {
        c.data.reset(new (std::nothrow) uint8_t[kFileCacheSize]);
        if (!c.data) return false;
        c.capacity = kFileCacheSize;
    }
    c.fd = fd;
    c.start = c.end = 0;
    c.failed = c.diskFull = c.atEnd = false;
    return true;
}

void detachCache(FileCache& c) {
    c.fd = -1;
    c.start = c.end = 0;
    c.failed = c.diskFull = c.atEnd = false;
}

// Hands the bytes held by a write-behind block to the system. After a
// failure the block stays failed: the caller was told those bytes were taken.
bool flushHeld(FileServices& fs, FileCache& c) {
    if (c.failed) return false;
    if (c.end == 0) return true;
    int32_t n = writeDirect(fs, c.fd, c.data.get(), c.end);
    if (n == c.end) {
        c.end = 0;
        return true;
    }
    c.failed = true;
    c.diskFull = n >= 0 || errno == ENOSPC || errno == EDQUOT;
    return false;
}

// What a write on a failed write-behind block returns: 0 (nothing stored)
// when the disk was full, else -1.
int32_t failedWriteResult(const FileCache& c) { return c.diskFull ? 0 : -1; }

// Forgets the bytes read ahead and puts the system's position back where the
// caller stands, before the descriptor is written, cut or released.
bool dropReadAhead(FileCache& c) {
    int32_t unread = c.end - c.start;
    c.start = c.end = 0;
    c.atEnd = false;
    return unread == 0 || ::lseek(c.fd, -static_cast<off_t>(unread), SEEK_CUR) >= 0;
}

// A read served from the block, refilled in whole blocks; requests as large
// as the block go straight to the system once it is empty.
int32_t readAhead(FileServices& fs, FileCache& c, void* buffer, int32_t count) {
    uint8_t* out = static_cast<uint8_t*>(buffer);
    int32_t done = 0;
    while (done < count) {
        if (c.start == c.end) {
            if (c.atEnd) return done;
            int32_t n = count - done >= c.capacity ? readDirect(fs, c.fd, out + done, count - done)
                                                   : readDirect(fs, c.fd, c.data.get(), c.capacity);
            c.atEnd = n == 0;
            if (n <= 0) return done > 0 ? done : n;
            if (count - done >= c.capacity) {
                done += n;
                continue;
            }
            c.start = 0;
            c.end = n;
        }
        int32_t take = std::min(c.end - c.start, count - done);
        std::memcpy(out + done, c.data.get() + c.start, static_cast<size_t>(take));
        c.start += take;
        done += take;
    }
    return done;
}

}  // namespace

int platformOpen(FileServices& fs, const char* path, int flags, unsigned mode) {
    if (injectFault(fs, FileOp::open)) return -1;
    if (fs.beforeOpen != nullptr) fs.beforeOpen(fs.beforeOpenUser, path);
    Interruptions interrupted(fs);
    int fd;
    do {
        fd = interrupted.now() ? -1 : ::open(path, flags | O_CLOEXEC, static_cast<mode_t>(mode));
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return fd;
    // A descriptor that cannot be tracked could not be released at the end of
    // the run: such an open counts as failed.
    try {
        fs.openDescriptors.push_back(fd);
    } catch (...) {
        ::close(fd);
        return -1;
    }
    ++fs.opened;
    return fd;
}

// The caller's place in fd: the system's, less the bytes read ahead of it,
// plus the bytes written behind.
int64_t callerPosition(const FileServices& fs, int fd) {
    off_t at = ::lseek(fd, 0, SEEK_CUR);
    if (at < 0) return -1;
    if (serves(fs.readAhead, fd)) at -= fs.readAhead.end - fs.readAhead.start;
    if (serves(fs.writeBehind, fd)) at += fs.writeBehind.end;
    return static_cast<int64_t>(at);
}

void noteFaultPosition(FileServices& fs, int fd) {
    if (fs.faultPosition < 0) fs.faultPosition = callerPosition(fs, fd);
}

int32_t platformRead(FileServices& fs, int fd, void* buffer, int32_t count) {
    if (injectFault(fs, FileOp::read)) {
        noteFaultPosition(fs, fd);
        return -1;
    }
    if (count <= 0) return 0;
    if (serves(fs.writeBehind, fd) && !flushHeld(fs, fs.writeBehind)) return -1;
    if (serves(fs.readAhead, fd)) return readAhead(fs, fs.readAhead, buffer, count);
    return readDirect(fs, fd, buffer, count);
}

int32_t platformWrite(FileServices& fs, int fd, const void* buffer, int32_t count) {
    if (injectFault(fs, FileOp::write)) {
        noteFaultPosition(fs, fd);
        return fs.failOp == FileOp::writeNothing ? 0 : -1;
    }
    if (count <= 0) return 0;
    if (serves(fs.readAhead, fd) && !dropReadAhead(fs.readAhead)) return -1;
    FileCache& c = fs.writeBehind;
    if (!serves(c, fd)) return writeDirect(fs, fd, buffer, count);
    if (count > c.capacity - c.end && !flushHeld(fs, c)) return failedWriteResult(c);
    if (c.failed) return failedWriteResult(c);
    if (count >= c.capacity) return writeDirect(fs, fd, buffer, count);
    std::memcpy(c.data.get() + c.end, buffer, static_cast<size_t>(count));
    c.end += count;
    return count;
}

int64_t platformSeek(FileServices& fs, int fd, int64_t offset, SeekOrigin origin) {
    if (injectFault(fs, FileOp::seek)) return -1;
    if (serves(fs.writeBehind, fd) && !flushHeld(fs, fs.writeBehind)) return -1;
    // A seek that fails leaves the position where it was, so the system must
    // stand where the caller does before it is asked.
    if (serves(fs.readAhead, fd) && !dropReadAhead(fs.readAhead)) return -1;
    int whence = origin == SeekOrigin::start ? SEEK_SET : origin == SeekOrigin::current ? SEEK_CUR : SEEK_END;
    off_t r = ::lseek(fd, static_cast<off_t>(offset), whence);
    return static_cast<int64_t>(r);
}

int platformClose(FileServices& fs, int fd) {
    if (fd < 0) return -1;
    // An injected close failure still releases the descriptor, as a failed
    // close(2) does on Linux: only the result reports the failure.
    bool fail = injectFault(fs, FileOp::close);
    if (serves(fs.writeBehind, fd)) {
        if (!flushHeld(fs, fs.writeBehind)) fail = true;
        detachCache(fs.writeBehind);
    }
    if (serves(fs.readAhead, fd)) detachCache(fs.readAhead);
    int r = ::close(fd);
    if (forgetDescriptor(fs, fd)) ++fs.closed;
    return fail ? -1 : r;
}

int platformTruncate(FileServices& fs, int fd, int64_t length) {
    if (injectFault(fs, FileOp::write)) return -1;
    if (serves(fs.writeBehind, fd) && !flushHeld(fs, fs.writeBehind)) return -1;
    if (serves(fs.readAhead, fd) && !dropReadAhead(fs.readAhead)) return -1;
    Interruptions interrupted(fs);
    int r;
    do {
        r = interrupted.now() ? -1 : ::ftruncate(fd, static_cast<off_t>(length));
    } while (r < 0 && errno == EINTR);
    return r;
}

uint32_t platformCloseAll(FileServices& fs) {
    uint32_t count = 0;
    for (int fd : fs.openDescriptors) {
        ::close(fd);
        ++fs.closed;
        ++count;
    }
    fs.openDescriptors.clear();
    detachCache(fs.readAhead);
    detachCache(fs.writeBehind);
    return count;
}

bool platformReadAhead(FileServices& fs, int fd) {
    FileCache& c = fs.readAhead;
    if (fd < 0) return false;
    if (c.fd == fd) return true;
    if (c.fd >= 0) dropReadAhead(c);
    return attachCache(c, fd);
}

bool platformWriteBehind(FileServices& fs, int fd) {
    FileCache& c = fs.writeBehind;
    if (fd < 0) return false;
    if (c.fd == fd) return true;
    // One descriptor at a time: the bytes held for another one must reach
    // their file, or fail, where its owner looks.
    if (c.fd >= 0) return false;
    return attachCache(c, fd);
}

int platformWriteThrough(FileServices& fs, int fd) {
    FileCache& c = fs.writeBehind;
    if (!serves(c, fd)) return 0;
    int result = flushHeld(fs, c) ? 0 : c.diskFull ? -2 : -1;
    detachCache(c);
    return result;
}

int platformRemove(FileServices& fs, const char* path) {
    if (injectFault(fs, FileOp::remove)) return -1;
    return ::unlink(path);
}

int64_t platformRegularFileSize(const char* path) {
    struct stat st;
    if (::stat(path, &st) != 0) return -1;
    if (!S_ISREG(st.st_mode)) return -1;
    return static_cast<int64_t>(st.st_size);
}

bool platformIsDirectory(int fd) {
    struct stat st;
    return ::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode);
}

bool platformSameFile(const char* a, const char* b) {
    struct stat sa, sb;
    if (::stat(a, &sa) != 0 || ::stat(b, &sb) != 0) return false;
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

TimeOfDay platformTimeOfDay(const FileServices& fs) {
    if (fs.clock != nullptr) return fs.clock();
    struct timeval tv;
    ::gettimeofday(&tv, nullptr);
    struct tm local;
    time_t secs = tv.tv_sec;
    ::localtime_r(&secs, &local);
    TimeOfDay t;
    t.minute = local.tm_min;
    t.second = local.tm_sec > 59 ? 59 : local.tm_sec;
    t.hundredths = static_cast<int>(tv.tv_usec / 10000);
    return t;
}

}  // namespace mrxt
