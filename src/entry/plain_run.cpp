// The plain-character fast path of the main loop. Its result must equal, byte
// for byte and field for field, what the loop's one-byte passes would give.
#include "entry/plain_run.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>

#include "format/body_bytes.h"
#include "input/reversed_bytes.h"
#include "output/output_stream.h"
#include "output/word_wrap.h"
#include "tokens/attributes.h"
#include "tokens/run_context.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace mrxt {

namespace {

constexpr uint64_t kOnes = 0x0101010101010101ull;

// The top bit of each byte of w that does not lie in 32 to 127, the first
// byte lowest (a little-endian word). A byte of 128 or more has its top bit
// set, and one below 32 sets it when 32 is subtracted. A borrow from a lower
// byte can raise a false alarm, but only above a byte that is flagged
// itself: the lowest flag is always true.
uint64_t nonPlainWordFlags(uint64_t w) { return (w | (w - 32 * kOnes)) & (0x80 * kOnes); }

// The bytes of a word in reverse order.
uint64_t reversedWord(uint64_t v) {
#if defined(__GNUC__)
    return __builtin_bswap64(v);
#else
    uint64_t r = 0;
    for (int i = 0; i < 8; ++i) r |= ((v >> (8 * i)) & 0xFF) << (8 * (7 - i));
    return r;
#endif
}

#if defined(__SSE2__)

// The bits of the 16 bytes in v that do not lie in 32 to 127, the first byte
// lowest. As signed bytes the plain ones are those above 31: a byte of 128 or
// more is negative.
[[gnu::always_inline]] inline unsigned nonPlainBits(__m128i v) {
    return static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpgt_epi8(v, _mm_set1_epi8(31)))) ^ 0xFFFFu;
}

__m128i loadBlock(const uint8_t* at) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at)); }

// The length of the leading run of bytes 32 to 127 in from[0, limit), limit
// above 0. Whole blocks of 16 are looked at: up to 15 bytes behind the limit
// are read, and every stream block has 16 spare bytes behind its data.
[[gnu::always_inline]] inline int32_t plainPrefix(const uint8_t* from, int32_t limit) {
    for (int32_t k = 0;; k += 16) {
        if (const unsigned flagged = nonPlainBits(loadBlock(from + k)); flagged != 0) {
            return std::min(limit, k + std::countr_zero(flagged));
        }
        if (k + 16 >= limit) return limit;
    }
}

// plainPrefix that copies the run to `to` as it goes: each block is checked
// and stored together, bytes past the run and past the limit included (they
// lie behind the stream's end, where the next writes go, and inside the
// half's spare bytes).
[[gnu::always_inline]] inline int32_t copyPlainPrefix(const uint8_t* from, int32_t limit, uint8_t* to) {
    for (int32_t k = 0;; k += 16) {
        const __m128i v = loadBlock(from + k);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to + k), v);
        if (const unsigned flagged = nonPlainBits(v); flagged != 0) return std::min(limit, k + std::countr_zero(flagged));
        if (k + 16 >= limit) return limit;
    }
}

// copyPlainPrefix for a limit of kLineRunLow to kLineRunHigh, with at least
// kLineRunReach bytes in front of the bound of both buffers: five blocks are
// copied and checked together, without a branch for each (the number of
// blocks a line takes varies from line to line and would be mispredicted).
// The bytes of the last two blocks past the limit are left out of the check.
// All five blocks are read and stored: with kLineRunReach bytes in front of
// the bound they end inside the 16 spare bytes behind it, as the last block
// of copyPlainPrefix may, and what lies past the run is behind the stream's
// end. A run cut short is measured again by plainPrefix.
constexpr int32_t kLineRunLow = 49;
constexpr int32_t kLineRunHigh = 80;
constexpr ptrdiff_t kLineRunReach = kLineRunHigh - 15;

[[gnu::always_inline]] inline int32_t copyPlainLineRun(const uint8_t* from, int32_t limit, uint8_t* to) {
    const __m128i floor = _mm_set1_epi8(31);
    const __m128i b0 = loadBlock(from);
    const __m128i b1 = loadBlock(from + 16);
    const __m128i b2 = loadBlock(from + 32);
    const __m128i b3 = loadBlock(from + 48);
    const __m128i b4 = loadBlock(from + 64);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to), b0);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to + 16), b1);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to + 32), b2);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to + 48), b3);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to + 64), b4);
    const __m128i head =
        _mm_and_si128(_mm_and_si128(_mm_cmpgt_epi8(b0, floor), _mm_cmpgt_epi8(b1, floor)), _mm_cmpgt_epi8(b2, floor));
    const uint32_t tailFlags = nonPlainBits(b3) | (nonPlainBits(b4) << 16);
    const auto inLimit = static_cast<uint32_t>((uint64_t{1} << (limit - 48)) - 1);
    if (_mm_movemask_epi8(head) == 0xFFFF && (tailFlags & inLimit) == 0) return limit;
    return plainPrefix(from, limit);
}

#else

// The top bit of each of the eight bytes at `at` that does not lie in 32 to
// 127, the first byte lowest (a little-endian word).
uint64_t nonPlainFlags(const uint8_t* at) {
    uint64_t w;
    std::memcpy(&w, at, sizeof w);
    return nonPlainWordFlags(w);
}

// The offset of the first byte flagged, from the lowest flag.
int32_t firstFlagged(uint64_t flags) { return std::countr_zero(flags) / 8; }

