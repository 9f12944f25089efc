// Tabs, indents, centring and right alignment: every one is a run of spaces in
// the body, each space reserved and written like text so that it can wrap.
#include "output/tabs_align.h"

#include <algorithm>
#include <bit>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "core/token_codes.h"
#include "format/body_bytes.h"
#include "input/fields.h"
#include "input/input_stream.h"
#include "input/reversed_bytes.h"
#include "output/breaks.h"
#include "output/output_stream.h"
#include "output/output_stream.h"
#include "output/word_wrap.h"
#include "platform/local_heap.h"

namespace mrxt {

namespace {

constexpr TokenCode kAlignRightCode = 0x48C1;
constexpr int16_t kCollectionSize = kAlignCollectionSize;
// Room above a collection given back to the push-back that the look-aheads
// pushing on top of it (five bytes at the most) never fill.
constexpr int32_t kStackHeadroom = 16;

// Spaces to write from, wide enough for most paddings to go in one piece.
constexpr int kSpaceRowSize = 64;

struct SpaceRow {
    uint8_t bytes[kSpaceRowSize] = {};
};

constexpr SpaceRow makeSpaceRow() {
    SpaceRow r;
    for (uint8_t& b : r.bytes) b = ' ';
    return r;
}

constexpr SpaceRow kSpaces = makeSpaceRow();

// writeSpaces, a piece at a time.
[[gnu::noinline]] void writeSpacesByParts(OutputRun& rc, int16_t count) {
    ConversionState& s = rc.state;
    while (count > 0) {
        // Up to the column after the margin a space's reservation only moves
        // the column on, so those spaces go in together.
        const int fit =
            std::min({static_cast<int>(count), s.rightMargin - s.column + 1, static_cast<int>(sizeof kSpaces.bytes)});
        if (fit > 1) {
            rc.wrap.droppedSpaceBreak = false;
            s.column = static_cast<int16_t>(s.column + fit);
#if defined(__SSE2__)
            // The whole row stored where the stream ends, the spaces beyond
            // the fit lying behind it.
            if (uint8_t* at = bodyRoomInPlace(rc, fit, kSpaceRowSize);
                at != nullptr) {
                const __m128i spaces = _mm_set1_epi8(static_cast<char>(kSpace));
                for (int i = 0; i < kSpaceRowSize; i += 16) {
                    _mm_storeu_si128(reinterpret_cast<__m128i*>(at + i), spaces);
                }
                count = static_cast<int16_t>(count - fit);
                continue;
            }
#endif
            writeText(rc, kSpaces.bytes, static_cast<int16_t>(fit));
            count = static_cast<int16_t>(count - fit);
            continue;
        }
        reserveSpaceColumn(rc);
        writeText(rc, &kSpace, 1);
        --count;
    }
}

// Most paddings fit the row and the line in front of the margin: their
// spaces go in one piece, with no call on the way.
void writeSpaces(OutputRun& rc, int16_t count) {
#if defined(__SSE2__)
    ConversionState& s = rc.state;
    if (count > 0 && count <= kSpaceRowSize && count <= s.rightMargin - s.column + 1) {
        if (uint8_t* at = bodyRoomAt(rc, kSpaceRowSize); at != nullptr) {
            rc.wrap.droppedSpaceBreak = false;
            s.column = static_cast<int16_t>(s.column + count);
            const __m128i spaces = _mm_set1_epi8(static_cast<char>(kSpace));
            for (int i = 0; i < kSpaceRowSize; i += 16) {
                _mm_storeu_si128(reinterpret_cast<__m128i*>(at + i), spaces);
            }
            takeBodyRoom(rc, count);
            return;
        }
    }
#endif
    writeSpacesByParts(rc, count);
}

// What the command's first field asks of alignText.
enum class AlignMode {
    fixedSpaces,     // a count of spaces, nothing else
    spacesThenTab,   // spaces to a column, then a tab from there
    centre,          // pad so the following text stands in the middle
    alignRight,      // pad so the following text ends at the right margin
};

struct AlignPlan {
    AlignMode mode;
    int16_t spaces;
};

int16_t spacesUpTo(int16_t target, int16_t column) {
    int16_t count = static_cast<int16_t>(target - column);
    return count > 0 ? count : 0;
}

AlignPlan planAlignment(const OutputRun& rc, TokenCode code, int16_t f1, int16_t f2, int16_t f3) {
    if (code == token::centre) {
        if (f1 == 1) return {AlignMode::fixedSpaces, f2};
        if (f1 == 44 || f1 == 46) return {AlignMode::fixedSpaces, f3};
        return {AlignMode::centre, 0};
    }
    if (f1 == 1) return {AlignMode::fixedSpaces, f3};
    if (f1 == 44) return {AlignMode::fixedSpaces, spacesUpTo(f2, rc.state.column)};
    if (f1 == 46) return {AlignMode::spacesThenTab, spacesUpTo(f3, rc.state.column)};
    return {AlignMode::alignRight, 0};
}

// A command without fields whose three token characters close the aligned
// text; right-aligned text also ends at a line end (HNL).
bool isClosingCommand(const uint8_t* token, int32_t length, TokenCode code) {
    if (length != 3) return false;
    auto is = [token](const char* name) {
        return token[0] == name[0] && token[1] == name[1] && token[2] == name[2];
    };
    if (is("ECT") || is("EAT")) return true;
    return code == kAlignRightCode && is("HNL");
}

enum class CollectionEnd { closed, inputEnded, readFailed, blockFull };

struct Collection {
    int16_t size = 0;       // bytes in the block
    int16_t textCount = 0;  // bytes before each GS: the text and every command's ESC
    bool inCommand = false; // a GS was collected and its RS not yet
    int16_t tokenStart = 0; // the byte after that GS
    CollectionEnd end = CollectionEnd::closed;
};

// Notes the block's newest byte; true when it is the closing command's RS.
bool closesWithLastByte(const uint8_t* block, Collection& c, TokenCode code) {
    const uint8_t b = block[c.size - 1];
    if (!c.inCommand) {
        if (b == kGs) {
            c.inCommand = true;
            c.tokenStart = c.size;
        } else {
            ++c.textCount;
        }
        return false;
    }
    if (b != kRs) return false;
    c.inCommand = false;
    return isClosingCommand(block + c.tokenStart, c.size - 1 - c.tokenStart, code);
}

// The collection's bytes where they lie in one piece.
struct BlockBytes {
    const uint8_t* bytes;

