// Line filling and the lazy word wrap: a reservation made while the column
// lies beyond the right margin takes the unfinished word back from the output
// stream, ends the line in front of it and writes the word on the next line.
#include "output/word_wrap.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "format/body_bytes.h"
#include "output/output_stream.h"
#include "output/output_stream.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace mrxt {

namespace {

// The set bits of a word, counted in parallel: without a population-count
// instruction in the target, std::popcount becomes a library call.
uint32_t bitsSet(uint64_t w) {
    w -= (w >> 1) & 0x5555555555555555ull;
    w = (w & 0x3333333333333333ull) + ((w >> 2) & 0x3333333333333333ull);
    w = (w + (w >> 4)) & 0x0F0F0F0F0F0F0F0Full;
    return static_cast<uint32_t>((w * 0x0101010101010101ull) >> 56);
}

bool lineHoldsBytes(const OutputRun& rc) { return rc.output.byteCount > rc.wrap.lineStart; }

// Takes back the newest byte of the current line into carry[i], with its pair
// mark; false when the line holds no more bytes or the stream cannot give one.
bool carryOneByte(OutputRun& rc, int i) {
    if (!lineHoldsBytes(rc)) return false;
    bool paired = isAttributeByteAt(rc, rc.output.byteCount - 1);
    int16_t b = takeBackText(rc);
    if (b < 0) return false;
    rc.wrap.carry[i] = static_cast<uint8_t>(b);
    rc.wrap.carryPaired[i] = paired;
    return true;
}

// Writes carry[from] down to carry[to] again, oldest first, with their marks.
void rewriteCarried(OutputRun& rc, int from, int to) {
    for (int j = from; j >= to; --j) {
        writeText(rc, &rc.wrap.carry[j], 1);
        if (rc.wrap.carryPaired[j]) markAttributePair(rc);
    }
}

// The current line as the wrap a byte at a time sees it: its bytes taken
// back from the stream one at a time, as the look-back asks for them, into
// the carry with their pair marks (see findWrap).
struct TakenBackLine {
    static constexpr bool inMemory = false;
    OutputRun& rc;
    bool take(int i) { return carryOneByte(rc, i); }
    uint8_t at(int i) const { return rc.wrap.carry[i]; }
    bool paired(int i) const { return rc.wrap.carryPaired[i]; }
};

// Ends the old line in front of the k carried bytes and writes them on the
// new line. The spaces in front of the break are dropped; a line left with
// nothing becomes a single space.
void finishWrap(OutputRun& rc, int k) {
    ConversionState& s = rc.state;
    bool keptByte = false;
    while (lineHoldsBytes(rc)) {
        int16_t b = takeBackText(rc);
        if (b < 0) break;
        if (b == kSpace) continue;
        uint8_t last = static_cast<uint8_t>(b);
        writeText(rc, &last, 1);
        keptByte = last != s.lineEndByte;
        break;
    }
    if (!keptByte) writeText(rc, &kSpace, 1);
    writeText(rc, &s.lineEndByte, 1);
    ++s.lineCount;
    noteLineEnd(rc);
    rewriteCarried(rc, k - 1, 0);
    // One less than the carried bytes, and without the reserved columns.
    s.column = static_cast<int16_t>(s.leftMargin + k - 1);
}

// The stream position of a byte of the current half.
uint32_t positionOf(const OutputStream& out, const uint8_t* at) {
    return out.byteCount - static_cast<uint32_t>(out.writePosition - at);
}

// The current line as it lies in memory in [begin, end), the stream's end
// (see findWrap); its pair marks looked at only where `marks` is set.
struct LineInMemory {
    static constexpr bool inMemory = true;
    const OutputRun& rc;
    uint8_t* begin;
    uint8_t* end_;
    bool marks;
    uint8_t* end() const { return end_; }
    uint32_t size() const { return static_cast<uint32_t>(end_ - begin); }
    bool take(int i) const { return end_ - i > begin; }
    uint8_t at(int i) const { return end_[-1 - i]; }
    bool paired(int i) const { return marks && isAttributeByteAt(rc, positionOf(rc.output, end_ - 1 - i)); }
};

// The marks of the count positions from `position` on, 1 to 64 of them, bit
// j for position + j: from one word of the map or two neighbouring ones, the
// last word followed by the first.
uint64_t pairBitsAt(const WrapState& w, uint32_t position, uint32_t count) {
    constexpr uint32_t words = kPairMapPositions / 64;
    const uint32_t shift = position & 63;
    const uint32_t slot = (position % kPairMapPositions) >> 6;
    // The next word's bits come in above; none when shift is 0.
    const uint64_t bits = (w.pairMap[slot] >> shift) | ((w.pairMap[(slot + 1) % words] << 1) << (63 - shift));
    return bits & (~uint64_t{0} >> (64 - count));
}

// The end of [begin, end) without the spaces it ends in: a line in front of
// its break point may end in the spaces that aligned a tab stop. Blocks of 16
// are looked at from the end while the line holds them.
uint8_t* withoutTrailingSpaces(uint8_t* begin, uint8_t* end) {
#if defined(__SSE2__)
    const __m128i spaces = _mm_set1_epi8(static_cast<char>(kSpace));
    while (end - begin >= 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(end - 16));
        if (const auto kept = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, spaces))) ^ 0xFFFFu;
            kept != 0) {
            return end - 16 + std::bit_width(kept);
        }
        end -= 16;
    }