// The length of the leading run of bytes 32 to 127 in from[0, limit).
[[gnu::always_inline]] inline int32_t plainPrefix(const uint8_t* from, int32_t limit) {
    int32_t k = 0;
    if constexpr (std::endian::native != std::endian::little) {
        while (k < limit && from[k] >= 32 && from[k] <= 127) ++k;
        return k;
    }
    for (; k + 8 <= limit; k += 8) {
        if (const uint64_t flags = nonPlainFlags(from + k); flags != 0) return k + firstFlagged(flags);
    }
    if (k == limit) return k;
    // The last eight bytes of the limit, overlapping what was checked, which
    // holds no flag.
    if (limit >= 8) {
        const uint64_t flags = nonPlainFlags(from + limit - 8);
        return flags == 0 ? limit : limit - 8 + firstFlagged(flags);
    }
    while (k < limit && from[k] >= 32 && from[k] <= 127) ++k;
    return k;
}

// Copies the 16 bytes at `from` to `to`; true when one of them is flagged.
// Both words' flags are taken at once; which byte it is only once one is.
[[gnu::always_inline]] inline bool copyBlockFlagged(const uint8_t* from, uint8_t* to) {
    uint64_t low;
    uint64_t high;
    std::memcpy(&low, from, sizeof low);
    std::memcpy(&high, from + 8, sizeof high);
    std::memcpy(to, from, 16);
    return ((low | high | (low - 32 * kOnes) | (high - 32 * kOnes)) & (0x80 * kOnes)) != 0;
}

// The offset of the first flagged byte of 16 that hold one.
ptrdiff_t firstFlaggedInBlock(const uint8_t* block) {
    const uint64_t flags = nonPlainFlags(block);
    return flags != 0 ? firstFlagged(flags) : 8 + firstFlagged(nonPlainFlags(block + 8));
}

// plainPrefix that copies the run to `to` as it goes: a word is checked and
// stored together, the bytes past the run within the limit included (they
// lie behind the stream's end, where the next writes go).
[[gnu::always_inline]] inline int32_t copyPlainPrefix(const uint8_t* from, int32_t limit, uint8_t* to) {
    if constexpr (std::endian::native != std::endian::little) {
        const int32_t k = plainPrefix(from, limit);
        std::memcpy(to, from, static_cast<size_t>(k));
        return k;
    }
    // The offsets are kept pointer-wide: they index both buffers.
    ptrdiff_t k = 0;
    const ptrdiff_t n = limit;
    // Two blocks a pass, counted down, then the block left over.
    for (ptrdiff_t pairs = n / 32; pairs != 0; --pairs, k += 32) {
        if (copyBlockFlagged(from + k, to + k)) return static_cast<int32_t>(k + firstFlaggedInBlock(from + k));
        if (copyBlockFlagged(from + k + 16, to + k + 16)) {
            return static_cast<int32_t>(k + 16 + firstFlaggedInBlock(from + k + 16));
        }
    }
    if ((n & 16) != 0) {
        if (copyBlockFlagged(from + k, to + k)) return static_cast<int32_t>(k + firstFlaggedInBlock(from + k));
        k += 16;
    }
    if (n < 8) {
        while (k < n && from[k] >= 32 && from[k] <= 127) {
            to[k] = from[k];
            ++k;
        }
        return static_cast<int32_t>(k);
    }
    if (k + 8 <= n) {
        const uint64_t flags = nonPlainFlags(from + k);
        std::memcpy(to + k, from + k, 8);
        if (flags != 0) return static_cast<int32_t>(k + firstFlagged(flags));
        k += 8;
    }
    if (k == n) return limit;
    // The last eight bytes of the limit, overlapping what was checked, which
    // holds no flag.
    const uint64_t flags = nonPlainFlags(from + limit - 8);
    std::memcpy(to + limit - 8, from + limit - 8, 8);
    return flags == 0 ? limit : limit - 8 + firstFlagged(flags);
}

#endif

// Two blocks, 32 bytes, are looked at together where kPairReach bytes lie in
// front of the bound of the buffers read or written: the 16 spare bytes
// behind the bound hold the rest.
constexpr ptrdiff_t kPairReach = 15;
constexpr int32_t kPairBytes = 32;

#if defined(__SSE2__)

// The length of the leading run of bytes 32 to 127 of the 32 bytes at
// `from`, 32 when all of them are; the two blocks without a branch between
// them.
[[gnu::always_inline]] inline int32_t plainPairPrefix(const uint8_t* from) {
    const uint32_t flags = nonPlainBits(loadBlock(from)) | (nonPlainBits(loadBlock(from + 16)) << 16);
    return std::countr_zero(flags);
}

// plainPairPrefix that copies the 32 bytes to `to`.
[[gnu::always_inline]] inline int32_t copyPlainPair(const uint8_t* from, uint8_t* to) {
    const __m128i b0 = loadBlock(from);
    const __m128i b1 = loadBlock(from + 16);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to), b0);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to + 16), b1);
    return std::countr_zero(nonPlainBits(b0) | (nonPlainBits(b1) << 16));
}

#else

[[gnu::always_inline]] inline int32_t plainPairPrefix(const uint8_t* from) { return plainPrefix(from, kPairBytes); }

[[gnu::always_inline]] inline int32_t copyPlainPair(const uint8_t* from, uint8_t* to) {
    std::memcpy(to, from, kPairBytes);
    return plainPrefix(from, kPairBytes);
}

#endif

// A run may reach the right margin itself, but a space there is dropped
// rather than written: the run then ends in front of it.
int32_t stopShortOfDroppedSpace(int column, int rightMargin, const uint8_t* run, int32_t k) {
    if (k > 0 && column + k > rightMargin && run[k - 1] == ' ') return k - 1;
    return k;
}

int32_t stopShortOfDroppedSpace(const ConversionState& s, const uint8_t* run, int32_t k) {
    return stopShortOfDroppedSpace(s.column, s.rightMargin, run, k);
}