    // The offset from `from` of the first `value` of the `left` bytes there,
    // or `left`.
    int32_t find(int32_t from, int32_t left, uint8_t value) const { return scanForByte(bytes + from, left, value); }
    uint8_t operator[](int32_t i) const { return bytes[i]; }
};

// The highest k in [0, n) with bytes[k] == value, or -1. The 16 bytes from
// `bytes` on may be read whatever n is (the push-back stack has room behind
// its capacity), those from n on left out.
int32_t lastByteIn(const uint8_t* bytes, int32_t n, uint8_t value) {
    int32_t k = n;
#if defined(__SSE2__)
    const __m128i wanted = _mm_set1_epi8(static_cast<char>(value));
    for (; k >= 16; k -= 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + k - 16));
        const auto hits = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, wanted)));
        if (hits != 0) return k - 16 + std::bit_width(hits) - 1;
    }
    if (k > 0) {
        // The first k bytes, of the 16 looked at together.
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes));
        const auto hits = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, wanted))) & ((1u << k) - 1);
        return std::bit_width(hits) - 1;
    }
#else
    while (k > 0) {
        --k;
        if (bytes[k] == value) return k;
    }
#endif
    return -1;
}

// The collection's bytes looked at where they lie, none copied: the first
// `stacked` in the push-back, newest first from the top down (the top one,
// stack[stacked - 1], is the collection's byte 0), the rest in the read
// buffer from `run` on.
struct StackedBytes {
    const uint8_t* stack;
    int32_t stacked;
    const uint8_t* run;

