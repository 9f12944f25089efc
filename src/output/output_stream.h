// The output stream: a double buffer in which the document file lags one half
// behind the newest byte, so written bytes can be taken back newest first; a
// take-back past both halves re-reads the older half from the file.
#pragma once

#include <cstdint>

#include "core/conversion_state.h"
#include "core/status.h"

namespace mrxt {

struct OutputRun;

struct OutputStream {
    FileHandle outputFile = kNoFile;
    int16_t halfSize = 0;
    uint8_t* firstHalf = nullptr;   // halfSize + 16 bytes
    uint8_t* secondHalf = nullptr;  // halfSize + 16 bytes
    uint8_t* currentHalf = nullptr;
    uint8_t* writePosition = nullptr;
    uint8_t* halfLimit = nullptr;
    int16_t firstPending = 0;
    int16_t secondPending = 0;
    uint32_t byteCount = 0;
    // A half was read back from the file: the file may reach beyond the
    // stream's end, which the close then cuts away.
    bool reread = false;
};

// The stream's end moved by n bytes (fewer when n < 0) within the current
// half, for bytes put or taken back in place: the position, the count of the
// stream and the body's length move together. Pair marks are the caller's.
inline void moveStreamEndBy(OutputStream& out, ConversionState& s, int32_t n) {
    out.writePosition += n;
    out.byteCount = static_cast<uint32_t>(out.byteCount + static_cast<uint32_t>(n));
    s.bodyLength = static_cast<uint16_t>(s.bodyLength + n);
    s.bodyLengthFull = static_cast<uint32_t>(s.bodyLengthFull + static_cast<uint32_t>(n));
}

// writeText of one byte, in place, where the byte leaves the current half
// short of full and no pair mark stands anywhere in the stream (pairMarks is
// the wrap's count of them); false, with nothing done, where writeText must
// take the byte. Without an open stream both pointers are null: no room.
inline bool putTextByteInPlace(OutputStream& out, ConversionState& s, uint32_t pairMarks, uint8_t byte) {
    if (pairMarks != 0 || out.halfLimit - out.writePosition <= 1) return false;
    *out.writePosition = byte;
    moveStreamEndBy(out, s, 1);
    return true;
}

// Opens both streams over their files (either may be kNoFile) with blocks of
// up to `size` bytes: 0; -1 when the blocks cannot be allocated; 2 when the
// first read fails.
int16_t openStreams(OutputRun& rc, FileHandle inputFile, FileHandle outputFile, int16_t size);
// 0; 4 or 10 when writing a half failed (latched).
int16_t putByte(OutputRun& rc, uint8_t byte);
// Body bytes, counted in bodyLength; always 0.
int16_t writeText(OutputRun& rc, FileHandle file, const uint8_t* bytes, int16_t n);
// Bytes outside bodyLength: n, 0 for n <= 0, -1 or 0 after a failed write.
int16_t writeRaw(OutputRun& rc, FileHandle file, const uint8_t* bytes, int16_t n);
// The newest byte, now removed, or -1.
int16_t readBack(OutputRun& rc);
// As readBack, with bodyLength lowered by 1 first.
int16_t takeBackText(OutputRun& rc);
// The newest byte of the stream without taking it away, or -1 when there is
// none or it cannot be had.
int16_t peekLastByte(OutputRun& rc);
// Writes out what memory holds and releases the blocks of both streams.
int16_t closeStreams(OutputRun& rc);
// Releases the blocks of both streams without writing anything: the run ends
// early and the bytes still in memory never reach the file.
void releaseStreams(OutputRun& rc);

}  // namespace mrxt
