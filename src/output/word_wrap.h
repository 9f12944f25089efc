// Line filling and the lazy word wrap at the right margin.
#pragma once

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

#include "core/conversion_state.h"
#include "core/status.h"
#include "format/body_bytes.h"
#include "output/wrap_rule.h"

namespace mrxt {

struct OutputRun;

constexpr uint32_t kPairMapPositions = 512;

struct WrapState {
    uint8_t carry[kCarryCapacity] = {};  // bytes taken back in one wrap, newest first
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
int16_t reserveColumns(OutputRun& rc, int16_t n);
// The same reservation of one column, made for a space.
int16_t reserveSpaceColumn(OutputRun& rc);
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

}  // namespace mrxt
