// POSIX file services with call counting and the fault seam.
#include "platform/file_services.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <ctime>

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

// Forgets a descriptor of fs; false when fs did not open it.
bool forgetDescriptor(FileServices& fs, int fd) {
    auto it = std::find(fs.openDescriptors.begin(), fs.openDescriptors.end(), fd);
    if (it == fs.openDescriptors.end()) return false;
    fs.openDescriptors.erase(it);
    return true;
}

}  // namespace

int platformOpen(FileServices& fs, const char* path, int flags, unsigned mode) {
    if (injectFault(fs, FileOp::open)) return -1;
    int fd;
    do {
        fd = ::open(path, flags | O_CLOEXEC, static_cast<mode_t>(mode));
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

int32_t platformRead(FileServices& fs, int fd, void* buffer, int32_t count) {
    if (injectFault(fs, FileOp::read)) return -1;
    if (count <= 0) return 0;
    ssize_t n;
    do {
        n = ::read(fd, buffer, static_cast<size_t>(count));
    } while (n < 0 && errno == EINTR);
    return static_cast<int32_t>(n);
}

int32_t platformWrite(FileServices& fs, int fd, const void* buffer, int32_t count) {
    if (injectFault(fs, FileOp::write)) return fs.failOp == FileOp::writeNothing ? 0 : -1;
    if (count <= 0) return 0;
    // A short write is completed here, so callers see a count below the one
    // asked for only when the disk is full.
    const char* p = static_cast<const char*>(buffer);
    int32_t done = 0;
    while (done < count) {
        ssize_t n = ::write(fd, p + done, static_cast<size_t>(count - done));
        if (n < 0) {
            if (errno == EINTR) continue;
            return done > 0 ? done : -1;
        }
        if (n == 0) break;
        done += static_cast<int32_t>(n);
    }
    return done;
}

int64_t platformSeek(FileServices& fs, int fd, int64_t offset, SeekOrigin origin) {
    if (injectFault(fs, FileOp::seek)) return -1;
    int whence = origin == SeekOrigin::start ? SEEK_SET : origin == SeekOrigin::current ? SEEK_CUR : SEEK_END;
    off_t r = ::lseek(fd, static_cast<off_t>(offset), whence);
    return static_cast<int64_t>(r);
}

int platformClose(FileServices& fs, int fd) {
    if (fd < 0) return -1;
    // An injected close failure still releases the descriptor, as a failed
    // close(2) does on Linux: only the result reports the failure.
    bool fail = injectFault(fs, FileOp::close);
    int r = ::close(fd);
    if (forgetDescriptor(fs, fd)) ++fs.closed;
    return fail ? -1 : r;
}

int platformTruncate(FileServices& fs, int fd, int64_t length) {
    if (injectFault(fs, FileOp::write)) return -1;
    int r;
    do {
        r = ::ftruncate(fd, static_cast<off_t>(length));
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
    return count;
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
