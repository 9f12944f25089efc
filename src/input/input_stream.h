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
int16_t readInput(InputRun& rc, uint8_t* buffer, int16_t n);
// Pushes one byte back (low 8 bits); returns 0.
int16_t ungetInputByte(InputRun& rc, int16_t byte);
// Pushes bytes[0, n) back so that they are read again in their order.
void ungetInputBytes(InputRun& rc, const uint8_t* bytes, int16_t n);

// The input in place. The shortcuts look at the bytes that come next where
// they lie and then take them, as the byte-by-byte readers would take them
// one at a time. Where that may be is decided here alone:
// - In the read buffer only while no pushed-back byte waits (those are
//   looked at apart, lookPushedBack), and nowhere when the run goes byte by
//   byte.
// - Never the read buffer's last byte: its taking brings the refill (and with
//   it the news of the end).
// - Bytes taken counted never go past the byte that takes the next progress
//   step, so one report for a run steps on the same byte as single ones would.
//
// A run starts at inputRunStart(rc); its length is one of the following.

// The bytes that may be taken uncounted (takeUncountedRun).
[[gnu::always_inline]] inline int32_t uncountedRunLength(const InputRun& rc) {
    const InputStream& in = rc.input;
    if (in.pushbackCount != 0 || rc.byteByByte) return 0;
    const int32_t buffered = in.dataEnd - in.readPosition - 1;
    return buffered > 0 ? buffered : 0;
}
// The bytes that may be taken counted (takeCountedRun): up to the byte that
// takes the next progress step, a single one always, as it is where a due
// step falls.
int32_t countedRunLength(InputRun& rc);
// countedRunLength(rc) >= n, for n above 1, without the length itself.
bool countedRunHolds(const InputRun& rc, int32_t n);
// The bytes that may be counted taking no progress step (takeQuietRun).
[[gnu::always_inline]] inline int32_t quietRunLength(const InputRun& rc) {
    const int32_t buffered = uncountedRunLength(rc);
    const int64_t untilStep = rc.progress.threshold - rc.progress.consumed - 1;
    return untilStep < buffered ? static_cast<int32_t>(untilStep > 0 ? untilStep : 0) : buffered;
}
// n bytes more may be counted taking no progress step.
[[gnu::always_inline]] inline bool countsWithoutStep(const InputRun& rc, int64_t n) {
    return rc.progress.consumed + n < rc.progress.threshold;
}
// The run's first byte.
[[gnu::always_inline]] inline const uint8_t* inputRunStart(const InputRun& rc) {
    return rc.input.readBuffer + rc.input.readPosition;
}
inline const uint8_t* countedRunStart(const InputRun& rc) { return inputRunStart(rc); }
// The next byte of the read buffer, its last one too, where no pushed-back
// byte waits and the run does not go byte by byte; -1 otherwise. For a look
// only: the byte is taken as a run's.
[[gnu::always_inline]] inline int16_t nextBufferedByte(const InputRun& rc) {
    const InputStream& in = rc.input;
    if (in.pushbackCount != 0 || rc.byteByByte || in.readPosition >= in.dataEnd) return -1;
    return in.readBuffer[in.readPosition];
}
// The uncounted run starts with `byte`.
[[gnu::always_inline]] inline bool uncountedRunStartsWith(const InputRun& rc, uint8_t byte) {
    const InputStream& in = rc.input;
    return in.pushbackCount == 0 && in.readPosition + 1 < in.dataEnd && in.readBuffer[in.readPosition] == byte &&
           !rc.byteByByte;
}
// Takes n bytes of the uncounted run, 0 < n <= uncountedRunLength.
[[gnu::always_inline]] inline void takeUncountedRun(InputRun& rc, int32_t n MRXT_TAKEN_AT) {
    rc.input.readPosition += n;
    MRXT_NOTE_TAKEN(rc, n);
}
// Takes n bytes of the counted run, 0 < n <= countedRunLength, counted as n
// bytes (with no call short of a progress step).
[[gnu::always_inline]] inline void takeCountedRun(InputRun& rc, int32_t n MRXT_TAKEN_AT) {
    rc.input.readPosition += n;
    MRXT_NOTE_TAKEN(rc, n);
    // n lies within the read buffer, so it fits the count.
    countProgress(rc, static_cast<int16_t>(n));
}
// Takes n bytes of the run, of which `counted` are counted and reach no
// progress step (countsWithoutStep): n <= uncountedRunLength.
[[gnu::always_inline]] inline void takeQuietRun(InputRun& rc, int32_t n, int32_t counted MRXT_TAKEN_AT) {
    rc.input.readPosition += n;
    MRXT_NOTE_TAKEN(rc, n);
    rc.progress.consumed += counted;
}
#ifdef MRXT_COUNT_SHORTCUTS
inline void takeQuietRun(InputRun& rc, int32_t n, const char* takenAt = __builtin_FILE()) {
    takeQuietRun(rc, n, n, takenAt);
}
#else
inline void takeQuietRun(InputRun& rc, int32_t n) { takeQuietRun(rc, n, n); }
#endif
// How many bytes may yet be counted taking no progress step, wherever they
// come from (0 or less: none).
[[gnu::always_inline]] inline int64_t quietCountLength(const InputRun& rc) {
    return rc.progress.threshold - rc.progress.consumed - 1;
}
// Counts n bytes looked at and left where they lie, which reach no progress
// step: a look that pushes its bytes back counts them, and whatever takes
// them next counts them again.
[[gnu::always_inline]] inline void countLookedAt(InputRun& rc, int32_t n) { rc.progress.consumed += n; }

