// Line filling and the lazy word wrap at the right margin.
#pragma once

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

#include "core/conversion_state.h"
#include "core/status.h"
#include "format/body_bytes.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace mrxt {

struct OutputRun;

constexpr int kCarryCapacity = 96;
// A run of non-spaces is cut once the look-back reaches this far left of the
// right margin.
constexpr int kCutReach = 20;
constexpr uint32_t kPairMapPositions = 512;

struct WrapState {
    uint8_t carry[kCarryCapacity] = {};  // bytes taken back in one wrap, newest first, and the break mark
    // carryPaired[i]: carry[i] is the attribute byte of an attributed pair.
    bool carryPaired[kCarryCapacity] = {};
    // Set when the text path dropped a space at the margin right after a
    // non-space: the next reservation for anything but a space breaks there.
    bool droppedSpaceBreak = false;
    // Which recent body positions hold the attribute byte of an attributed
    // pair; indexed by stream position modulo the size, kept by the writers.
    uint64_t pairMap[kPairMapPositions / 64] = {};  // one bit per position
    uint32_t pairMarks = 0;  // bits set in pairMap: text without attributes never looks at the map
    // Stream position (byteCount) of the first byte of the current line: the
    // look-back never takes back a byte in front of it.
    uint32_t lineStart = 0;
};

// Reserves n columns for the bytes the caller writes next; wraps the line
// first when column already lies beyond rightMargin. Returns 0.
int16_t reserveColumns(OutputRun& rc, int16_t n, FileHandle file);
// The same reservation of one column, made for a space.
int16_t reserveSpaceColumn(OutputRun& rc, FileHandle file);
// The last two body bytes written are an attributed character and its
// attribute byte; the wrap keeps them together.
void markAttributePair(OutputRun& rc);
// The text path dropped a space at or beyond the right margin.
void noteDroppedSpace(OutputRun& rc);

// A line end has just been written: the next byte starts the current line,
// and a break left by a dropped space is void.
void noteLineEnd(OutputRun& rc);

// The pair marks by stream position. Every byte put into the stream forgets
// the mark of its position, so a mark never outlives the byte it was made for.
bool isAttributeByteAt(const OutputRun& rc, uint32_t position);
void markAttributeByteAt(OutputRun& rc, uint32_t position);
void forgetAttributeByteAt(OutputRun& rc, uint32_t position);
// The same for the count positions from `position` on.
void forgetAttributeBytes(OutputRun& rc, uint32_t position, uint32_t count);
void forgetPairMarksSpanning(WrapState& w, uint32_t position, uint32_t count);

// forgetAttributeBytes for the writers of runs, inline: most runs lie within
// one word of the map, and most find no mark there.
inline void forgetPairMarks(WrapState& w, uint32_t position, uint32_t count) {
    if (w.pairMarks == 0 || count == 0) return;
    const uint32_t first = position & 63;
    if (count <= 64 - first) {
        const uint64_t mask = (~uint64_t{0} >> (64 - count)) << first;
        if ((w.pairMap[(position % kPairMapPositions) >> 6] & mask) == 0) return;
    }
    forgetPairMarksSpanning(w, position, count);
}

// The mark of a position just written whose mark the writer forgot first,
// so that none can stand there yet.
inline void markNewAttributeByte(WrapState& w, uint32_t position) {
    w.pairMap[(position % kPairMapPositions) >> 6] |= uint64_t{1} << (position & 63);
    ++w.pairMarks;
}

// The span positions from `position` on, 1 to 64 of them, written anew:
// their marks forgotten, then those of the bits of `marks` made (bit i for
// position + i), `count` of them. The positions lie in one word of the map or
// in two neighbouring ones, the last word followed by the first; both are
// looked at together, with no branch on which (a map without marks holds no
// bit, so none stands there most often).
inline void replacePairMarks(WrapState& w, uint32_t position, uint32_t span, uint64_t marks, uint32_t count) {
    constexpr uint32_t words = kPairMapPositions / 64;
    const uint64_t range = ~uint64_t{0} >> (64 - span);
    const uint32_t shift = position & 63;
    const uint32_t slot = (position % kPairMapPositions) >> 6;
    const uint32_t next = (slot + 1) % words;
    // The bits that spill into the next word; none when shift is 0.
    const auto spill = [shift](uint64_t bits) { return (bits >> 1) >> (63 - shift); };
    uint64_t low = w.pairMap[slot];
    uint64_t high = w.pairMap[next];
    if (((low & (range << shift)) | (high & spill(range))) != 0) [[unlikely]] {
        forgetPairMarksSpanning(w, position, span);
        low = w.pairMap[slot];
        high = w.pairMap[next];
    }
    w.pairMap[slot] = low | (marks << shift);
    w.pairMap[next] = high | spill(marks);
    w.pairMarks += count;
}

