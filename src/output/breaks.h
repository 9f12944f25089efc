// Line, paragraph and page breaks, the end-of-text mark, the single space, and
// the common tail that consumes the rest of a command.
#pragma once

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "core/conversion_state.h"
#include "core/progress.h"
#include "core/status.h"
#include "format/body_bytes.h"
#include "input/fields.h"
#include "output/output_stream.h"
#include "output/word_wrap.h"

namespace mrxt {

struct OutputRun;

int16_t breakLine(OutputRun& rc, uint8_t* buffer, TokenCode code);
int16_t startFreshLine(OutputRun& rc);
void endCommandLine(OutputRun& rc, uint8_t* buffer);
// A command line of a row of 16 whose first n bytes are the line
// (0 < n <= 14): startFreshLine, writeReservedRow, the rest of the command
// (its RS counted as a final unit or none of it counted), endCommandLine.
// 0; statusReadError when the rest of the command cannot be read.
int16_t writeRowLine(OutputRun& rc, uint8_t* buffer, const uint8_t* row, int16_t n, bool finalUnit);
// A field line of its own (the three bytes of `head`, the command's first
// field, an asterisk) written whole where every step of writeFieldLine's
// would take its way without a call, up to its endCommandLine; false, with
// nothing changed, where any step would go another way.
//
// Taken in place only when, on entry:
// - the field, the rest of the command up to its RS and the five bytes of
//   endCommandLine's look lie in the uncounted run (nothing pushed back, the
//   read buffer's last byte not reached), and the push-back has room for
//   the look's five bytes;
// - the bytes counted (the field's, the RS as the final unit, the look's)
//   reach no progress step, and the run is not cancelled;
// - the fresh line goes in place (no pair mark anywhere, the line's last
//   byte in the current half), and the whole line, with the blocks of 16 the
//   copy stores, fits in front of the half's limit, its last reservation at
//   or left of the margin, with no dropped space waiting to break.
// On return true: the input, the progress count, the body, the column and
// the line count stand as writeFieldLine leaves them, the look's five bytes
// counted and left in the read buffer as lookInPlace leaves them.
bool fieldLineInPlace(OutputRun& rc, uint8_t* buffer, const uint8_t* head);
// The same for a printer line, up to its endCommandLine, under the same
// conditions for its fields (at most eight, within 64 bytes) and its RS.
bool printerLineInPlace(OutputRun& rc, uint8_t* buffer);
int16_t consumeRestOfCommand(OutputRun& rc, uint8_t* buffer, bool finalUnit);

// The index of the first byte b of run[0, n) with (b | orMask) == value, or n.
[[gnu::always_inline]] inline int32_t firstMatchIn(const uint8_t* run, int32_t n, uint8_t orMask, uint8_t value) {
    int32_t i = 0;
#if defined(__SSE2__)
    const __m128i mask = _mm_set1_epi8(static_cast<char>(orMask));
    const __m128i wanted = _mm_set1_epi8(static_cast<char>(value));
    for (; i + 16 <= n; i += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(run + i));
        const auto hits = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_or_si128(v, mask), wanted)));
        if (hits != 0) return i + std::countr_zero(hits);
    }
#endif
    for (; i < n; ++i) {
        if ((run[i] | orMask) == value) return i;
    }
    return n;
}

// The index of the first `value` in run[0, n), or n. Most fields end within
// a few bytes; a longer stretch is left to memchr.
[[gnu::always_inline]] inline int32_t scanForByte(const uint8_t* run, int32_t n, uint8_t value) {
    constexpr int32_t kNear = 32;
    const int32_t near = firstMatchIn(run, std::min(n, kNear), 0, value);
    if (near < kNear || n <= kNear) return near;
    const void* found = std::memchr(run + kNear, value, static_cast<size_t>(n - kNear));
    return found != nullptr ? static_cast<int32_t>(static_cast<const uint8_t*>(found) - run) : n;
}

// The index of the first US or RS of run[0, n) (where a field ends), or n.
// Inline, as the scanning loops that call it.
[[gnu::always_inline]] inline int32_t fieldEndIn(const uint8_t* run, int32_t n) {
    static_assert((kRs | 1) == kUs, "the two ends differ in the lowest bit only");
    return firstMatchIn(run, n, 1, kUs);
}

// The reservation of n columns and the n bytes, as reserveColumns and
// writeText make them.
void writeReservedBytes(OutputRun& rc, const uint8_t* bytes, int16_t n);

// A reservation of n columns, then the first n bytes of a row of 16
// (0 < n <= 16). Where the reservation only moves the column on and the half
// has room, the whole row goes where the stream ends in one store, the bytes
// past n lying behind it. Inline, so that the common case makes no call.
[[gnu::always_inline]] inline void writeReservedRow(OutputRun& rc, const uint8_t* row, int16_t n) {
    ConversionState& s = rc.state;
    if (s.column <= s.rightMargin && !rc.wrap.droppedSpaceBreak) {
        if (uint8_t* at = bodyRoomAt(rc, 16); at != nullptr) {
            s.column = static_cast<int16_t>(s.column + n);
            std::memcpy(at, row, 16);
            takeBodyRoom(rc, n);
            return;
        }
    }
    writeReservedBytes(rc, row, n);
}

int16_t writeSpace(OutputRun& rc, uint8_t* buffer, TokenCode code);
int16_t writePageBreak(OutputRun& rc, uint8_t* buffer, TokenCode code);
int16_t writeEndMark(OutputRun& rc, uint8_t* buffer, TokenCode code);
int16_t breakAfterHyphen(OutputRun& rc, uint8_t* buffer, TokenCode code);

}  // namespace mrxt