// The same for pushed-back bytes, newest first below `top`, copied to `to`
// as they are met; `stacked` of them lie below the top. Whole blocks of 16
// are taken while the stack holds them, reversed into the order of taking.
//
// A stack of 4 to 8 bytes, as the look for a command behind another leaves
// it, is taken as one word, with no branch for each byte: its top four bytes
// and its bottom four, which overlap where it holds fewer than 8, both lie
// inside the stack.
int32_t copyPushedBackPrefix(const uint8_t* top, int32_t limit, int32_t stacked, uint8_t* to) {
    if constexpr (std::endian::native == std::endian::little) {
        if (stacked >= 4 && stacked <= 8) {
            uint32_t upper;
            uint32_t lower;
            std::memcpy(&upper, top - 4, sizeof upper);
            std::memcpy(&lower, top - stacked, sizeof lower);
            // The stack's bytes in their order, ending at the top: byte j of
            // the word is top[j - 8]; those below the stack are 0, and the
            // bytes both halves hold are the same.
            const uint64_t stack = (uint64_t{upper} << 32) | (uint64_t{lower} << (8 * (8 - stacked)));
            const uint64_t taken = reversedWord(stack);  // the newest byte lowest
            std::memcpy(to, &taken, sizeof taken);
            // The bytes past the limit or the stack count as flagged.
            const int32_t n = std::min(limit, stacked);
            const uint64_t beyond = n < 8 ? (0x80 * kOnes) << (8 * n) : 0;
            return std::countr_zero(nonPlainWordFlags(taken) | beyond) / 8;
        }
    }
    int32_t k = 0;
#if defined(__SSE2__)
    for (; k < limit && k + 16 <= stacked; k += 16) {
        const __m128i v = loadBlock(top - k - 16);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to + k), reversedSixteen(v));
        // The first byte taken is the block's last.
        if (const unsigned flagged = nonPlainBits(v); flagged != 0) {
            return std::min(limit, k + std::countl_zero(flagged) - 16);
        }
    }
    if (k >= limit) return limit;
#else
    // Without the blocks the depth of the stack is not needed.
    static_cast<void>(stacked);
#endif
    for (; k < limit; ++k) {
        const uint8_t b = top[-1 - k];
        if (b < 32 || b > 127) break;
        to[k] = b;
    }
    return k;
}

// Where the pairs of eight characters under the attribute go, by the bits of
// those that are not spaces (the first lowest): the offset of each one's
// first byte, the length of all eight and the marks of the attribute bytes
// by offset. A space takes one byte, any other character two.
struct PairPlaces {
    uint8_t offset[8];
    uint8_t length;
    uint16_t marks;
};

constexpr std::array<PairPlaces, 256> kPairPlaces = [] {
    std::array<PairPlaces, 256> places{};
    for (uint32_t paired = 0; paired < 256; ++paired) {
        PairPlaces& p = places[paired];
        uint32_t offset = 0;
        for (uint32_t i = 0; i < 8; ++i) {
            p.offset[i] = static_cast<uint8_t>(offset);
            if (((paired >> i) & 1) != 0) {
                p.marks = static_cast<uint16_t>(p.marks | (1u << (offset + 1)));
                offset += 2;
            } else {
                offset += 1;
            }
        }
        p.length = static_cast<uint8_t>(offset);
    }
    return places;
}();

// A stretch of 16 characters under the attribute, the most whose bytes and
// marks fit one word of the map's size: each one's encoded byte followed by
// the attribute byte it leaves, into pairs[0, 32), as if none were a space.
// Returns the bits of those that are not spaces, the first lowest.
constexpr int32_t kAttributedStretch = 16;

#if defined(__SSE2__)

[[gnu::always_inline]] inline uint32_t encodeAttributedStretch(const uint8_t* from, uint8_t fixed, uint8_t* pairs) {
    const __m128i c = loadBlock(from);
    const __m128i spaces = _mm_cmpeq_epi8(c, _mm_set1_epi8(static_cast<char>(kSpace)));
    // c | 0xC0 is c | 0x80 for 64 to 127, whose bit 6 is set.
    const __m128i encoded = _mm_or_si128(c, _mm_andnot_si128(spaces, _mm_set1_epi8(static_cast<char>(0xC0))));
    // Bit 6 of each byte moved to bit 4: the bits that the shift moves in
    // from the neighbouring byte land above it and are masked off.
    const __m128i high = _mm_and_si128(_mm_srli_epi16(c, 2), _mm_set1_epi8(0x10));
    const __m128i attribute = _mm_or_si128(high, _mm_set1_epi8(static_cast<char>(fixed)));
    _mm_store_si128(reinterpret_cast<__m128i*>(pairs), _mm_unpacklo_epi8(encoded, attribute));
    _mm_store_si128(reinterpret_cast<__m128i*>(pairs + 16), _mm_unpackhi_epi8(encoded, attribute));
    return static_cast<uint32_t>(_mm_movemask_epi8(spaces)) ^ 0xFFFFu;
}

#else

[[gnu::always_inline]] inline uint32_t encodeAttributedStretch(const uint8_t* from, uint8_t fixed, uint8_t* pairs) {
    uint32_t paired = 0;
    for (int32_t i = 0; i < kAttributedStretch; ++i) {
        const uint32_t c = from[i];
        const uint32_t notSpace = c != kSpace ? 1u : 0u;
        pairs[2 * i] = static_cast<uint8_t>(notSpace != 0 ? c | 0xC0u : c);
        pairs[2 * i + 1] = static_cast<uint8_t>(fixed | ((c >> 2) & 0x10u));
        paired |= notSpace << i;
    }
    return paired;
}

