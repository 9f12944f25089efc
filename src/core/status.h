// Status codes of a run and the latch that keeps the first hard failure.
#pragma once

#include <cstdint>

namespace mrxt {

struct RunCore;

using StatusCode = int16_t;
using FileHandle = int;        // a POSIX descriptor; -1 stands for no file
using TokenCode = uint16_t;    // packed from a command's three token characters

constexpr FileHandle kNoFile = -1;

constexpr StatusCode statusOk = 0;
constexpr StatusCode statusCannotCreateDocument = 1;
constexpr StatusCode statusReadError = 2;
constexpr StatusCode statusCannotOpenInput = 3;
constexpr StatusCode statusWriteError = 4;
constexpr StatusCode statusBadInput = 5;
constexpr StatusCode statusCannotOpenExceptionList = 6;
constexpr StatusCode statusExceptionListWriteError = 7;
constexpr StatusCode statusNoMemory = 8;
constexpr StatusCode statusDiskFull = 10;
constexpr StatusCode statusWarnings = 12;
constexpr StatusCode statusCancelled = 13;

// Soft codes (5, 12) only set warningFlag and return 0; every other code sets
// cancelFlag and is returned, so a caller can hand it on as its own result.
// The first hard code of a run stays in statusCode whatever comes after it.
StatusCode latchStatus(RunCore& rc, StatusCode code);

}  // namespace mrxt