// The look-back over plain text: the column lies past the right margin, the
// bytes taken back that stand at or beyond it travel whatever they are, and
// the cut falls kCutReach + 1 bytes further left, inside maxLineWidth and
// inside the line. The look-back then stops at the first space left of the
// margin or at the cut, and needs no other test.
inline bool lookBackInReach(const ConversionState& s, int column, uint32_t lineBytes) {
    const int travelling = column - s.rightMargin;
    const int cutAt = travelling + kCutReach + 1;  // the i of the byte that cuts
    const int limit = std::clamp<int>(s.maxLineWidth, 0, kCarryCapacity - 2);
    return travelling > 0 && cutAt < limit && static_cast<uint32_t>(cutAt) < lineBytes;
}

#if defined(__SSE2__)

// The last space of [low, high], which spans at least 16 bytes, or nullptr:
// 16 bytes at a time from the top, the lowest block overlapping the one
// above it, whose bytes hold no space by then.
inline uint8_t* lastSpaceIn(uint8_t* low, uint8_t* high) {
    const __m128i spaces = _mm_set1_epi8(static_cast<char>(kSpace));
    uint8_t* block = high - 15;
    for (;;) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block));
        if (const auto bits = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, spaces))); bits != 0) {
            return block + std::bit_width(bits) - 1;
        }
        if (block == low) return nullptr;
        block = block - low >= 16 ? block - 16 : low;
    }
}

#else

// The top bit of each of the eight bytes at `at` that is a space, the first
// byte lowest (a little-endian word). The low seven bits of each byte are
// added apart, so no carry reaches a neighbour: the flags are exact.
inline uint64_t spaceFlags(const uint8_t* at) {
    constexpr uint64_t ones = 0x0101010101010101ull;
    uint64_t w;
    std::memcpy(&w, at, sizeof w);
    const uint64_t x = w ^ (kSpace * ones);
    const uint64_t nonZero = ((x & (0x7F * ones)) + 0x7F * ones) | x;
    return ~nonZero & (0x80 * ones);
}

// The last space of [low, high], which spans at least eight bytes, or nullptr.
inline uint8_t* lastSpaceIn(uint8_t* low, uint8_t* high) {
    if constexpr (std::endian::native != std::endian::little) {
        for (uint8_t* at = high; at >= low; --at) {
            if (*at == kSpace) return at;
        }
        return nullptr;
    }
    // Eight bytes at a time from the top; the lowest word may overlap the one
    // above it, whose bytes hold no space by then.
    uint8_t* word = high - 7;
    for (;;) {
        if (const uint64_t flags = spaceFlags(word); flags != 0) return word + 7 - std::countl_zero(flags) / 8;
        if (word == low) return nullptr;
        word = word - low >= 8 ? word - 8 : low;
    }
}

#endif

// The look-back's window, from the byte in front of the travelling ones down
// to the cut, is wide enough for the search above.
static_assert(kCutReach + 2 >= 16, "the look-back window spans at least 16 bytes");

// Where the wrap of a plain line puts its line end, the line lying in memory
// in [begin, end) without a pair mark, the column at `column`: on the break
// point (a space with a character in front of it), or at `end` where a
// dropped space was the break; nothing moves. nullptr when the wrap needs
// more than that (a cut, a look-back beyond the line, spaces in front of the
// break point).
inline uint8_t* plainLineEnd(const ConversionState& s, int column, bool droppedSpaceBreak, uint8_t* begin,
                             uint8_t* end) {
    uint8_t* lineEnd = end;
    if (!droppedSpaceBreak) {
        if (!lookBackInReach(s, column, static_cast<uint32_t>(end - begin))) return nullptr;
        // From the byte in front of the travelling ones down to the cut.
        uint8_t* const at = end - 1 - (column - s.rightMargin);
        lineEnd = lastSpaceIn(at - kCutReach - 1, at);
        if (lineEnd == nullptr) return nullptr;
    }
    if (lineEnd == begin || lineEnd[-1] == kSpace || lineEnd[-1] == s.lineEndByte) return nullptr;
    return lineEnd;
}

}  // namespace mrxt
