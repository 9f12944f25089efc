// The output stream: a double buffer in which the document file lags one half
// behind the newest byte, so written bytes can be taken back newest first; a
// take-back past both halves re-reads the older half from the file.
#pragma once

#include <cstdint>

#include "core/conversion_state.h"
#include "core/status.h"
#include "input/input_stream.h"
#include "output/word_wrap.h"

namespace mrxt {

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

// The text an alignment collects before it pads for it.
constexpr int16_t kAlignCollectionSize = 500;

struct BreakState {
    uint8_t freshLineScratch[4] = {};  // startFreshLine's own one-byte buffer
    // The alignment's collection block: charged to the heap while in use, as
    // a block of the heap would be.
    uint8_t alignCollection[kAlignCollectionSize] = {};
};

// The run context as far as the output floor sees it: the input floor's
// part and the output's own records (the stream, the wrap, the breaks).
struct OutputRun : InputRun {
    OutputStream output;
    WrapState wrap;
    BreakState breaks;
};

// The output in place. The shortcuts put bytes where the stream ends and look
// back over those written in front of it, as writeText and readBack would
// put and take them one at a time. Where that may be is decided here alone:
// in the current half of an open stream, never up to its limit (the byte that
// fills a half brings its write), and nowhere when the run goes byte by byte.

// Output may be held back and put in place at all: false when the run goes
// byte by byte, and every byte takes its own way.
[[gnu::always_inline]] inline bool writesInPlace(const RunCore& rc) { return !rc.byteByByte; }

// The current half as far as it may be used in place: the bytes [start, end)
// are written, `end` is where the stream ends, and bytes may be stored up
// to `limit`, the half's end (a byte stored there fills it). All nullptr where
// nothing may be done in place.
struct HalfInPlace {
    uint8_t* start;
    uint8_t* end;
    uint8_t* limit;
};
[[gnu::always_inline]] inline HalfInPlace currentHalfInPlace(const OutputRun& rc) {
    const OutputStream& out = rc.output;
    if (rc.byteByByte || out.currentHalf == nullptr) return {nullptr, nullptr, nullptr};
    return {out.currentHalf, out.writePosition, out.halfLimit};
}

// The stream's length: the position of the next byte put.
[[gnu::always_inline]] inline uint32_t streamPosition(const OutputRun& rc) { return rc.output.byteCount; }

// The stream's end moved by n bytes (fewer when n < 0) within the current
// half, for bytes put or taken back in place: the position, the count of the
// stream and the body's length move together. Pair marks are the caller's.
[[gnu::always_inline]] inline void moveStreamEndBy(OutputStream& out, ConversionState& s, int32_t n) {
    out.writePosition += n;
    out.byteCount = static_cast<uint32_t>(out.byteCount + static_cast<uint32_t>(n));
    s.bodyLength = static_cast<uint16_t>(s.bodyLength + n);
    s.bodyLengthFull = static_cast<uint32_t>(s.bodyLengthFull + static_cast<uint32_t>(n));
}
[[gnu::always_inline]] inline void moveStreamEndBy(OutputRun& rc, int32_t n) { moveStreamEndBy(rc.output, rc.state, n); }
// The same, to `end`, a place in the current half (currentHalfInPlace).
[[gnu::always_inline]] inline void moveStreamEndTo(OutputRun& rc, uint8_t* end) {
    moveStreamEndBy(rc, static_cast<int32_t>(end - rc.output.writePosition));
}

// writeText of one byte, in place, where the byte leaves the current half
// short of full and no pair mark stands anywhere in the stream (pairMarks is
// the wrap's count of them); false, with nothing done, where writeText must
// take the byte. Without an open stream both pointers are null: no room.
[[gnu::always_inline]] inline bool putTextByteInPlace(OutputStream& out, ConversionState& s, uint32_t pairMarks,
                                                      uint8_t byte) {
    if (pairMarks != 0 || out.halfLimit - out.writePosition <= 1) return false;
    *out.writePosition = byte;
    moveStreamEndBy(out, s, 1);
    return true;
}
// The same for the shortcuts, which stand aside when the run goes byte by
// byte.
[[gnu::always_inline]] inline bool putTextByteInPlace(OutputRun& rc, uint8_t byte) {
    return !rc.byteByByte && putTextByteInPlace(rc.output, rc.state, rc.wrap.pairMarks, byte);
}

// Room for n body bytes (0 < n <= room) straight in the current half, when
// `room` bytes from the stream's end still leave the half short of full: the
// positions forget their pair marks and the counts move on as writeText moves
// them, and the caller puts the n bytes there. It may store up to `room`
// bytes; those beyond the n lie behind the stream's end, where nothing is
// kept. nullptr, with nothing done, when the room is not there.
[[gnu::always_inline]] inline uint8_t* bodyRoomInPlace(OutputRun& rc, int32_t n, int32_t room) {
    OutputStream& out = rc.output;
    if (rc.byteByByte || out.writePosition == nullptr || out.halfLimit - out.writePosition <= room) return nullptr;
    uint8_t* at = out.writePosition;
    forgetPairMarks(rc.wrap, out.byteCount, static_cast<uint32_t>(n));
    moveStreamEndBy(out, rc.state, n);
    return at;
}
// The same in two steps, for writers that store first: where `room` bytes
// from the stream's end still leave the half short of full (nullptr when
// they do not), and then, once the n bytes are there, their taking into the
// body. The pair marks go last, so that a call for them can end the writer.
[[gnu::always_inline]] inline uint8_t* bodyRoomAt(const OutputRun& rc, int32_t room) {
    const OutputStream& out = rc.output;
    if (rc.byteByByte || out.writePosition == nullptr || out.halfLimit - out.writePosition <= room) return nullptr;
    return out.writePosition;
}
[[gnu::always_inline]] inline void takeBodyRoom(OutputRun& rc, int32_t n) {
    const uint32_t position = rc.output.byteCount;
    moveStreamEndBy(rc.output, rc.state, n);
    forgetPairMarks(rc.wrap, position, static_cast<uint32_t>(n));
}

// Opens both streams over their files (either may be kNoFile) with blocks of
// up to `size` bytes: 0; -1 when the blocks cannot be allocated; 2 when the
// first read fails.
int16_t openStreams(OutputRun& rc, FileHandle inputFile, FileHandle outputFile, int16_t size);
// 0; 4 or 10 when writing a half failed (latched).
int16_t putByte(OutputRun& rc, uint8_t byte);
// Body bytes, counted in bodyLength; always 0.
int16_t writeText(OutputRun& rc, const uint8_t* bytes, int16_t n);
// Bytes outside bodyLength: n, 0 for n <= 0, -1 or 0 after a failed write.
int16_t writeRaw(OutputRun& rc, const uint8_t* bytes, int16_t n);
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
