// The command's own system calls that can fail, in one place, so that a test
// build can make any of them fail. Every call of the command that changes or
// reads a file goes through here; the filter's calls have a seam of their own.
//
// In the release binary these are the plain calls. The test binary of the
// command (built only with the tests, as mrxt-fault-test) is compiled with
// MRXT_CLI_FAULT_SEAM and reads, once, before the first call:
//   MRXT_CLI_FAULT=K      the K-th call (counted over all kinds, from 1) fails
//   MRXT_CLI_FAULT=K+     the K-th call and every later one fail
//   MRXT_CLI_FAULT_ERRNO  the error: EIO (default), ENOSPC, EINTR, EFBIG, or
//                         SHORT: a read or write moves half the bytes asked
//                         (a call of another kind fails with EIO), or FULL:
//                         the K-th call moves half the bytes (or fails) and
//                         every later one fails with ENOSPC, as on a disk
//                         that fills
//   MRXT_CLI_FAULT_REPORT a file that gets, when the command exits, the count
//                         of calls, the first call that failed and the file
//                         descriptors still open.
#pragma once

#include <sys/types.h>

namespace mrxt::cli::sys {

int open(const char* path, int flags, mode_t mode = 0);
int openat(int dir, const char* path, int flags, mode_t mode = 0);
ssize_t read(int fd, void* buffer, size_t count);
ssize_t write(int fd, const void* buffer, size_t count);
int fsync(int fd);
int ftruncate(int fd, off_t length);
int mkdir(const char* path, mode_t mode);
int mkdirat(int dir, const char* path, mode_t mode);
int link(const char* from, const char* to);
int linkat(int fromDir, const char* from, int toDir, const char* to, int flags);
int rename(const char* from, const char* to);
int renameat2(int fromDir, const char* from, int toDir, const char* to, unsigned flags);
int chmod(const char* path, mode_t mode);
int fchmodat(int dir, const char* path, mode_t mode);
int unlink(const char* path);
int unlinkat(int dir, const char* path, int flags);
int rmdir(const char* path);

}  // namespace mrxt::cli::sys