    int32_t find(int32_t from, int32_t left, uint8_t value) const {
        const int32_t end = from + left;
        int32_t i = from;
        if (i < stacked) {
            // The bytes [i, to) of the collection lie at stack[stacked - to,
            // stacked - i), in reverse: the first of them is the highest.
            const int32_t to = std::min(end, stacked);
            const int32_t low = stacked - to;
            const int32_t k = lastByteIn(stack + low, to - i, value);
            if (k >= 0) return stacked - 1 - (low + k) - from;
            i = to;
        }
        if (i < end) return i - from + scanForByte(run + (i - stacked), end - i, value);
        return left;
    }
    uint8_t operator[](int32_t i) const { return i < stacked ? stack[stacked - 1 - i] : run[i - stacked]; }
};

// Notes the bytes [c.size, end) as closesWithLastByte would one by one, a
// stretch of text up to its GS or of a command up to its RS at a time; true,
// with the size just past it, at the closing command's RS.
template <class Bytes>
bool closesWithin(const Bytes& bytes, Collection& c, int16_t end, TokenCode code) {
    while (c.size < end) {
        const int32_t left = end - c.size;
        const int32_t at = bytes.find(c.size, left, c.inCommand ? kRs : kGs);
        if (at == left) {
            if (!c.inCommand) c.textCount = static_cast<int16_t>(c.textCount + left);
            c.size = end;
            return false;
        }
        const auto before = static_cast<int16_t>(at);
        c.size = static_cast<int16_t>(c.size + before + 1);
        if (!c.inCommand) {
            c.textCount = static_cast<int16_t>(c.textCount + before);
            c.inCommand = true;
            c.tokenStart = c.size;
            continue;
        }
        c.inCommand = false;
        if (c.size - 1 - c.tokenStart == 3) {
            const uint8_t token[3] = {bytes[c.tokenStart], bytes[c.tokenStart + 1], bytes[c.tokenStart + 2]};
            if (isClosingCommand(token, 3, code)) return true;
        }
    }
    return false;
}

// Reads one byte into the block; false (with the reason) when nothing came.
bool collectByte(OutputRun& rc, uint8_t* block, Collection& c) {
    if (c.size == kCollectionSize) {
        c.end = CollectionEnd::blockFull;
        return false;
    }
    int16_t got = readInput(rc, block + c.size, 1);
    if (got <= 0) {
        c.end = got < 0 ? CollectionEnd::readFailed : CollectionEnd::inputEnded;
        return false;
    }
    ++c.size;
    return true;
}

// Collects from the bytes that lie in the read buffer: they are looked at in
// place, and just those the collection takes are then read, in one piece.
// The collected bytes are not counted for progress; the counted run only
// bounds what is surely there. The count taken, 0 when none lie there.
int16_t collectInPlace(OutputRun& rc, uint8_t* block, Collection& c, TokenCode code, bool& closed) {
    const int32_t n = std::min<int32_t>(countedRunLength(rc), kCollectionSize - c.size);
    if (n <= 0) return 0;
    const int16_t start = c.size;
    std::memcpy(block + start, countedRunStart(rc), static_cast<size_t>(n));
    closed = closesWithin(BlockBytes{block}, c, static_cast<int16_t>(start + n), code);
    const auto taken = static_cast<int16_t>(c.size - start);
    // They lie before the buffer's last byte, so they all come at once.
    readInput(rc, block + start, taken);
    return taken;
}

// The collection holds no command but the closing one: every byte in front
// of its last GS, or of its end when it has none, is text.
bool onlyTextBefore(const Collection& c) {
    return c.textCount == (c.end == CollectionEnd::closed ? c.tokenStart - 1 : c.size);
}

// How a collection made without reading leaves the input.
enum class InPlace {
    no,         // it reaches further than what lies there: collect by reading
    taken,      // its bytes are taken and wait to be given back (see TakenInput)
    untouched,  // the input is left as it was: all of it came from the push-back, which gets it
                // back as it was, or from the read buffer, where it stays
};

