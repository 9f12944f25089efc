// The input stream: the intermediate file read in blocks, with a push-back
// stack that overflows into a spill queue. openStreams also sets up the output
// side (output/output_stream.h) and closeStreams releases both.
#pragma once

#include <cstdint>

#include "entry/progress.h"
#include "entry/status.h"

namespace mrxt {

struct InputStream {
    FileHandle inputFile = kNoFile;
    FileHandle outputFile = kNoFile;
    int16_t readSize = 0;
    uint8_t* readBuffer = nullptr;  // readSize + 16 bytes
    int32_t readPosition = 0;       // index into readBuffer
    int32_t dataEnd = 0;            // 0 while there is no buffer
    int16_t pushbackCapacity = 0;
    uint8_t* pushbackStack = nullptr;  // pushbackCapacity + 16 bytes
    int16_t pushbackCount = 0;
    int16_t spillQueue = -1;
    int16_t endCount = 0;  // never wraps: once the end is met it stays met
};

// 0; -1 when the blocks cannot be allocated; 2 when the first read fails.
int16_t openStreams(RunContext& rc, FileHandle inputFile, FileHandle outputFile, int16_t size);
// The next byte 0 to 255, or -1 at the end of the input and after a failed read.
int16_t getInputByte(RunContext& rc);
// Up to n bytes into buffer: the count delivered, 0 at the end, -1 on failure.
int16_t readInput(RunContext& rc, FileHandle inputFile, uint8_t* buffer, int16_t n);
// Pushes one byte back (low 8 bits); returns 0.
int16_t ungetInputByte(RunContext& rc, int16_t byte);
// Pushes bytes[0, n) back so that they are read again in their order.
void ungetInputBytes(RunContext& rc, const uint8_t* bytes, int16_t n);

// Scans over the read buffer for the readers that count every byte as
// getInputByte does. The length of the run they may look at in place: 0 while
// the push-back holds bytes or only the buffer's last byte is left (its taking
// brings the refill), and never past the byte that takes the next progress
// step, so one report for the run steps on the same byte as single ones would.
int32_t countedRunLength(RunContext& rc);
// countedRunLength(rc) >= n, for n above 1, without the length itself.
bool countedRunHolds(const RunContext& rc, int32_t n);
// The run's first byte.
const uint8_t* countedRunStart(RunContext& rc);
// Takes n bytes of the run, 0 < n <= countedRunLength, counted as n bytes
// (with no call short of a progress step). A template only so that it can
// stand in front of the run context's definition.
template <class Context>
[[gnu::always_inline]] inline void takeCountedRun(Context& rc, int32_t n) {
    rc.input.readPosition += n;
    // n lies within the read buffer, so it fits the count.
    countProgress(rc, static_cast<int16_t>(n));
}

}  // namespace mrxt
