// The four open modes over POSIX open flags, and the plain file operations.
#include "fileio/file_access.h"

#include <fcntl.h>

#include "core/run_context.h"

namespace mrxt {

namespace {

constexpr unsigned kDocumentPermissions = 0666;  // narrowed by the umask
constexpr unsigned kPrivatePermissions = 0600;

FileHandle openChecked(RunCore& rc, const char* path, int flags, unsigned mode) {
    if (path == nullptr || path[0] == '\0') return kNoFile;
    int fd = platformOpen(rc.files, path, flags, mode);
    if (fd < 0) return kNoFile;
    if (platformIsDirectory(fd)) {
        platformClose(rc.files, fd);
        return kNoFile;
    }
    return fd;
}

}  // namespace

FileHandle openFile(RunCore& rc, const char* path, int16_t mode) {
    const int create = O_RDWR | O_CREAT | O_TRUNC;
    // Modes 3 and 4 create the file when the first open fails. That create
    // never empties a file: one that appeared meanwhile, or one whose first
    // open failed for another reason, is opened as the mode asks.
    switch (mode) {
        case kOpenCreate:
            return openChecked(rc, path, create, kDocumentPermissions);
        case kOpenUpdate: {
            FileHandle h = openChecked(rc, path, O_RDWR, 0);
            return h != kNoFile ? h : openChecked(rc, path, O_RDWR | O_CREAT, kDocumentPermissions);
        }
        case kOpenAppend: {
            FileHandle h = openChecked(rc, path, O_RDWR | O_APPEND, 0);
            return h != kNoFile ? h : openChecked(rc, path, O_RDWR | O_APPEND | O_CREAT, kDocumentPermissions);
        }
        default:
            return openChecked(rc, path, O_RDONLY, 0);
    }
}

FileHandle openFileExclusive(RunCore& rc, const char* path) {
    return openChecked(rc, path, O_RDWR | O_CREAT | O_EXCL, kPrivatePermissions);
}

int64_t fileSize(RunCore&, const char* path) {
    if (path == nullptr || path[0] == '\0') return 0;
    int64_t size = platformRegularFileSize(path);
    return size < 0 ? 0 : size;
}

int16_t fileExists(RunCore&, const char* path) {
    if (path == nullptr || path[0] == '\0') return -1;
    return platformRegularFileSize(path) < 0 ? -1 : 0;
}

int16_t deleteFile(RunCore& rc, const char* path) {
    if (path == nullptr || path[0] == '\0') return -1;
    // Only a regular file is deleted: a device, a FIFO or a socket named as
    // a run's file is read or written but stays (a host run as root that
    // named /dev/null would otherwise remove the system's node).
    if (platformRegularFileSize(path) < 0) return -1;
    return platformRemove(rc.files, path) == 0 ? 0 : -1;
}

bool sameFile(const char* a, const char* b) {
    if (a == nullptr || b == nullptr || a[0] == '\0' || b[0] == '\0') return false;
    return platformSameFile(a, b);
}

int32_t fileRead(RunCore& rc, FileHandle file, void* buffer, int32_t count) {
    if (file == kNoFile) return -1;
    return platformRead(rc.files, file, buffer, count);
}

int32_t fileWrite(RunCore& rc, FileHandle file, const void* buffer, int32_t count) {
    if (file == kNoFile) return -1;
    return platformWrite(rc.files, file, buffer, count);
}

int64_t fileSeek(RunCore& rc, FileHandle file, int64_t offset, SeekOrigin origin) {
    if (file == kNoFile) return -1;
    return platformSeek(rc.files, file, offset, origin);
}

int16_t fileTruncate(RunCore& rc, FileHandle file, int64_t length) {
    if (file == kNoFile || length < 0) return -1;
    return platformTruncate(rc.files, file, length) == 0 ? 0 : -1;
}

int16_t fileClose(RunCore& rc, FileHandle file) {
    if (file == kNoFile) return -1;
    return platformClose(rc.files, file) == 0 ? 0 : -1;
}

void fileReadAhead(RunCore& rc, FileHandle file) {
    if (file != kNoFile) platformReadAhead(rc.files, file);
}

void fileWriteBehind(RunCore& rc, FileHandle file) {
    if (file != kNoFile) platformWriteBehind(rc.files, file);
}

int16_t fileWriteThrough(RunCore& rc, FileHandle file) {
    if (file == kNoFile) return 0;
    return static_cast<int16_t>(platformWriteThrough(rc.files, file));
}

}  // namespace mrxt