#endif

// Characters of a run under the attribute, from `from` to the stream's end:
// each but a space becomes its encoded byte and the attribute byte, a pair
// the wrap keeps together. A stretch at a time, its pairs put together first,
// then eight at a time each put where kPairPlaces says, with no branch on
// which are spaces: the second byte of a space lies past it, where the next
// byte goes, and those of the characters past the run (taken as spaces) lie
// behind the stream's end, at most 15 bytes past the run's room, inside the
// half's spare bytes. The marks of the positions written are forgotten and
// the new ones made a stretch at a time; the run stays within a stretch of
// the stream shorter than the map's reach, so that leaves what byte-by-byte
// writing would. Whole blocks of 16 are read, up to 15 bytes behind the run,
// inside the buffer's spare bytes. Returns the number of bytes written; the
// stream's end is left to the caller.
uint32_t writeAttributedRun(RunContext& rc, const uint8_t* from, int32_t k, uint8_t* const first) {
    WrapState& w = rc.wrap;
    // The stores of the text may alias the state: what the loop needs stays
    // in locals.
    const uint32_t start = streamPosition(rc);
    // An encoded character leaves the attribute byte's other bits as they
    // are: bit 4 tells whether it was one of 64 to 127 (encodeAttributed).
    const auto fixed = static_cast<uint8_t>(rc.state.attributeByte & ~0x10);
    uint8_t attribute = rc.state.attributeByte;
    uint8_t* to = first;
    for (int32_t done = 0; done < k; done += kAttributedStretch) {
        const int32_t n = std::min(k - done, kAttributedStretch);
        alignas(16) uint8_t pairs[2 * kAttributedStretch];
        const uint32_t paired = encodeAttributedStretch(from + done, fixed, pairs) & ((1u << n) - 1);
        // The first group of eight every time; the second only where the
        // run reaches into it: its bytes otherwise lie behind the stream's
        // end and are never read.
        const PairPlaces& low = kPairPlaces[paired & 0xFFu];
        const PairPlaces& high = kPairPlaces[paired >> 8];
        for (int32_t i = 0; i < 8; ++i) std::memcpy(to + low.offset[i], pairs + 2 * i, 2);
        uint8_t* const second = to + low.length;
        if (n > 8) {
            for (int32_t i = 0; i < 8; ++i) std::memcpy(second + high.offset[i], pairs + 16 + 2 * i, 2);
        }
        const uint64_t marks = low.marks | (uint64_t{high.marks} << low.length);
        // The characters past the run took one byte each.
        const auto written = static_cast<uint32_t>(low.length + high.length - (kAttributedStretch - n));
        replacePairMarks(w, start + static_cast<uint32_t>(to - first), written, marks, written - static_cast<uint32_t>(n));
        to += written;
        // The attribute byte the last character that is not a space leaves,
        // chosen without a branch (a stretch of spaces leaves it as it is).
        const uint8_t left = pairs[2 * (31 - std::countl_zero(paired | 1u)) + 1];
        attribute = paired != 0 ? left : attribute;
    }
    rc.state.attributeByte = attribute;
    return static_cast<uint32_t>(to - first);
}

// writeText of one byte, in place while the half has room beyond it.
void writeTextByte(RunContext& rc, uint8_t byte) {
    if (!putTextByteInPlace(rc, byte)) writeText(rc, &byte, 1);
}

// The character (not a space) whose reservation wraps the line, or the first
// one after a space dropped at the margin, written as the byte-by-byte path
// writes it: encoded and followed by the attribute byte while one is on.
// Returns the byte that path leaves in the work buffer.
uint8_t writeWrappingCharacter(RunContext& rc, uint8_t c) {
    ConversionState& s = rc.state;
    if (s.attributeByte == 0) {
        reserveColumns(rc, 1);
        writeTextByte(rc, c);
        return c;
    }
    const uint8_t encoded = encodeAttributed(s.attributeByte, c);
    reserveColumns(rc, 1);
    writeText(rc, &encoded, 1);
    writeText(rc, &s.attributeByte, 1);
    markAttributePair(rc);
    return s.attributeByte;
}

// The room of a run of plain text copied from `from` to `to`: every byte of it
// finds the column at most at the margin; none while a dropped space left a
// break.
ptrdiff_t plainRoom(const uint8_t* from, const uint8_t* stop, const uint8_t* to, const uint8_t* limit, int16_t column,
                    int16_t right, bool droppedBreak) {
    if (droppedBreak) return 0;
    return std::min({stop - from, limit - to, ptrdiff_t{right} - column + 1});
}

// The i of the byte that cuts in the look-back when one byte travels, the
// column one past the margin (lookBackInReach).
constexpr int kOneTravellingCutAt = cutAtFor(1);

// The line in [lineBegin, end), one byte travelling and no space from the byte
// in front of it down to the cut, ends in front of the cut where a character
// stands there: the bytes from the cut on move one byte up to make room for
// the line end, as wrapInMemory moves them. Returns where the line end goes,
// nothing written yet, or nullptr (nothing moved) where the wrap needs more.
[[gnu::noinline]] uint8_t* cutInFrontOfLastBytes(uint8_t* end, const uint8_t* lineBegin, uint8_t lineEndByte) {
    uint8_t* const cut = cutInReach(end, 1);
    if (!lineEndFitsInPlace(cut, lineBegin, lineEndByte)) return nullptr;
    std::memmove(cut + 1, cut, static_cast<size_t>(kOneTravellingCutAt + 1));
    return cut;
}