// Pushed-back bytes wait to be read, in place or not.
[[gnu::always_inline]] inline bool pushedBackWaiting(const InputRun& rc) { return rc.input.pushbackCount != 0; }
// The pushed-back bytes that can be looked at in place: bytes[count - 1] is
// read first, bytes[0] last. Nothing (count 0) when none waits, when they
// overflowed into a spill queue, or when the run goes byte by byte.
struct PushedBack {
    const uint8_t* bytes;
    int32_t count;
};
[[gnu::always_inline]] inline PushedBack lookPushedBack(const InputRun& rc) {
    const InputStream& in = rc.input;
    if (rc.byteByByte || in.pushbackCount > in.pushbackCapacity) return {in.pushbackStack, 0};
    return {in.pushbackStack, in.pushbackCount};
}
// Takes the pushed-back byte read first, uncounted; lookPushedBack found one.
[[gnu::always_inline]] inline void takePushedBackByte(InputRun& rc MRXT_TAKEN_AT) {
    --rc.input.pushbackCount;
    MRXT_NOTE_TAKEN(rc, 1);
}
// Takes the n pushed-back bytes read first, 0 < n <= lookPushedBack's count,
// counted, reaching no progress step (n <= quietCountLength).
[[gnu::always_inline]] inline void takePushedBackRun(InputRun& rc, int32_t n MRXT_TAKEN_AT) {
    MRXT_NOTE_TAKEN(rc, n);
    rc.input.pushbackCount = static_cast<int16_t>(rc.input.pushbackCount - n);
    rc.progress.consumed += n;
}
// How many bytes ungetInputBytes could still put on the push-back stack
// without a spill queue, where a run in place is there to be taken (the
// stack is there with the read buffer).
[[gnu::always_inline]] inline int32_t pushbackRoom(const InputRun& rc) {
    return rc.input.pushbackCapacity - rc.input.pushbackCount;
}

// What comes next, looked at where it lies for a reader that takes it
// uncounted and may give it back: `stacked` pushed-back bytes (stack[stacked
// - 1] first), then `buffered` bytes of the read buffer from `run` on. None
// (`open` false) when the push-back overflowed or the run goes byte by byte.
struct PendingInput {
    bool open;
    const uint8_t* stack;
    int32_t stacked;
    const uint8_t* run;
    int32_t buffered;
};
PendingInput lookPendingInput(const InputRun& rc, int32_t most);
// Where the bytes taken by takePendingInput came from: `stacked` from the
// push-back, which still holds them where they lay, the rest from the read
// buffer at `buffered`.
struct TakenInput {
    int32_t stacked = 0;
    const uint8_t* buffered = nullptr;
};
// Takes n pending bytes, more than the push-back holds: all of the push-back
// and the rest from the read buffer, uncounted.
TakenInput takePendingInput(InputRun& rc, int32_t n MRXT_TAKEN_AT);
// Gives the n bytes takePendingInput took back, as ungetInputBytes would
// give them: `block` (kept free by the caller, n bytes) is used where they
// cannot go on the stack where they lie.
void giveBackTaken(InputRun& rc, uint8_t* block, int16_t n, const TakenInput& taken);

}  // namespace mrxt