#endif
    while (end > begin && end[-1] == kSpace) --end;
    return end;
}

// The carried bytes' marks, bit j for the j-th byte, a word for each 64.
constexpr int kCarriedMarkWords = 2;
static_assert(kCarryCapacity <= 64 * kCarriedMarkWords, "the marks of every byte a wrap carries fit");

// The marks of the k bytes from `position` on, kept while the bytes move.
void readCarriedMarks(const WrapState& w, uint32_t position, int k, uint64_t* marks) {
    for (int j = 0; j < k; j += 64) {
        marks[j / 64] = pairBitsAt(w, position + static_cast<uint32_t>(j), static_cast<uint32_t>(std::min(k - j, 64)));
    }
}

// The moved bytes, now from `position` on, get their marks back; their
// positions hold none, all written anew.
void markCarriedPairs(WrapState& w, uint32_t position, int k, const uint64_t* marks) {
    for (int j = 0; j < k; j += 64) {
        const uint64_t bits = marks[j / 64];
        replacePairMarks(w, position + static_cast<uint32_t>(j), static_cast<uint32_t>(std::min(k - j, 64)), bits,
                         bitsSet(bits));
    }
}

// The wrap of plain text, the commonest of all, without a pair mark on the
// line: the break point, a space with a character in front of it, becomes the
// line end, or a line end follows the line where a dropped space was the
// break. Nothing moves. False, with nothing changed, for anything else.
bool wrapPlainInPlace(OutputRun& rc) {
    ConversionState& s = rc.state;
    OutputStream& out = rc.output;
    WrapState& w = rc.wrap;
    if (const HalfInPlace half = currentHalfInPlace(rc); w.pairMarks != 0 || half.start == nullptr || half.end + 1 >= half.limit) {
        return false;
    }
    const uint32_t lineBytes = out.byteCount - w.lineStart;
    if (lineBytes == 0 || lineBytes > static_cast<uint32_t>(out.writePosition - out.currentHalf)) return false;
    uint8_t* const end = out.writePosition;
    uint8_t* const lineEnd = plainLineEnd(s.column, s.rightMargin, lookBackReach(s.maxLineWidth), w.droppedSpaceBreak,
                                          s.lineEndByte, end - lineBytes, end);
    if (lineEnd == nullptr) return false;
    *lineEnd = s.lineEndByte;
    if (lineEnd == end) {
        ++out.writePosition;
        ++out.byteCount;
        s.bodyLength = static_cast<uint16_t>(s.bodyLength + 1);
        ++s.bodyLengthFull;
    }
    const auto k = static_cast<int>(out.writePosition - lineEnd) - 1;
    ++s.lineCount;
    w.lineStart = out.byteCount - static_cast<uint32_t>(k);
    w.droppedSpaceBreak = false;
    s.column = static_cast<int16_t>(s.leftMargin + k - 1);
    return true;
}