// Plain text from the input buffer while neither an attribute nor a pair mark
// is about, line after line: runs of characters up to the margin, the spaces
// dropped there and the wraps that only turn the break point into the line
// end, each as the byte-by-byte path would make it. The caller has copied the
// first run already: k bytes of its room, which reach the margin, the budget
// or the half's end (k == room) or leave nothing (room <= 0). The counts are
// kept in locals (the stores of the text would make them be read anew each
// time) and given back at the end. Stops in front of whatever else comes;
// *more tells whether that is a plain character, which the caller's loop may
// take.
[[gnu::noinline]] int32_t copyPlainLines(RunContext& rc, const uint8_t* stop, uint8_t* limit, ptrdiff_t room,
                                          int32_t k, bool* more) {
    ConversionState& s = rc.state;
    WrapState& w = rc.wrap;
    const uint8_t* const first = inputRunStart(rc);
    const HalfInPlace inPlace = currentHalfInPlace(rc);
    uint8_t* const start = inPlace.end;
    const uint8_t* const half = inPlace.start;
    const uint32_t startCount = streamPosition(rc);
    const int16_t right = s.rightMargin;
    const int16_t left = s.leftMargin;
    const uint8_t lineEndByte = s.lineEndByte;
    // The look-back reaches no further than maxLineWidth (lookBackInReach).
    const int widthReach = lookBackReach(s.maxLineWidth);
    // The lines below wrap the common way only where the look-back for one
    // travelling byte stays inside that reach, and where the column one past
    // the margin does not wrap around.
    const bool commonWraps = kOneTravellingCutAt < widthReach && right < std::numeric_limits<int16_t>::max();
    const uint8_t* from = first;
    uint8_t* to = start;
    int16_t column = s.column;
    bool droppedBreak = w.droppedSpaceBreak;
    uint32_t lineStart = w.lineStart;
    int16_t lines = 0;
    // One pass a line: the run up to the margin, then the byte that meets it,
    // then the next line's run.
    for (;;) {
        // The lines that end the common way, one after the other, while the
        // current line lies in the half: its run reaches the margin, clear of
        // the budget's and the half's end, and the line end goes on the space
        // dropped at the margin, on the one that follows it, on the break
        // point the look-back finds or in front of the cut where it finds
        // none, with a character in front of it. The character that wraps is
        // the next after the line end. Anything else goes on to the pass
        // below with the run of its line copied.
        if (const uint32_t lineBytes = startCount + static_cast<uint32_t>(to - start) - lineStart;
            commonWraps && room > 0 && k == room && lineBytes <= static_cast<uint32_t>(to - half)) {
            uint8_t* lineBegin = to - lineBytes;
            bool atStop = false;
            // The room of the run is the margin's distance, clear of the ends.
            // Every line here takes as many bytes as it writes, or one fewer
            // where it is cut, so one bound keeps both ends: how near the
            // budget's end lies to the first byte, or the half's end to the
            // byte written, whichever is nearer, one less for each cut.
            ptrdiff_t margin = ptrdiff_t{right} - column + 1;
            const uint8_t* bound = from + std::min(stop - from, limit - to);
            for (bool common = k == room && room == margin && margin + 2 <= bound - from; common;
                 common = k == room) {
                uint8_t* end = to + margin;
                const uint8_t* next = from + margin + 1;
                uint8_t wrapping = from[margin];
                uint8_t* lineEnd = nullptr;
                if (end[-1] == kSpace) {
                    lineEnd = end - 1;
                } else if (wrapping == kSpace) {
                    lineEnd = end;
                    wrapping = *next++;
                }
                if (wrapping <= kSpace || wrapping > 127) [[unlikely]] break;
                if (lineEnd == nullptr) {
                    // One byte travels: the look-back in reach (commonWraps
                    // holds its reach).
                    if (end - lineBegin <= kOneTravellingCutAt) [[unlikely]] break;
                    lineEnd = breakPointInReach(end, 1);
                    if (lineEnd == nullptr) [[unlikely]] {
                        // No space down to the cut: the line is cut. It
                        // writes one byte more than it takes, which the
                        // bound keeps.
                        lineEnd = cutInFrontOfLastBytes(end, lineBegin, lineEndByte);
                        if (lineEnd == nullptr) break;
                        ++end;
                        --bound;
                    }
                }
                if (!lineEndFitsInPlace(lineEnd, lineBegin, lineEndByte)) [[unlikely]] break;
                *lineEnd = lineEndByte;
                uint8_t* const tail = std::max(end, lineEnd + 1);
                *tail = wrapping;
                to = tail + 1;
                from = next;
                column = static_cast<int16_t>(left + static_cast<int>(tail - lineEnd) - 2);
                lineBegin = lineEnd + 1;
                ++lines;
                if (from == stop) [[unlikely]] {
                    atStop = true;
                    break;
                }
                margin = ptrdiff_t{right} - column + 1;
                if (margin <= 0 || margin + 2 > bound - from) [[unlikely]] {
                    room = plainRoom(from, stop, to, limit, column, right, false);
                    if (room > 0) k = copyPlainPrefix(from, static_cast<int32_t>(room), to);
                    break;
                }
                room = margin;
#if defined(__SSE2__)
                if (static_cast<uint64_t>(margin - kLineRunLow) <= static_cast<uint64_t>(kLineRunHigh - kLineRunLow) &&
                    bound - from >= kLineRunReach) {
                    k = copyPlainLineRun(from, static_cast<int32_t>(room), to);
                    continue;
                }
#endif
                k = copyPlainPrefix(from, static_cast<int32_t>(room), to);
            }
            lineStart = startCount + static_cast<uint32_t>(lineBegin - start);
            if (atStop) break;
        }
        if (room > 0) {
            if (k < room) {
                // A byte that only the byte-by-byte path takes: the run
                // stops short of the margin in front of it.
                from += k;
                to += k;
                column = static_cast<int16_t>(column + k);
                break;
            }
            k = stopShortOfDroppedSpace(column, right, from, k);
            from += k;
            to += k;
            column = static_cast<int16_t>(column + k);
            if (from == stop) break;
        }
        const uint8_t c = *from;
        if (c < 32 || c > 127) break;
        const uint32_t count = startCount + static_cast<uint32_t>(to - start);
        if (c == kSpace) {
            // In front of the margin a space ends the run only at the half's
            // end; past a break the byte-by-byte path clears the break.
            if (column < right) break;
            // A dropped space; the break it leaves depends on the byte in
            // front of it, which may lie in the other half.
            if (count > lineStart) {
                if (to == half) break;
                if (to[-1] != kSpace) droppedBreak = true;
            }
            ++from;
        } else {
            // Anything else in front of the margin ends the run only at the
            // half's end.
            if (!droppedBreak && column <= right) break;
            // The character wraps the line: the line end, perhaps one more
            // byte, and the character itself.
            const uint32_t lineBytes = count - lineStart;
            if (lineBytes == 0 || lineBytes > static_cast<uint32_t>(to - half) || limit - to < 2) break;
            uint8_t* const lineEnd = plainLineEnd(column, right, widthReach, droppedBreak, lineEndByte, to - lineBytes, to);
            if (lineEnd == nullptr) break;
            *lineEnd = lineEndByte;
            if (lineEnd == to) ++to;
            // The bytes behind the line end begin the new line, the column one
            // less than they take and without the wrapping character's.
            const auto carried = static_cast<int>(to - lineEnd) - 1;
            ++lines;
            lineStart = startCount + static_cast<uint32_t>(to - start) - static_cast<uint32_t>(carried);
            droppedBreak = false;
            column = static_cast<int16_t>(left + carried - 1);
            *to++ = c;
            ++from;
        }
        if (from == stop) break;
        room = plainRoom(from, stop, to, limit, column, right, droppedBreak);
        if (room > 0) k = copyPlainPrefix(from, static_cast<int32_t>(room), to);
    }
    *more = from < stop && *from >= 32 && *from <= 127;
    const auto taken = static_cast<int32_t>(from - first);
    if (taken == 0) return 0;
    const auto written = static_cast<uint32_t>(to - start);
    takeQuietRun(rc, taken);
    moveStreamEndBy(rc, static_cast<int32_t>(written));
    s.column = column;
    s.lineCount = static_cast<int16_t>(s.lineCount + lines);
    w.droppedSpaceBreak = droppedBreak;
    w.lineStart = lineStart;
    // The byte-by-byte path leaves the last byte read in the work buffer.
    s.workBuffer[0] = from[-1];
    return taken;
}

