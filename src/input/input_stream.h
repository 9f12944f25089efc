// The input stream: the intermediate file read in blocks, with a push-back
// stack that overflows into a spill queue. Both streams are opened and closed
// together (openStreams and closeStreams in output/output_stream.h).
#pragma once

#include <cstdint>

#include "core/run_context.h"
#include "core/status.h"
#include "input/spill_queue.h"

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

// The run context as far as the input floor sees it: the core and the
// input's own records.
struct InputRun : RunCore {
    InputStream input;
    SpillTable spill;
};

// `count` blocks of the same size, for the read buffer and the output
// halves, stepping the size down by a quarter of the request while memory is
// short. The size obtained, or 0 with nothing allocated.
int16_t allocateStreamBlocks(RunCore& rc, int16_t size, int count, uint8_t** blocks);
// The first step of opening the streams: the input stream emptied and given
// its files; false when there is neither file or no size, and nothing to open.
bool prepareInputStream(InputRun& rc, FileHandle inputFile, FileHandle outputFile, int16_t size);
// The second: the read buffer (nullptr without an input file) of `obtained`
// bytes taken over, the push-back allocated and the first block read. 0; -1
// when the push-back cannot be allocated, 2 when the first read fails, with
// the read buffer released either way.
int16_t openInputStream(InputRun& rc, uint8_t* readBuffer, int16_t obtained);
// Releases the read buffer and the push-back stack.
void releaseInputStream(InputRun& rc);
// The next byte 0 to 255, or -1 at the end of the input and after a failed read.
int16_t getInputByte(InputRun& rc);
// Up to n bytes into buffer: the count delivered, 0 at the end, -1 on failure.
int16_t readInput(InputRun& rc, FileHandle inputFile, uint8_t* buffer, int16_t n);
// Pushes one byte back (low 8 bits); returns 0.
int16_t ungetInputByte(InputRun& rc, int16_t byte);
// Pushes bytes[0, n) back so that they are read again in their order.
void ungetInputBytes(InputRun& rc, const uint8_t* bytes, int16_t n);

// Scans over the read buffer for the readers that count every byte as
// getInputByte does. The length of the run they may look at in place: 0 while
// the push-back holds bytes or only the buffer's last byte is left (its taking
// brings the refill), and never past the byte that takes the next progress
// step, so one report for the run steps on the same byte as single ones would.
int32_t countedRunLength(InputRun& rc);
// countedRunLength(rc) >= n, for n above 1, without the length itself.
bool countedRunHolds(const InputRun& rc, int32_t n);
// The run's first byte.
const uint8_t* countedRunStart(InputRun& rc);
// Takes n bytes of the run, 0 < n <= countedRunLength, counted as n bytes
// (with no call short of a progress step).
[[gnu::always_inline]] inline void takeCountedRun(InputRun& rc, int32_t n) {
    rc.input.readPosition += n;
    // n lies within the read buffer, so it fits the count.
    countProgress(rc, static_cast<int16_t>(n));
}

}  // namespace mrxt