// The wrap of the common case, made on the current half in one step: the
// whole current line in the current half. It leaves the same bytes, counts,
// pair marks and line start as the byte-by-byte wrap below. False, with
// nothing changed, when the look-back would reach the start of the line or
// the result would fill the half; the byte-by-byte wrap handles those.
bool wrapInMemory(OutputRun& rc) {
    ConversionState& s = rc.state;
    OutputStream& out = rc.output;
    WrapState& w = rc.wrap;
    if (currentHalfInPlace(rc).start == nullptr) return false;
    const uint32_t lineBytes = out.byteCount - w.lineStart;
    if (lineBytes > static_cast<uint32_t>(out.writePosition - out.currentHalf)) return false;
    uint8_t* const end = out.writePosition;
    uint8_t* const begin = end - lineBytes;

    // The look-back: the bytes from p on are taken back, k of them from
    // `carried` on move to the new line. A look-back over the whole line is
    // left to the wrap a byte at a time.
    const bool marks = w.pairMarks != 0;
    LineInMemory line{rc, begin, end, marks};
    const WrapCut cut = findWrap(line, s.column, s.rightMargin, lookBackReach(s.maxLineWidth), w.droppedSpaceBreak);
    if (cut.stop == LookBack::lineStart) return false;
    uint8_t* const p = end - cut.taken;
    uint8_t* const carried = end - cut.carried;
    const int k = cut.carried;
    uint64_t carriedMarks[kCarriedMarkWords] = {};
    if (marks) readCarriedMarks(w, positionOf(out, carried), k, carriedMarks);

    // The old line loses its trailing spaces; one left with nothing becomes a
    // single space. Then the line end, then the carried bytes.
    uint8_t* const q = withoutTrailingSpaces(begin, p);
    const bool keptByte = q > begin && q[-1] != s.lineEndByte;
    uint8_t* const moved = q + (keptByte ? 1 : 2);
    uint8_t* const newEnd = moved + k;
    if (newEnd >= out.halfLimit) return false;
    // A break point with a byte other than a space in front of it becomes the
    // line end: the carried bytes stay where they are.
    if (moved != carried) std::memmove(moved, carried, static_cast<size_t>(k));
    if (!keptByte) *q = kSpace;
    moved[-1] = s.lineEndByte;
    if (marks) {
        // Every byte from the one kept in front of the break on is written
        // anew, and writing forgets a mark.
        const uint8_t* firstWritten = q > begin ? q - 1 : q;
        forgetPairMarks(w, positionOf(out, firstWritten), static_cast<uint32_t>(newEnd - firstWritten));
        markCarriedPairs(w, positionOf(out, moved), k, carriedMarks);
    }

    const auto delta = static_cast<int32_t>(newEnd - end);
    out.writePosition = newEnd;
    out.byteCount = static_cast<uint32_t>(static_cast<int64_t>(out.byteCount) + delta);
    s.bodyLength = static_cast<uint16_t>(s.bodyLength + delta);
    s.bodyLengthFull = static_cast<uint32_t>(static_cast<int64_t>(s.bodyLengthFull) + delta);
    ++s.lineCount;
    w.lineStart = out.byteCount - static_cast<uint32_t>(k);
    w.droppedSpaceBreak = false;
    s.column = static_cast<int16_t>(s.leftMargin + k - 1);
    return true;
}

void wrapLine(OutputRun& rc) {
    if (wrapInMemory(rc)) return;
    const ConversionState& s = rc.state;
    TakenBackLine line{rc};
    const WrapCut cut =
        findWrap(line, s.column, s.rightMargin, lookBackReach(s.maxLineWidth), rc.wrap.droppedSpaceBreak);
    // After a look-back over the whole line, what stays goes back in front
    // of the cut.
    if (cut.stop == LookBack::lineStart) rewriteCarried(rc, cut.taken - 1, cut.carried);
    finishWrap(rc, cut.carried);
}