// The bytes of a command taken behind a run of k bytes from `from`, with
// `budget` bytes at `from` clear of the refill and the progress step: 5 where
// a token buffer is given and the command's ESC, GS and token stand within
// the budget behind the run (none of them then reaches the step), their token
// put into the buffer as the main loop would put it; otherwise none, and the
// work buffer left with `last`, the byte the byte-by-byte path leaves there.
[[gnu::always_inline]] inline int32_t takeCommandBehind(RunContext& rc, const uint8_t* from, int64_t budget, int32_t k,
                                                        uint8_t* token, bool* tokenTaken, uint8_t last) {
    constexpr int32_t kCommandLead = 5;
    if (token != nullptr && budget - k >= kCommandLead && leadsCommand(from + k)) {
        copyCommandToken(from + k, token);
        *tokenTaken = true;
        return kCommandLead;
    }
    rc.state.workBuffer[0] = last;
    return 0;
}

[[gnu::always_inline]] inline int32_t takeCommandBehind(RunContext& rc, const uint8_t* from, int64_t budget, int32_t k,
                                                        uint8_t* token, bool* tokenTaken) {
    return takeCommandBehind(rc, from, budget, k, token, tokenTaken, from[k - 1]);
}

// The plain text of copyPlainLines, its first run taken here: most often, as
// between the commands of a command stream, that run is all there is, and it
// ends in front of a command well short of the margin. Such a run may follow
// an attributed one on its line: it forgets the pair marks where it goes.
// Anything longer goes on to copyPlainLines only without pair marks; with
// them it is left to the caller's loop (*more, nothing taken).
[[gnu::always_inline]] inline int32_t copyPlainText(RunContext& rc, int64_t budget, bool* more, uint8_t* token,
                                                    bool* tokenTaken) {
    ConversionState& s = rc.state;
    const uint8_t* const from = inputRunStart(rc);
    const uint8_t* const stop = from + budget;
    const HalfInPlace half = currentHalfInPlace(rc);
    uint8_t* const to = half.end;
    // The byte that would fill the half is left for the switch.
    uint8_t* const limit = half.limit - 1;
    const ptrdiff_t clear = std::min(stop - from, limit - to);
    const ptrdiff_t margin = rc.wrap.droppedSpaceBreak ? 0 : ptrdiff_t{s.rightMargin} - s.column + 1;
    const ptrdiff_t room = std::min(clear, margin);
    int32_t k = 0;
    if (clear >= kPairReach) {
        // The first 32 bytes checked together: a run shorter than that and
        // than the room, the commonest between commands, costs no branch on
        // its length. A byte other than a plain character may come first.
        k = copyPlainPair(from, to);
        // One branch for both bounds, which vary from run to run.
        if ((k >= room) | (k >= kPairBytes)) {
            if (room <= kPairBytes) {
                k = static_cast<int32_t>(std::max<ptrdiff_t>(room, 0));
            } else {
                k = kPairBytes + copyPlainPrefix(from + kPairBytes, static_cast<int32_t>(room - kPairBytes),
                                                 to + kPairBytes);
            }
        }
    } else if (room > 0) {
        k = copyPlainPrefix(from, static_cast<int32_t>(room), to);
    }
    if (k < room) {
        *more = false;
        if (k == 0) return 0;
        forgetPairMarks(rc.wrap, streamPosition(rc), static_cast<uint32_t>(k));
        const int32_t taken = k + takeCommandBehind(rc, from, budget, k, token, tokenTaken);
        takeQuietRun(rc, taken);
        moveStreamEndBy(rc, k);  // the run was copied to the stream's end
        s.column = static_cast<int16_t>(s.column + k);
        return k;
    }
    if (rc.wrap.pairMarks != 0) {
        *more = true;
        return 0;
    }
    return copyPlainLines(rc, stop, limit, room, k, more);
}

