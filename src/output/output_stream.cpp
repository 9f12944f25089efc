// The output stream: every byte of the document passes through two equal
// halves in memory, and the file receives a half only once the half after it
// has filled, so recent bytes can be taken back and written again.
#include "output/output_stream.h"

#include <cstring>

#include "fileio/file_access.h"
#include "output/output_stream.h"
#include "platform/local_heap.h"

namespace mrxt {

namespace {

uint8_t* otherHalf(const OutputStream& out) {
    return out.currentHalf == out.firstHalf ? out.secondHalf : out.firstHalf;
}

int16_t& pendingFlag(OutputStream& out, const uint8_t* half) {
    return half == out.firstHalf ? out.firstPending : out.secondPending;
}

void makeCurrent(OutputStream& out, uint8_t* half, uint8_t* position) {
    out.currentHalf = half;
    out.writePosition = position;
    out.halfLimit = half + out.halfSize;
}

// The result of writing `count` bytes of a half: 0 after a write that stored
// something (a short count counts as success), else the latched 4 or 10.
int16_t writeHalf(OutputRun& rc, const uint8_t* from, int32_t count) {
    int32_t written = fileWrite(rc, rc.output.outputFile, from, count);
    if (written < 0) return latchStatus(rc, statusWriteError);
    // A half stored in part (the disk filled up during the write) lost bytes
    // just as one not stored at all.
    if (written < count) return latchStatus(rc, statusDiskFull);
    return 0;
}

// The current half is full: write the pending other half, then switch. After
// a failed write the halves stay as they are, so the next byte lands in the
// spare bytes behind the full half and the switch follows without a write.
[[gnu::noinline]] int16_t switchHalves(OutputRun& rc) {
    OutputStream& out = rc.output;
    uint8_t* other = otherHalf(out);
    int16_t& otherPending = pendingFlag(out, other);
    if (otherPending == 1) {
        otherPending = 0;
        int16_t result = writeHalf(rc, other, out.halfSize);
        if (result != 0) return result;
    }
    pendingFlag(out, out.currentHalf) = 1;
    makeCurrent(out, other, other);
    return 0;
}

// The bytes of `half` are the last halfSize bytes of the file: read them back
// and leave the file position at their start, where forward writing will put
// them again. On failure the stream and the file position stay as they were,
// so the take-back fails without losing a byte; only when the position cannot
// be restored is the document lost, and that is latched as a write error.
bool refillFromFile(OutputRun& rc, uint8_t* half) {
    OutputStream& out = rc.output;
    int64_t end = fileSeek(rc, out.outputFile, 0, SeekOrigin::current);
    if (end < out.halfSize) return false;
    int64_t start = end - out.halfSize;
    if (fileSeek(rc, out.outputFile, start, SeekOrigin::start) != start) return false;
    bool ok = fileRead(rc, out.outputFile, half, out.halfSize) == out.halfSize &&
              fileSeek(rc, out.outputFile, start, SeekOrigin::start) == start;
    if (!ok && fileSeek(rc, out.outputFile, end, SeekOrigin::start) != end) {
        latchStatus(rc, statusWriteError);
    }
    if (ok) out.reread = true;
    return ok;
}

void releaseOutputHalves(OutputRun& rc) {
    OutputStream& out = rc.output;
    LocalFree(rc.heap, out.firstHalf);
    LocalFree(rc.heap, out.secondHalf);
    out.firstHalf = out.secondHalf = nullptr;
    out.currentHalf = out.writePosition = out.halfLimit = nullptr;
    out.firstPending = out.secondPending = 0;
}

void setUpOutputHalves(OutputStream& out, uint8_t* first, uint8_t* second, int16_t halfSize) {
    out.halfSize = halfSize;
    out.firstHalf = first;
    out.secondHalf = second;
    out.currentHalf = first;
    out.writePosition = first;
    out.halfLimit = first + halfSize;
    out.firstPending = 0;
    out.secondPending = 0;
}

}  // namespace

int16_t openStreams(OutputRun& rc, FileHandle inputFile, FileHandle outputFile, int16_t size) {
    OutputStream& out = rc.output;
    out = OutputStream{};
    if (!prepareInputStream(rc, inputFile, outputFile, size)) return -1;
    out.outputFile = outputFile;
    out.byteCount = 0;

    const int needed = inputFile == kNoFile ? 2 : outputFile == kNoFile ? 1 : 3;
    uint8_t* blocks[3] = {};  // the read buffer and the two output halves
    const int16_t obtained = allocateStreamBlocks(rc, size, needed, blocks);
    if (obtained == 0) return -1;
    const int next = inputFile != kNoFile ? 1 : 0;
    if (outputFile != kNoFile) setUpOutputHalves(out, blocks[next], blocks[next + 1], obtained);
    const int16_t opened = openInputStream(rc, inputFile != kNoFile ? blocks[0] : nullptr, obtained);
    if (opened != 0) releaseOutputHalves(rc);
    return opened;
}

int16_t putByte(OutputRun& rc, uint8_t byte) {
    OutputStream& out = rc.output;
    if (out.writePosition == nullptr) return 0;  // no stream open: nothing to keep
    if (rc.wrap.pairMarks != 0) forgetAttributeByteAt(rc, out.byteCount);
    ++out.byteCount;
    *out.writePosition++ = byte;
    // "Before", not "at": after a failed half write the position stands in
    // the spare bytes behind the limit.
    if (out.writePosition < out.halfLimit) return 0;
    return switchHalves(rc);
}

int16_t writeText(OutputRun& rc, const uint8_t* bytes, int16_t n) {
    rc.state.bodyLength = static_cast<uint16_t>(rc.state.bodyLength + n);
    rc.state.bodyLengthFull += static_cast<uint32_t>(n);
    OutputStream& out = rc.output;
    // Bytes that leave the current half short of full, in one step: the pair
    // marks of their positions forgotten together, and no switch of the halves.
    if (n > 0 && out.writePosition != nullptr && out.halfLimit - out.writePosition > n) {
        if (n == 1) {
            if (rc.wrap.pairMarks != 0) forgetAttributeByteAt(rc, out.byteCount);
            *out.writePosition = bytes[0];
        } else {
            forgetPairMarks(rc.wrap, out.byteCount, static_cast<uint32_t>(n));
            std::memcpy(out.writePosition, bytes, static_cast<size_t>(n));
        }
        out.writePosition += n;
        out.byteCount += static_cast<uint32_t>(n);
        return 0;
    }
    for (int16_t i = 0; i < n; ++i) putByte(rc, bytes[i]);
    return 0;
}

int16_t writeRaw(OutputRun& rc, const uint8_t* bytes, int16_t n) {
    if (n <= 0) return 0;
    for (int16_t i = 0; i < n; ++i) {
        int16_t result = putByte(rc, bytes[i]);
        if (result == statusWriteError) return -1;
        if (result != 0) return 0;
    }
    return n;
}

namespace {

// The current half is empty: step back into the other one, from memory while
// it is pending, else from the file. Kept out of line, so that the common
// take-back stays small enough to be inlined.
[[gnu::noinline]] bool stepBackIntoOtherHalf(OutputRun& rc) {
    OutputStream& out = rc.output;
    pendingFlag(out, out.currentHalf) = 0;
    uint8_t* other = otherHalf(out);
    if (pendingFlag(out, other) != 1 && !refillFromFile(rc, other)) {
        // The bytes stay where they are, in the file: the document keeps
        // what should have been taken back, so it cannot be laid out as the
        // text asks. A hard code: a warning would also hide the failed half
        // write that usually comes before.
        latchStatus(rc, statusWriteError);
        return false;
    }
    makeCurrent(out, other, other + out.halfSize);
    return true;
}

}  // namespace

int16_t readBack(OutputRun& rc) {
    OutputStream& out = rc.output;
    if (out.byteCount == 0 || out.currentHalf == nullptr) return -1;
    if (out.writePosition == out.currentHalf && !stepBackIntoOtherHalf(rc)) return -1;
    --out.writePosition;
    --out.byteCount;
    return *out.writePosition;
}

int16_t takeBackText(OutputRun& rc) {
    // Only a byte actually taken back leaves the count: a failed take-back
    // must not shorten the body length that the header records.
    int16_t byte = readBack(rc);
    if (byte >= 0) {
        --rc.state.bodyLength;
        --rc.state.bodyLengthFull;
    }
    return byte;
}

int16_t peekLastByte(OutputRun& rc) {
    OutputStream& out = rc.output;
    if (out.byteCount == 0 || out.currentHalf == nullptr) return -1;
    if (out.writePosition > out.currentHalf) return out.writePosition[-1];
    const uint8_t* other = otherHalf(out);
    if (pendingFlag(out, other) == 1) return other[out.halfSize - 1];
    // Only in the file: take it back and put it again, as any look does; the
    // put would forget an attribute mark on that position, so keep it.
    uint32_t position = out.byteCount - 1;
    bool marked = isAttributeByteAt(rc, position);
    int16_t byte = readBack(rc);
    if (byte < 0) return -1;
    putByte(rc, static_cast<uint8_t>(byte));
    if (marked) markAttributeByteAt(rc, position);
    return byte;
}

int16_t closeStreams(OutputRun& rc) {
    OutputStream& out = rc.output;
    if (out.outputFile != kNoFile && out.currentHalf != nullptr) {
        const uint8_t* other = otherHalf(out);
        if (pendingFlag(out, other) == 1) writeHalf(rc, other, out.halfSize);
        // After a failed half write the position may stand in the spare bytes;
        // they never reach the file.
        const uint8_t* end = out.writePosition < out.halfLimit ? out.writePosition : out.halfLimit;
        int32_t count = static_cast<int32_t>(end - out.currentHalf);
        if (count > 0) writeHalf(rc, out.currentHalf, count);
        out.firstPending = out.secondPending = 0;
        // After a deep take-back the file still holds the bytes that were
        // taken back behind the stream's end: they must not stay in the
        // document after its padding.
        if (out.reread) {
            int64_t length = fileSeek(rc, out.outputFile, 0, SeekOrigin::current);
            if (length < 0 || fileTruncate(rc, out.outputFile, length) != 0) latchStatus(rc, statusWriteError);
            out.reread = false;
        }
    }
    releaseStreams(rc);
    return 0;
}

void releaseStreams(OutputRun& rc) {
    releaseInputStream(rc);
    releaseOutputHalves(rc);
}

}  // namespace mrxt
