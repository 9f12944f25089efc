// The host's file services as the filter needs them: open with POSIX flags,
// read, write, seek, close, delete, and a look-up of regular files. All calls
// of a run go through one FileServices record, which counts them and carries
// the fault seam used by the tests (fail the k-th call of a chosen kind).
#pragma once

#include <cstdint>
#include <memory>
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
    // Below the services, on the system calls themselves. None of these is a
    // failure: the services make the call again or complete it, and the run
    // goes on as without them.
    interrupted,  // an open, read, write or cut is interrupted (EINTR) before it does anything
    shortRead,    // a read(2) gives half the bytes asked
    shortWrite,   // a write(2) stores half the bytes asked
    count_
};

enum class SeekOrigin : uint8_t { start, current, end };

struct TimeOfDay {
    int minute = 0;      // 0 to 59
    int second = 0;      // 0 to 59
    int hundredths = 0;  // 0 to 99
};
using ClockFn = TimeOfDay (*)();

// A block of memory between a descriptor and the system: bytes read ahead of
// the caller, or bytes written and not yet handed to the system. The caller's
// requests stay as they are (counted, and failed by the seam, one by one); the
// system sees fewer and larger reads and writes.
struct FileCache {
    int fd = -1;                     // the descriptor served; -1 when none
    std::unique_ptr<uint8_t[]> data;
    int32_t capacity = 0;
    int32_t start = 0;  // read-ahead: the next byte for the caller
    int32_t end = 0;    // read-ahead: end of the bytes read; write-behind: bytes held
    // Write-behind only: handing the held bytes to the system failed. Every
    // later call on the descriptor fails, so written bytes that never reached
    // the file cannot pass for stored ones.
    bool failed = false;
    bool diskFull = false;  // the failure stored less than asked
    // Read-ahead only: the system reported the end of the file. Later reads
    // give 0 without asking it again until the position is set or the file
    // written; a run's input does not grow while it is read.
    bool atEnd = false;
};

constexpr int32_t kFileCacheSize = 64 * 1024;

struct FileServices {
    // Calls made so far, per kind; write and writeNothing share the count of
    // write calls. The kinds of system call faults count the system calls
    // they could meet.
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
    // Where the caller stood in its file when the seam first failed a read
    // or a write (-1: no such fault), so that a test can cut an input there.
    int64_t faultPosition = -1;
    ClockFn clock = nullptr;  // nullptr: the system clock
    // Test seam: called with the path right before an open reaches the
    // system, after every look-up of the caller, so that a test can create
    // that file at the last moment, as a rival process might.
    void (*beforeOpen)(void* user, const char* path) = nullptr;
    void* beforeOpenUser = nullptr;
    FileCache readAhead;
    FileCache writeBehind;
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
// Reads of fd are served from a block read ahead of them. fd must only be
// read sequentially for this to pay; seeks and writes stay correct. False
// when no memory is to be had: the reads then go straight to the system.
bool platformReadAhead(FileServices& fs, int fd);
// Writes of fd are held in a block and handed to the system when it is full,
// or before fd is read, sought, cut or closed. False as above.
bool platformWriteBehind(FileServices& fs, int fd);
// Hands the bytes held for fd to the system and writes straight from then on,
// also after a failure, which is reported here once: 0 on success, -1 on
// failure, -2 when the disk took less than asked. One descriptor at a time is
// written behind: platformWriteBehind refuses another until this is called.
int platformWriteThrough(FileServices& fs, int fd);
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