// copyPlainText for the text behind a wrap that the caller's loop took: out of
// line, so that the first run's way stays inlined into the main loop. A
// command behind the text is left to the main loop.
[[gnu::noinline]] int32_t copyPlainTextOn(RunContext& rc, int64_t budget, bool* more) {
    bool commandTaken = false;
    return copyPlainText(rc, budget, more, nullptr, &commandTaken);
}

// The first run of attributed text when it ends, short of the margin and of
// the 32 characters looked at, in front of a byte that the loop of
// copyBufferedText would stop at, as between the commands of a command
// stream: its bytes, or -1 for any other run (nothing taken).
int32_t copyShortAttributedRun(RunContext& rc, int64_t budget, uint8_t* token, bool* tokenTaken) {
    ConversionState& s = rc.state;
    const uint8_t* const from = inputRunStart(rc);
    if (budget < kPairReach) return -1;
    const HalfInPlace half = currentHalfInPlace(rc);
    // Every character finds the column at most at the margin, and two bytes
    // for each stay clear of the byte that fills the half.
    ptrdiff_t room = std::min<ptrdiff_t>({static_cast<ptrdiff_t>(budget), ptrdiff_t{s.rightMargin} - s.column + 1,
                                          (half.limit - half.end - 1) / 2, kPairBytes});
    if (rc.wrap.droppedSpaceBreak) room = 0;
    const int32_t k = plainPairPrefix(from);
    if (k >= room) return -1;
    if (k == 0) return 0;
    const uint32_t written = writeAttributedRun(rc, from, k, half.end);
    moveStreamEndBy(rc, static_cast<int32_t>(written));
    // The byte-by-byte path leaves the last byte written in the work buffer:
    // the attribute byte behind an attributed character.
    const int32_t taken = k + takeCommandBehind(rc, from, budget, k, token, tokenTaken, half.end[written - 1]);
    takeQuietRun(rc, taken);
    s.column = static_cast<int16_t>(s.column + k);
    return k;
}

int32_t copyBufferedLines(RunContext& rc, int64_t budget, bool attributed);

// Text from the input buffer, line after line: runs of characters up to the
// margin (under the attribute each but a space becomes a pair), the spaces
// dropped there and the characters whose reservation wraps the line, each as
// the byte-by-byte path would take it, until a byte that only that path may
// take.
int32_t copyBufferedText(RunContext& rc, uint8_t* token, bool* tokenTaken) {
    const ConversionState& s = rc.state;
    // Only the taking of input bytes moves the budget.
    int64_t budget = quietRunLength(rc);
    if (budget <= 0) return 0;
    // An attribute stays on through the text: only commands clear it.
    const bool attributed = s.attributeByte != 0;
    // Plain text never marks a pair: it takes the shorter way first, and a
    // plain character that way leaves comes here; so does a short attributed
    // run.
    int32_t total = 0;
    if (!attributed) {
        bool more = false;
        total = copyPlainText(rc, budget, &more, token, tokenTaken);
        if (!more) return total;
        budget -= total;
    } else if (const int32_t k = copyShortAttributedRun(rc, budget, token, tokenTaken); k >= 0) {
        return k;
    }
    return total + copyBufferedLines(rc, budget, attributed);
}

