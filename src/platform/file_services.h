// The host's file services as the filter needs them: open with POSIX flags,
// read, write, seek, close, delete, and a look-up of regular files. All calls
// of a run go through one FileServices record, which counts them and carries
// the fault seam used by the tests (fail the k-th call of a chosen kind).
#pragma once

#include <cstdint>
#include <vector>

namespace mrxt {

enum class FileOp : uint8_t {
    open,
    read,          // the read returns -1
    write,         // the write returns -1
    writeNothing,  // the write returns 0: nothing stored, as on a full disk
    seek,
    close,
    remove,
    count_
};

enum class SeekOrigin : uint8_t { start, current, end };

struct TimeOfDay {
    int minute = 0;      // 0 to 59
    int second = 0;      // 0 to 59
    int hundredths = 0;  // 0 to 99
};
using ClockFn = TimeOfDay (*)();

struct FileServices {
    // Calls made so far, per kind; write and writeNothing share the count of
    // write calls.
    uint32_t calls[static_cast<int>(FileOp::count_)] = {};
    uint32_t opened = 0;  // successful opens
    uint32_t closed = 0;  // closes of handles that were open
    std::vector<int> openDescriptors;  // opened here and not closed yet
    // Fault seam: the call of kind failOp whose number (1-based, counted per
    // kind) is failAt fails; with failPersistent every later one fails too.
    FileOp failOp = FileOp::count_;
    uint32_t failAt = 0;
    bool failPersistent = false;
    bool faultMet = false;
    ClockFn clock = nullptr;  // nullptr: the system clock
};

// flags are POSIX open flags; O_CLOEXEC is always added. mode is the
// permission set for a created file. Returns a descriptor or -1.
int platformOpen(FileServices& fs, const char* path, int flags, unsigned mode);
int32_t platformRead(FileServices& fs, int fd, void* buffer, int32_t count);
int32_t platformWrite(FileServices& fs, int fd, const void* buffer, int32_t count);
int64_t platformSeek(FileServices& fs, int fd, int64_t offset, SeekOrigin origin);
int platformClose(FileServices& fs, int fd);
// Cuts the file to length bytes. Counted, and failed by the seam, as a write:
// it changes what the file holds.
int platformTruncate(FileServices& fs, int fd, int64_t length);
int platformRemove(FileServices& fs, const char* path);
// Closes every descriptor opened through fs and not closed yet, so that a run
// that leaked leaves nothing open in the host; returns how many there were.
uint32_t platformCloseAll(FileServices& fs);
// Size of the regular file at path; -1 when none (directories are not found).
// Paths are literal: no pattern matching.
int64_t platformRegularFileSize(const char* path);
bool platformIsDirectory(int fd);
// True when both paths name one existing file (same device and inode).
bool platformSameFile(const char* a, const char* b);
TimeOfDay platformTimeOfDay(const FileServices& fs);

}  // namespace mrxt
