// The wrap rule: where a line that has run past the right margin ends, and
// which of its bytes travel to the next line. Every way of wrapping (the
// wrap a byte at a time, the wrap in memory, plain text taken in place)
// decides by the functions here. They only look at bytes and answer; each
// caller moves the bytes as its way of writing does.
//
// The look-back steps back from the newest byte of the line; the i-th byte
// back stands in column (column - 1 - i), column being where the next byte
// would go:
// - a space left of the right margin is the break point: it is dropped, and
//   the bytes behind it travel;
// - a non-space kCutReach columns left of the margin cuts the line in front
//   of it, where a word is too long to wrap: it travels with those behind it;
// - after maxLineWidth bytes (no more than the carry holds) without a stop,
//   they all travel, also when they were the whole line;
// - a look-back that takes the whole line without a stop cuts at the margin
//   instead: what stands beyond it travels, the rest stays.
// A stop other than a break point never leaves an attribute byte oldest of
// the travelling bytes without its character: an attributed pair never
// splits. Where the text path dropped a space at the margin right after a
// non-space (the dropped-space mark), that space was the break, and nothing
// travels. The old line then loses its trailing spaces (one left with
// nothing keeps a single space) and gets its line end; the travelling bytes
// begin the next line at the left margin.
#pragma once

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

#include "format/body_bytes.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace mrxt {

constexpr int kCarryCapacity = 96;
// A run of non-spaces is cut once the look-back reaches this far left of the
// right margin.
constexpr int kCutReach = 20;

// How far the look-back reaches at the most: maxLineWidth bytes, no more
// than the carry holds with the room a pair needs.
inline int lookBackReach(int maxLineWidth) { return std::clamp<int>(maxLineWidth, 0, kCarryCapacity - 2); }

// How the look-back ended.
enum class LookBack {
    breakPoint,    // a space left of the right margin; it is dropped
    cutMark,       // a run of non-spaces reached too far left: an artificial break
    fullWidth,     // the whole reach taken back without a stop
    lineStart,     // every byte of the current line taken back without a stop
    droppedSpace,  // the dropped-space mark: the break was made already
};

// Where the line ends: the newest `carried` bytes travel; `taken` bytes were
// looked at from the newest back (the carried ones, and the break point when
// one is dropped). After a lineStart stop the taken bytes beyond the carried
// ones stay on the old line.
struct WrapCut {
    LookBack stop;
    int taken;
    int carried;
};

// The look-back a byte at a time over a line seen through `line`:
// line.take(i) makes the i-th byte back available (false: the line holds no
// more), line.at(i) is that byte.
template <class Line>
WrapCut lookBackOver(Line& line, int column, int right, int reach) {
    for (int i = 0;; ++i) {
        // A full reach taken back without a stop is carried whole.
        if (i >= reach) return {LookBack::fullWidth, i, i};
        if (!line.take(i)) return {LookBack::lineStart, i, i};
        if (line.at(i) == kSpace) {
            // A space at or beyond the margin travels with the word.
            if (column - i - 1 < right) return {LookBack::breakPoint, i + 1, i};
        } else if (column - i < right - kCutReach) {
            return {LookBack::cutMark, i + 1, i + 1};
        }
    }
}

// The pairs kept whole, and the cut at the margin after a lineStart stop:
// line.paired(i) tells whether the i-th byte back is the attribute byte of
// an attributed pair.
template <class Line>
[[gnu::always_inline]] inline WrapCut keepPairsWhole(Line& line, WrapCut cut, int column, int right) {
    switch (cut.stop) {
        case LookBack::cutMark:
        case LookBack::fullWidth:
            if (cut.carried > 0 && line.paired(cut.carried - 1) && line.take(cut.carried)) {
                ++cut.carried;
                ++cut.taken;
            }
            break;
        case LookBack::lineStart: {
            // What stands beyond the margin travels; the old line keeps at
            // least one byte, so every wrap ends a line that holds something.
            int k = std::clamp(column - 1 - right, 0, std::max(cut.taken - 1, 0));
            if (k > 0 && line.paired(k - 1)) k = (k + 1 <= cut.taken - 1) ? k + 1 : k - 1;
            cut.carried = k;
            break;
        }
        case LookBack::breakPoint:
        case LookBack::droppedSpace:
            break;
    }
    return cut;
}