// The collection as collectAlignedText would make it, when it ends (closed,
// or with the block full) among the bytes that lie in the push-back stack
// and in the read buffer in front of its last byte: those are looked at
// where they lie. None of them is counted, as none is when read.
// On entry: lookPendingInput finds the input open (no spill queue, not byte
// by byte). On return:
// - no: nothing changed; the collection is to be read;
// - untouched: c is the collection, the input as it was, to be read again
//   from where it lies;
// - taken: c is the collection, its bytes taken (takePendingInput) and to be
//   given back through giveBackTaken with `taken`.
InPlace collectWithoutReading(OutputRun& rc, Collection& c, TokenCode code, TakenInput& taken) {
    const PendingInput pending = lookPendingInput(rc, kCollectionSize);
    if (!pending.open) return InPlace::no;
    const int32_t stacked = pending.stacked;
    const int32_t n = std::min(stacked + pending.buffered, static_cast<int32_t>(kCollectionSize));
    if (n <= 0) return InPlace::no;
    Collection found;
    // The push-back's bytes in the order they would be read, then the
    // buffer's behind them.
    const bool closed =
        stacked > 0
            ? closesWithin(StackedBytes{pending.stack, stacked, pending.run}, found, static_cast<int16_t>(n), code)
            : closesWithin(BlockBytes{pending.run}, found, static_cast<int16_t>(n), code);
    if (!closed) {
        if (n < kCollectionSize) return InPlace::no;
        found.end = CollectionEnd::blockFull;
    }
    c = found;
    // The push-back alone holds all of it (stacked is all of the push-back
    // where that is fewer than the collection's bytes).
    if (found.size <= stacked) return InPlace::untouched;
    if (stacked == 0 && found.size <= pushbackRoom(rc) - kStackHeadroom && onlyTextBefore(found)) {
        // All of it lies in the read buffer, text and at the most the closing
        // command: given back, it would lie on the push-back to be read again
        // before anything behind it. It stays where it lies instead, to be
        // read from there: the same bytes in the same order, none of them
        // counted by the collection, and the main loop counts text and a
        // command without fields alike from either place (the field readers
        // do not: a command with fields keeps the collection going the long
        // way). The headroom keeps the push-back that the giving back would
        // leave clear of overflow for a look-ahead's bytes on top of it, so
        // that no spill queue it would bring goes missing.
        return InPlace::untouched;
    }
    // The whole push-back, then single reads of the buffer's bytes in front
    // of its last byte. The push-back's bytes stay where they lie until they
    // are given back.
    taken = takePendingInput(rc, found.size);
    return InPlace::taken;
}

// Collects the input up to and including the closing command's RS.
Collection collectAlignedText(OutputRun& rc, uint8_t* block, TokenCode code) {
    Collection c;
    for (;;) {
        bool closed = false;
        if (collectInPlace(rc, block, c, code, closed) > 0) {
            if (closed) return c;
            continue;
        }
        if (!collectByte(rc, block, c)) return c;
        if (closesWithLastByte(block, c, code)) return c;
    }
}

// The padding counts as if the text started at the left margin, and from the
// intermediate bytes, not the columns they will take.
int16_t alignmentPadding(const OutputRun& rc, TokenCode code, int16_t textCount) {
    const ConversionState& s = rc.state;
    if (code == token::centre) {
        int16_t width = static_cast<int16_t>(s.rightMargin - s.leftMargin);
        return static_cast<int16_t>(width / 2 - textCount / 2);
    }
    return static_cast<int16_t>(s.rightMargin - textCount - s.leftMargin);
}

// Pads for the text that follows and gives every collected byte back to the
// input, so the main loop converts the text behind the padding.
int16_t padForFollowingText(OutputRun& rc, uint8_t* buffer, TokenCode code, uint8_t* block) {
    Collection c;
    TakenInput taken;
    const InPlace inPlace = collectWithoutReading(rc, c, code, taken);
    if (inPlace == InPlace::no) c = collectAlignedText(rc, block, code);
    // Without its closing command the text's length is unknown: no padding.
    if (c.end == CollectionEnd::closed) writeSpaces(rc, alignmentPadding(rc, code, c.textCount));
    if (inPlace == InPlace::taken) {
        giveBackTaken(rc, block, c.size, taken);
    } else if (inPlace == InPlace::no) {
        ungetInputBytes(rc, block, c.size);
    }
    if (c.end == CollectionEnd::readFailed) return statusReadError;
    countProgress(rc, 1);
    buffer[0] = kRs;
    return statusOk;
}

