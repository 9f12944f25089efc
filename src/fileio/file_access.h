// File access for every file a run touches: the document, the intermediate
// file, the exception list and the spill files. Four open modes, look-ups of
// regular files, deletion, and the plain read, write, seek and close.
#pragma once

#include <cstdint>

#include "core/status.h"
#include "platform/file_services.h"

namespace mrxt {

// Open modes.
constexpr int16_t kOpenReadOnly = 1;   // existing file, read only (also any unknown mode)
constexpr int16_t kOpenCreate = 2;     // create or empty; read and write
constexpr int16_t kOpenUpdate = 3;     // existing file read and write, else as mode 2
constexpr int16_t kOpenAppend = 4;     // existing file, writes appended, else as mode 2

// A handle, or kNoFile when the file cannot be opened. A directory is never
// opened. Files are binary and close-on-exec.
FileHandle openFile(RunCore& rc, const char* path, int16_t mode);
// Creates a new file that must not exist yet, readable and writable by the
// owner only (for spill files). kNoFile when the name is taken or on failure.
FileHandle openFileExclusive(RunCore& rc, const char* path);
// Size of the regular file named exactly by path; 0 when none is found.
int64_t fileSize(RunCore& rc, const char* path);
// 0 when a regular file of that name exists, -1 otherwise.
int16_t fileExists(RunCore& rc, const char* path);
// Deletes the regular file at path: 0 on success, -1 on failure and for a
// path that names anything else (a device, a FIFO, a socket), which stays.
int16_t deleteFile(RunCore& rc, const char* path);
// True when both paths name the same existing file.
bool sameFile(const char* a, const char* b);

// Bytes read; 0 at the end of the file; negative on failure.
int32_t fileRead(RunCore& rc, FileHandle file, void* buffer, int32_t count);
// Bytes written; 0 when nothing could be written (disk full); negative on failure.
int32_t fileWrite(RunCore& rc, FileHandle file, const void* buffer, int32_t count);
// The new position, or -1.
int64_t fileSeek(RunCore& rc, FileHandle file, int64_t offset, SeekOrigin origin);
// Cuts the file to length bytes: 0 or -1.
int16_t fileTruncate(RunCore& rc, FileHandle file, int64_t length);
// 0 or -1.
int16_t fileClose(RunCore& rc, FileHandle file);
// Reads of file are served from a block read ahead of them (for a file read
// front to back); writes of file are held in a block until it is full or the
// file is read, sought, cut or closed. Either may be refused for want of
// memory; the calls then go to the system one by one, with the same results.
void fileReadAhead(RunCore& rc, FileHandle file);
void fileWriteBehind(RunCore& rc, FileHandle file);
// Hands the bytes held for file to the system; later writes go straight
// through. 0, -1 on failure, -2 when the disk took less than it was given.
int16_t fileWriteThrough(RunCore& rc, FileHandle file);

}  // namespace mrxt