// The look-back over a line in memory, in one step where it surely stops
// inside the line and the reach: the column lies past the margin, and the
// byte that would cut lies inside both. The bytes that stand at or beyond
// the margin travel whatever they are; the look-back then stops at the first
// space left of the margin or at the cut, and needs no other test.
// The i of the byte that cuts, for `travelling` columns past the margin.
constexpr int cutAtFor(int travelling) { return travelling + kCutReach + 1; }
inline bool lookBackInReach(int column, int right, int reach, uint32_t lineBytes) {
    const int travelling = column - right;
    const int cutAt = cutAtFor(travelling);
    return travelling > 0 && cutAt < reach && static_cast<uint32_t>(cutAt) < lineBytes;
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

// Where lookBackInReach holds, for the line ending at `end` with
// `travelling` columns past the margin: the break point, or nullptr where the
// look-back meets the cut first.
[[gnu::always_inline]] inline uint8_t* breakPointInReach(uint8_t* end, int travelling) {
    uint8_t* const at = end - 1 - travelling;
    return lastSpaceIn(at - kCutReach - 1, at);
}
// The byte that cuts there: the first that travels.
[[gnu::always_inline]] inline uint8_t* cutInReach(uint8_t* end, int travelling) {
    return end - 1 - travelling - kCutReach - 1;
}

// The whole decision, for a line seen through `line` (see lookBackOver and
// keepPairsWhole). A line in memory (Line::inMemory, with line.end() and
// line.size()) is looked at in one step where lookBackInReach holds.
template <class Line>
[[gnu::always_inline]] inline WrapCut findWrap(Line& line, int column, int right, int reach, bool droppedSpaceBreak) {
    if (droppedSpaceBreak) return {LookBack::droppedSpace, 0, 0};
    if constexpr (Line::inMemory) {
        if (lookBackInReach(column, right, reach, line.size())) {
            uint8_t* const end = line.end();
            const int travelling = column - right;
            WrapCut cut;
            if (uint8_t* const space = breakPointInReach(end, travelling); space != nullptr) {
                const auto taken = static_cast<int>(end - space);
                cut = {LookBack::breakPoint, taken, taken - 1};
            } else {
                const auto taken = static_cast<int>(end - cutInReach(end, travelling));
                cut = {LookBack::cutMark, taken, taken};
            }
            return keepPairsWhole(line, cut, column, right);
        }
    }
    return keepPairsWhole(line, lookBackOver(line, column, right, reach), column, right);
}

// The new line end goes where `lineEnd` stands (the break point, or the
// line's end for the dropped-space mark) with nothing moved: a byte other
// than a space or a line end stands in front of it on the line [begin, ...).
[[gnu::always_inline]] inline bool lineEndFitsInPlace(const uint8_t* lineEnd, const uint8_t* begin, uint8_t lineEndByte) {
    return lineEnd != begin && lineEnd[-1] != kSpace && lineEnd[-1] != lineEndByte;
}

// Where the wrap of a plain line puts its line end, the line lying in memory
// in [begin, end) without a pair mark: on the break point, or at `end` for
// the dropped-space mark, where nothing moves. nullptr when the wrap needs
// more than that (a cut, a look-back beyond the line or the reach, spaces in
// front of the break point).
[[gnu::always_inline]] inline uint8_t* plainLineEnd(int column, int right, int reach, bool droppedSpaceBreak,
                                                    uint8_t lineEndByte, uint8_t* begin, uint8_t* end) {
    uint8_t* lineEnd = end;
    if (!droppedSpaceBreak) {
        if (!lookBackInReach(column, right, reach, static_cast<uint32_t>(end - begin))) return nullptr;
        lineEnd = breakPointInReach(end, column - right);
        if (lineEnd == nullptr) return nullptr;
    }
    return lineEndFitsInPlace(lineEnd, begin, lineEndByte) ? lineEnd : nullptr;
}

}  // namespace mrxt