int16_t runAlignment(OutputRun& rc, uint8_t* buffer, TokenCode code, uint8_t* block) {
    int16_t f[3];
    readDecimalFields(rc, f, 3);
    AlignPlan plan = planAlignment(rc, code, f[0], f[1], f[2]);

    if (plan.mode == AlignMode::spacesThenTab) {
        writeSpaces(rc, plan.spaces);
        rc.state.tabIndex = 0;
        // The tab consumes the rest of the command; its result is not handed on.
        advanceToTab(rc, buffer, code);
        rc.state.tabIndex = 0;
        buffer[0] = kRs;
        return statusOk;
    }

    int16_t consumed = consumeRestOfCommand(rc, buffer, false);
    if (plan.mode != AlignMode::fixedSpaces) {
        if (consumed != 0) return statusReadError;
        return padForFollowingText(rc, buffer, code, block);
    }

    writeSpaces(rc, plan.spaces);
    if (consumed != 0) return statusReadError;
    countProgress(rc, 1);
    buffer[0] = kRs;
    return statusOk;
}

// The first of stops[0, limit) beyond the column, or -1.
int16_t firstStopBeyond(const int16_t* stops, int16_t limit, int16_t column) {
    int16_t k = 0;
#if defined(__SSE2__)
    const __m128i at = _mm_set1_epi16(column);
    for (; k + 8 <= limit; k = static_cast<int16_t>(k + 8)) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(stops + k));
        const auto beyond = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpgt_epi16(v, at)));
        if (beyond != 0) return static_cast<int16_t>(k + std::countr_zero(beyond) / 2);
    }
#endif
    for (; k < limit; ++k) {
        if (stops[k] > column) return k;
    }
    return -1;
}

}  // namespace

int16_t advanceToTab(OutputRun& rc, uint8_t* buffer, TokenCode) {
    ConversionState& s = rc.state;
    int16_t limit = s.tabCount < kTabStopEntries ? s.tabCount : static_cast<int16_t>(kTabStopEntries);
    bool found = false;
    int16_t target = 0;
    if (s.tabIndex != 0) {
        // The stop is not checked against column: a line that has passed it
        // gets no padding from here on.
        if (s.tabIndex > 0 && s.tabIndex < limit) {
            target = s.tabStops[s.tabIndex];
            found = true;
        }
    } else {
        s.tabIndex = s.tabCount;
        if (const int16_t k = firstStopBeyond(s.tabStops, limit, s.column); k >= 0) {
            s.tabIndex = k;
            target = s.tabStops[k];
            found = true;
        }
    }
    int16_t count = found ? static_cast<int16_t>(target - s.column) : 0;
    if (count > 0) {
        writeSpaces(rc, count);
        ++s.tabIndex;
    }
    return consumeRestOfCommand(rc, buffer, false);
}

int16_t indentToColumn(OutputRun& rc, uint8_t* buffer, TokenCode) {
    readDecimalField(rc);
    int16_t target = readDecimalField(rc);
    rc.state.indentColumn = target;
    writeSpaces(rc, spacesUpTo(target, rc.state.column));
    return consumeRestOfCommand(rc, buffer, true);
}

int16_t resetIndent(OutputRun& rc, uint8_t* buffer, TokenCode) {
    rc.state.indentColumn = rc.state.leftMargin;
    return consumeRestOfCommand(rc, buffer, false);
}

int16_t alignText(OutputRun& rc, uint8_t* buffer, TokenCode code) {
    // The block lives in the run context; the heap's budget carries it all
    // the same, so a short budget still refuses it.
    if (!LocalCharge(rc.heap, kCollectionSize)) return statusNoMemory;
    int16_t result = runAlignment(rc, buffer, code, rc.breaks.alignCollection);
    LocalRefund(rc.heap, kCollectionSize);
    return result;
}

}  // namespace mrxt