// The rest of copyBufferedText's text, `budget` bytes of the buffer still
// clear, with the bytes it takes the one the byte-by-byte path leaves in the
// work buffer: out of line, so that the way of the first run stays short in
// the main loop.
[[gnu::noinline]] int32_t copyBufferedLines(RunContext& rc, int64_t budget, bool attributed) {
    ConversionState& s = rc.state;
    int32_t total = 0;
    uint8_t last = 0;
    // The current half, moved on here as the runs go in; anew after a call
    // that writes.
    HalfInPlace half = currentHalfInPlace(rc);
    while (s.cancelFlag == 0) {
        if (budget <= 0) break;
        const uint8_t* const from = inputRunStart(rc);
        const uint8_t c = *from;
        if (c < 32 || c > 127) break;
        if (c == kSpace && s.column >= s.rightMargin) {
            takeQuietRun(rc, 1);
            // The break it leaves depends on the byte in front of it.
            if (half.end > half.start && streamPosition(rc) > rc.wrap.lineStart) {
                if (half.end[-1] != kSpace) rc.wrap.droppedSpaceBreak = true;
            } else {
                noteDroppedSpace(rc);
            }
            last = c;
            ++total;
            --budget;
            continue;
        }
        if (rc.wrap.droppedSpaceBreak || s.column > s.rightMargin) {
            // A space here clears the break; the byte-by-byte path does that.
            if (c == kSpace) break;
            takeQuietRun(rc, 1);
            last = writeWrappingCharacter(rc, c);
            half = currentHalfInPlace(rc);
            ++total;
            --budget;
            if (budget > 0 && !attributed && rc.wrap.pairMarks == 0) {
                // Plain text goes on line after line the shorter way, as it
                // began, where no pair mark is about and a byte is left
                // short of the refill and the progress step.
                bool more = false;
                const int32_t k = copyPlainTextOn(rc, budget, &more);
                half = currentHalfInPlace(rc);
                if (k > 0) {
                    last = s.workBuffer[0];
                    total += k;
                    budget -= k;
                }
                if (!more) break;
            }
            continue;
        }
        // Every byte of the run finds the column at most at the margin, and
        // the byte that fills the half is left for the switch: two bytes for
        // each attributed character.
        int64_t room = std::min<int64_t>(budget, static_cast<int64_t>(s.rightMargin) - s.column + 1);
        if (attributed) {
            room = std::min<int64_t>(room, (half.limit - half.end - 1) / 2);
            room = std::min<int64_t>(room, kPairMapPositions / 2 - 1);
        } else {
            room = std::min<int64_t>(room, half.limit - half.end - 1);
        }
        if (room <= 0) break;
        int32_t k = 0;
        uint32_t written = 0;
        if (attributed) {
            k = stopShortOfDroppedSpace(s, from, plainPrefix(from, static_cast<int32_t>(room)));
            if (k == 0) break;
            written = writeAttributedRun(rc, from, k, half.end);
        } else {
            k = stopShortOfDroppedSpace(s, from, copyPlainPrefix(from, static_cast<int32_t>(room), half.end));
            if (k == 0) break;
            written = static_cast<uint32_t>(k);
            forgetPairMarks(rc.wrap, streamPosition(rc), written);
        }
        takeQuietRun(rc, k);
        moveStreamEndBy(rc, static_cast<int32_t>(written));
        s.column = static_cast<int16_t>(s.column + k);
        // The byte-by-byte path leaves the last byte written in the work
        // buffer: the attribute byte behind an attributed character.
        half.end += written;
        last = half.end[-1];
        total += k;
        budget -= k;
    }
    if (total > 0) s.workBuffer[0] = last;
    return total;
}

// Plain pushed-back bytes up to the margin; those that overflowed the stack,
// attributed ones and those that wrap are left to the byte-by-byte path.
int32_t copyPushedBackText(RunContext& rc) {
    ConversionState& s = rc.state;
    const PushedBack pushed = lookPushedBack(rc);
    if (s.attributeByte != 0 || rc.wrap.droppedSpaceBreak || s.column > s.rightMargin || pushed.count == 0) {
        return 0;
    }
    const HalfInPlace half = currentHalfInPlace(rc);
    // Every byte must find the column at most at the margin (anything past it
    // wraps); the byte that fills a half brings the switch, the byte that
    // reaches the threshold a progress step.
    int64_t room = static_cast<int64_t>(s.rightMargin) - s.column + 1;
    room = std::min<int64_t>(room, pushed.count);
    room = std::min<int64_t>(room, half.limit - half.end - 1);
    room = std::min<int64_t>(room, quietCountLength(rc));
    if (room <= 0) return 0;

    int32_t k = copyPushedBackPrefix(pushed.bytes + pushed.count, static_cast<int32_t>(room), pushed.count, half.end);
    k = stopShortOfDroppedSpace(s, half.end, k);
    if (k == 0) return 0;
    takePushedBackRun(rc, k);
    forgetPairMarks(rc.wrap, streamPosition(rc), static_cast<uint32_t>(k));
    moveStreamEndBy(rc, k);
    s.column = static_cast<int16_t>(s.column + k);
    // The byte-by-byte path leaves the last byte in the work buffer.
    s.workBuffer[0] = half.end[k - 1];
    return k;
}

// A plain character stands next in the input buffer. Past the buffer's end
// after a failed refill, which the byte-by-byte path retries, and once the end
// is met (or without a buffer), none does.
bool plainNextInBuffer(const InputRun& rc) {
    const int16_t next = nextBufferedByte(rc);
    return next >= 32 && next <= 127;
}

// The shortcuts may take bytes: the run goes on, the output stream is open and
// the byte-by-byte path is not asked for.
bool shortcutsOpen(const RunContext& rc) {
    return rc.state.cancelFlag == 0 && currentHalfInPlace(rc).start != nullptr;
}

// copyPlainRun, and with a token buffer copyPlainRunAndToken.
[[gnu::always_inline]] inline int32_t copyPlainRunBefore(RunContext& rc, uint8_t* token, bool* tokenTaken) {
    int32_t k = 0;
    if (!pushedBackWaiting(rc)) {
        // A command (or a control byte) next, as after every word of a
        // command stream and between the commands themselves: none of the
        // paths would take it. That is looked at first, the cheapest way out.
        if (!plainNextInBuffer(rc)) return 0;
    } else {
        if (!shortcutsOpen(rc)) return 0;
        k = copyPushedBackText(rc);
        // Text that a handler looked at and gave back goes on in the buffer
        // most often: the rest of its run is taken too, as the next pass
        // would take it.
        if (k == 0 || pushedBackWaiting(rc) || !plainNextInBuffer(rc)) return k;
    }
    if (!shortcutsOpen(rc)) return k;
    return k + copyBufferedText(rc, token, tokenTaken);
}

}  // namespace

int32_t copyPlainRun(RunContext& rc) {
    bool tokenTaken = false;
    return copyPlainRunBefore(rc, nullptr, &tokenTaken);
}

bool copyPlainRunAndToken(RunContext& rc, uint8_t* buffer) {
    bool tokenTaken = false;
    copyPlainRunBefore(rc, buffer, &tokenTaken);
    return tokenTaken;
}

}  // namespace mrxt