uint64_t bitOf(uint32_t position) { return uint64_t{1} << (position & 63); }
uint32_t slotOf(uint32_t position) { return (position % kPairMapPositions) >> 6; }

}  // namespace

int16_t reserveColumns(OutputRun& rc, int16_t n) {
    ConversionState& s = rc.state;
    if (s.column <= s.rightMargin && !rc.wrap.droppedSpaceBreak) {
        s.column = static_cast<int16_t>(s.column + n);
        return 0;
    }
    if (!lineHoldsBytes(rc)) {
        // Nothing on the line to move or end (margins set beyond each other):
        // an empty line would be all a wrap could make.
        rc.wrap.droppedSpaceBreak = false;
        s.column = static_cast<int16_t>(s.column + n);
        return 0;
    }
    if (!wrapPlainInPlace(rc)) wrapLine(rc);
    return 0;
}

int16_t reserveSpaceColumn(OutputRun& rc) {
    // The space keeps the words apart itself.
    rc.wrap.droppedSpaceBreak = false;
    return reserveColumns(rc, 1);
}

void markAttributePair(OutputRun& rc) {
    if (rc.output.byteCount > 0) markAttributeByteAt(rc, rc.output.byteCount - 1);
}

void noteDroppedSpace(OutputRun& rc) {
    // After a space, or at the start of a line, the words are apart already.
    if (!lineHoldsBytes(rc)) return;
    if (peekLastByte(rc) != kSpace) rc.wrap.droppedSpaceBreak = true;
}

void noteLineEnd(OutputRun& rc) {
    WrapState& w = rc.wrap;
    w.lineStart = rc.output.byteCount;
    w.droppedSpaceBreak = false;
    // Only the wrap asks for the marks, and it never reaches in front of the
    // line start: the marks of the lines before can go, so that the text that
    // follows need not look at the map until an attribute comes again.
    if (w.pairMarks != 0) {
        std::memset(w.pairMap, 0, sizeof w.pairMap);
        w.pairMarks = 0;
    }
}

bool isAttributeByteAt(const OutputRun& rc, uint32_t position) {
    return (rc.wrap.pairMap[slotOf(position)] & bitOf(position)) != 0;
}

void markAttributeByteAt(OutputRun& rc, uint32_t position) {
    uint64_t& slot = rc.wrap.pairMap[slotOf(position)];
    if ((slot & bitOf(position)) == 0) ++rc.wrap.pairMarks;
    slot |= bitOf(position);
}

void forgetAttributeByteAt(OutputRun& rc, uint32_t position) {
    if (rc.wrap.pairMarks == 0) return;
    uint64_t& slot = rc.wrap.pairMap[slotOf(position)];
    if ((slot & bitOf(position)) == 0) return;
    slot &= ~bitOf(position);
    --rc.wrap.pairMarks;
}

void forgetAttributeBytes(OutputRun& rc, uint32_t position, uint32_t count) {
    forgetPairMarksSpanning(rc.wrap, position, count);
}

void forgetPairMarksSpanning(WrapState& w, uint32_t position, uint32_t count) {
    if (w.pairMarks == 0) return;
    if (count >= kPairMapPositions) {
        std::memset(w.pairMap, 0, sizeof w.pairMap);
        w.pairMarks = 0;
        return;
    }
    // A word of the map at a time: the bits of those positions that it holds.
    while (count > 0 && w.pairMarks != 0) {
        const uint32_t first = position & 63;
        const uint32_t bits = std::min<uint32_t>(64 - first, count);
        const uint64_t mask = (~uint64_t{0} >> (64 - bits)) << first;  // bits is 1 to 64
        uint64_t& slot = w.pairMap[slotOf(position)];
        if (const uint64_t marked = slot & mask; marked != 0) {
            w.pairMarks -= bitsSet(marked);
            slot &= ~mask;
        }
        position += bits;
        count -= bits;
    }
}

}  // namespace mrxt
