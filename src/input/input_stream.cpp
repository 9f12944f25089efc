// The input stream: block reads whose read-ahead learns of the end with the
// last byte, push-back that overflows into a spill queue, both streams' blocks.
#include "input/input_stream.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <limits>

#include "core/progress.h"
#include "fileio/file_access.h"
#include "input/input_stream.h"
#include "input/reversed_bytes.h"

namespace mrxt {

namespace {

constexpr int16_t kPushbackLimit = 1024;
constexpr int16_t kSpillRequest = 2048;
constexpr uint32_t kBlockSpare = 16;     // every stream block is this much larger than its data
constexpr int16_t kEndWarningCount = 50;  // beyond this, reading on after the end is a warning

// What taking a byte from the file gave.
enum class Take : uint8_t {
    byte,      // an ordinary byte
    lastByte,  // the input's last byte: the read ahead found the end with it
    end,       // the end, met again (or with nothing left to deliver)
    failed,    // a read failed; the stream is left so the next request reads again
};

struct Taken {
    Take kind;
    uint8_t byte;
};

// The end count stays met however long a reader goes on.
void countEnd(InputStream& in) {
    if (in.endCount < std::numeric_limits<int16_t>::max()) ++in.endCount;
}

int32_t readBlock(InputRun& rc) {
    InputStream& in = rc.input;
    return fileRead(rc, in.inputFile, in.readBuffer, in.readSize);
}

// The k bytes read are the buffer's data. The scans that look at whole blocks
// may read up to 15 bytes behind it: those are set, so that no scan ever
// looks at memory that was never written.
void setDataEnd(InputStream& in, int32_t k) {
    in.dataEnd = k;
    std::memset(in.readBuffer + k, 0, kBlockSpare);
}

// A request after the end was met: one more read, which finds nothing since
// the file does not change while it is open; any bytes it might bring are
// ignored, the end state is left only by closing.
Taken meetEndAgain(InputRun& rc) {
    InputStream& in = rc.input;
    if (readBlock(rc) < 0) return {Take::failed, 0};
    countEnd(in);
    countEnd(in);
    if (in.endCount > kEndWarningCount) latchStatus(rc, statusBadInput);
    return {Take::end, 0};
}

Taken takeFromFile(InputRun& rc) {
    InputStream& in = rc.input;
    if (in.readBuffer == nullptr) return {Take::end, 0};
    for (;;) {
        if (in.endCount > 0) return meetEndAgain(rc);
        // After a failed refill the buffer is spent and nothing is taken, so
        // a stale byte behind dataEnd is never delivered.
        bool taken = false;
        uint8_t byte = 0;
        if (in.readPosition < in.dataEnd) {
            byte = in.readBuffer[in.readPosition++];
            if (in.readPosition < in.dataEnd) return {Take::byte, byte};
            taken = true;
        }
        int32_t k = readBlock(rc);
        if (k < 0) return {Take::failed, 0};
        if (k == 0) {
            countEnd(in);
            return taken ? Taken{Take::lastByte, byte} : Taken{Take::end, 0};
        }
        setDataEnd(in, k);
        in.readPosition = 0;
        if (taken) return {Take::byte, byte};
    }
}

// The common case of both readers once the push-back is empty: the byte is
// not the buffer's last, whose taking brings the refill (and with it the news
// of the end).
// Without a buffer dataEnd is 0, and the end is only ever met with the
// buffer spent (readPosition at dataEnd): neither needs a test of its own.
bool canTakeBuffered(const InputStream& in) { return in.readPosition + 1 < in.dataEnd; }

// The newest pushed-back byte; pushbackCount is not 0.
uint8_t takePushedBack(InputRun& rc) {
    InputStream& in = rc.input;
    if (in.pushbackCount > in.pushbackCapacity) {
        int16_t b = popSpillByte(rc, in.spillQueue);
        if (b >= 0) return static_cast<uint8_t>(b);
        // The overflow is drained: the stack, full, is next.
        destroySpillQueue(rc, in.spillQueue);
        in.spillQueue = -1;
        in.pushbackCount = in.pushbackCapacity;
    }
    --in.pushbackCount;
    return in.pushbackStack[in.pushbackCount];
}

// The read buffer and the push-back stack of a stream whose opening failed.
void releaseOpenedBlocks(InputRun& rc) {
    InputStream& in = rc.input;
    LocalFree(rc.heap, in.readBuffer);
    LocalFree(rc.heap, in.pushbackStack);
    in.readBuffer = nullptr;
    in.readPosition = in.dataEnd = 0;
    in.pushbackStack = nullptr;
}

}  // namespace

int16_t allocateStreamBlocks(RunCore& rc, int16_t size, int count, uint8_t** blocks) {
    const int16_t step = static_cast<int16_t>(size / 4);
    for (int16_t current = size; current > 0; current = static_cast<int16_t>(current - step)) {
        int got = 0;
        while (got < count) {
            blocks[got] = static_cast<uint8_t*>(LocalAlloc(rc.heap, static_cast<uint32_t>(current) + kBlockSpare));
            if (blocks[got] == nullptr) break;
            ++got;
        }
        if (got == count) return current;
        while (got > 0) LocalFree(rc.heap, blocks[--got]);
        // A request below 4 has no step: it is tried once.
        if (step == 0) break;
    }
    return 0;
}

bool prepareInputStream(InputRun& rc, FileHandle inputFile, FileHandle outputFile, int16_t size) {
    InputStream& in = rc.input;
    in = InputStream{};
    // Neither file, or no size at all, leaves nothing to set up.
    if ((inputFile == kNoFile && outputFile == kNoFile) || size <= 0) return false;
    in.inputFile = inputFile;
    in.outputFile = outputFile;
    // The push-back follows the size asked for, not the size obtained.
    in.pushbackCapacity = size < kPushbackLimit ? size : kPushbackLimit;
    return true;
}

int16_t openInputStream(InputRun& rc, uint8_t* readBuffer, int16_t obtained) {
    InputStream& in = rc.input;
    in.readSize = obtained;
    if (readBuffer != nullptr) {
        in.readBuffer = readBuffer;
        in.readPosition = 0;
        in.dataEnd = 0;
    }
    in.pushbackCount = 0;
    in.spillQueue = -1;
    in.endCount = 0;

    in.pushbackStack = static_cast<uint8_t*>(LocalAlloc(rc.heap, static_cast<uint32_t>(in.pushbackCapacity) + kBlockSpare));
    if (in.pushbackStack == nullptr) {
        releaseOpenedBlocks(rc);
        return -1;
    }
    if (readBuffer != nullptr) {
        int32_t k = readBlock(rc);
        if (k < 0) {
            releaseOpenedBlocks(rc);
            return statusReadError;
        }
        setDataEnd(in, k);
        // An empty file: the first request already reports the end.
        if (k == 0) in.endCount = 1;
    }
    return 0;
}

void releaseInputStream(InputRun& rc) {
    InputStream& in = rc.input;
    LocalFree(rc.heap, in.pushbackStack);
    in.pushbackStack = nullptr;
    LocalFree(rc.heap, in.readBuffer);
    in.readBuffer = nullptr;
    in.readPosition = in.dataEnd = 0;
}

namespace {

// Everything but the common case, kept out of line so that the readers stay
// small enough to be inlined into the loops that call them per byte.
[[gnu::noinline]] int16_t getInputByteFully(InputRun& rc) {
    if (rc.input.pushbackCount != 0) return takePushedBack(rc);
    // Reported before the buffer is looked at, so meeting the end counts too.
    reportProgress(rc, 1);
    Taken t = takeFromFile(rc);
    switch (t.kind) {
        case Take::byte:
        case Take::lastByte:
            return t.byte;
        case Take::failed:
            latchStatus(rc, statusReadError);
            return -1;
        case Take::end:
            break;
    }
    return -1;
}

[[gnu::noinline]] int16_t readInputFully(InputRun& rc, uint8_t* buffer, int16_t n) {
    InputStream& in = rc.input;
    if (in.pushbackCount == 0 && in.readPosition + n < in.dataEnd) {
        // All n lie in the buffer before its last byte.
        std::memcpy(buffer, in.readBuffer + in.readPosition, static_cast<size_t>(n));
        in.readPosition += n;
        return n;
    }
    for (int16_t i = 0; i < n; ++i) {
        if (rc.input.pushbackCount != 0) {
            buffer[i] = takePushedBack(rc);
            continue;
        }
        Taken t = takeFromFile(rc);
        switch (t.kind) {
            case Take::byte:
                buffer[i] = t.byte;
                break;
            case Take::lastByte:
                buffer[i] = t.byte;
                return static_cast<int16_t>(i + 1);
            case Take::end:
                // Callers that test only for a negative result see a space.
                buffer[i] = ' ';
                return 0;
            case Take::failed:
                return -1;
        }
    }
    return n;
}

}  // namespace

int16_t getInputByte(InputRun& rc) {
    InputStream& in = rc.input;
    if (in.pushbackCount == 0) {
        if (canTakeBuffered(in)) {
            reportProgress(rc, 1);
            return in.readBuffer[in.readPosition++];
        }
    } else if (in.pushbackCount <= in.pushbackCapacity) {
        return in.pushbackStack[--in.pushbackCount];
    }
    return getInputByteFully(rc);
}

int16_t readInput(InputRun& rc, uint8_t* buffer, int16_t n) {
    if (n <= 0 || buffer == nullptr) return 0;
    InputStream& in = rc.input;
    if (n == 1) {
        if (in.pushbackCount == 0) {
            if (canTakeBuffered(in)) {
                buffer[0] = in.readBuffer[in.readPosition++];
                return 1;
            }
        } else if (in.pushbackCount <= in.pushbackCapacity) {
            buffer[0] = in.pushbackStack[--in.pushbackCount];
            return 1;
        }
    }
    return readInputFully(rc, buffer, n);
}

int32_t countedRunLength(InputRun& rc) {
    const InputStream& in = rc.input;
    if (in.pushbackCount != 0 || !canTakeBuffered(in) || rc.byteByByte) return 0;
    const int32_t buffered = in.dataEnd - in.readPosition - 1;
    const ProgressState& p = rc.progress;
    // A single byte may always be taken: it is where a due step falls.
    const int64_t untilStep = p.threshold - p.consumed;
    return untilStep < buffered ? static_cast<int32_t>(untilStep > 1 ? untilStep : 1) : buffered;
}

bool countedRunHolds(const InputRun& rc, int32_t n) {
    // The length is the buffered bytes but the last, or the bytes up to the
    // step where that comes first: at least n (above 1) when both are.
    const InputStream& in = rc.input;
    const ProgressState& p = rc.progress;
    return in.pushbackCount == 0 && in.dataEnd - in.readPosition - 1 >= n && p.threshold - p.consumed >= n &&
           !rc.byteByByte;
}

PendingInput lookPendingInput(const InputRun& rc, int32_t most) {
    const InputStream& in = rc.input;
    if (rc.byteByByte || in.pushbackCount > in.pushbackCapacity || in.readBuffer == nullptr) {
        return {false, nullptr, 0, nullptr, 0};
    }
    const int32_t stacked = std::min<int32_t>(in.pushbackCount, most);
    return {true, in.pushbackStack + in.pushbackCount - stacked, stacked, in.readBuffer + in.readPosition,
            std::max<int32_t>(0, in.dataEnd - in.readPosition - 1)};
}

#ifdef MRXT_COUNT_SHORTCUTS
TakenInput takePendingInput(InputRun& rc, int32_t n, const char* takenAt) {
    MRXT_NOTE_TAKEN(rc, n);
#else
TakenInput takePendingInput(InputRun& rc, int32_t n) {
#endif
    InputStream& in = rc.input;
    TakenInput taken;
    taken.stacked = in.pushbackCount;
    taken.buffered = in.readBuffer + in.readPosition;
    in.readPosition += n - in.pushbackCount;
    in.pushbackCount = 0;
    return taken;
}

void giveBackTaken(InputRun& rc, uint8_t* block, int16_t n, const TakenInput& taken) {
    InputStream& in = rc.input;
    if (taken.stacked == 0) {
        ungetInputBytes(rc, taken.buffered, n);
        return;
    }
    if (in.pushbackCount != 0 || n > in.pushbackCapacity) {
        // Put together in the block, to be given back from there.
        copyReversed(block, in.pushbackStack, taken.stacked);
        std::memcpy(block + taken.stacked, taken.buffered, static_cast<size_t>(n - taken.stacked));
        ungetInputBytes(rc, block, n);
        return;
    }
    // The pushed-back bytes still lie where they lay, at the bottom of the
    // stack, and stay, moved up under the read buffer's bytes, which go on
    // top in reverse: the same stack as the bytes pushed back one by one.
    const int32_t fromBuffer = n - taken.stacked;
    std::memmove(in.pushbackStack + fromBuffer, in.pushbackStack, static_cast<size_t>(taken.stacked));
    copyReversed(in.pushbackStack, taken.buffered, fromBuffer);
    in.pushbackCount = n;
}

void ungetInputBytes(InputRun& rc, const uint8_t* bytes, int16_t n) {
    InputStream& in = rc.input;
    if (in.pushbackStack != nullptr && n > 0 && in.pushbackCount + n <= in.pushbackCapacity) {
        // The first byte ends on top of the stack.
        uint8_t* top = in.pushbackStack + in.pushbackCount;
        if (!rc.byteByByte) {
            copyReversed(top, bytes, n);
        } else {
            for (int16_t i = 0; i < n; ++i) top[i] = bytes[n - 1 - i];
        }
        in.pushbackCount = static_cast<int16_t>(in.pushbackCount + n);
        return;
    }
    for (int16_t i = n; i > 0; --i) ungetInputByte(rc, bytes[i - 1]);
}

int16_t ungetInputByte(InputRun& rc, int16_t byte) {
    InputStream& in = rc.input;
    if (in.pushbackStack == nullptr) return 0;  // the streams are not open
    const auto b = static_cast<uint8_t>(byte & 0xFF);
    if (in.pushbackCount < in.pushbackCapacity) {
        in.pushbackStack[in.pushbackCount++] = b;
        return 0;
    }
    if (in.spillQueue == -1) {
        int16_t queue = createSpillQueue(rc, kSpillRequest);
        if (queue < 0) {
            // The byte has nowhere to go; the run must not go on without it.
            latchStatus(rc, statusNoMemory);
            return 0;
        }
        in.spillQueue = queue;
        in.pushbackCount = static_cast<int16_t>(in.pushbackCapacity + 1);
    }
    pushSpillByte(rc, b, in.spillQueue);
    return 0;
}

}  // namespace mrxt
