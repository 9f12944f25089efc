// Page layout settings carried from the stream into the header block and the
// layout state: page length and settings, margins, tab codes and tab stops.
#include "tokens/page_settings.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "format/header_block.h"
#include "input/fields.h"
#include "input/input_stream.h"
#include "output/breaks.h"
#include "output/output_stream.h"

namespace mrxt {

namespace {

constexpr TokenCode kNarrowTabMapCode = 0x0A93;
constexpr int16_t kStopCode = 15;
constexpr int kMostMapBytes = 32;  // the wide map's

int16_t headerValue(const OutputRun& rc, uint16_t offset) {
    return static_cast<int16_t>(getHeaderWord(rc.state.headerBlock, offset));
}

void setHeaderValue(OutputRun& rc, uint16_t offset, int16_t value) {
    putHeaderWord(rc.state.headerBlock, offset, static_cast<uint16_t>(value));
}

uint16_t tabCodeOffset(int entry) { return static_cast<uint16_t>(header::tabCodeTable + 2 * entry); }
uint16_t tabColumnOffset(int entry) { return static_cast<uint16_t>(header::tabColumnTable + 2 * entry); }

// The rest of the command up to its first RS, every byte and the RS counted.
int16_t finishSetting(OutputRun& rc, uint8_t* buffer) { return consumeRestOfCommand(rc, buffer, true); }

[[gnu::noinline]] int16_t readCodeFieldByByte(OutputRun& rc, uint8_t* buffer, int16_t& end) {
    int16_t stored = 0;
    uint8_t overflow = 0;
    for (;;) {
        uint8_t* slot = stored < kWorkBufferSize - 1 ? buffer + stored : &overflow;
        int16_t got = readInput(rc, slot, 1);
        if (got <= 0 || *slot == kUs) {
            end = stored;
            return got;
        }
        if (slot != &overflow) ++stored;
    }
}

// Reads one field of a tab-code command into the buffer from byte 0 on, the
// byte that ends it (its US) included and an RS taken as text. A field longer
// than the buffer is read to its end and kept as far as the buffer holds.
// Returns the last read's result, positive when a US ended the field, and
// sets `end` to the position of the byte that ended it.
// A field that fits the buffer is copied from the read buffer while it
// stands there before its last byte with nothing pushed back: the single
// reads would take it from there, uncounted. Should its US not be there, the
// reads start the field over and store the same bytes in the same places.
int16_t readCodeField(OutputRun& rc, uint8_t* buffer, int16_t& end) {
    if (const int32_t buffered = uncountedRunLength(rc); buffered > 0) {
        const uint8_t* field = inputRunStart(rc);
        const int32_t limit = std::min<int32_t>(buffered, kWorkBufferSize - 1);
        int32_t length = 0;
        while (length < limit && field[length] != kUs) {
            buffer[length] = field[length];
            ++length;
        }
        if (length < limit) {
            buffer[length] = kUs;
            takeUncountedRun(rc, length + 1);
            end = static_cast<int16_t>(length);
            return 1;
        }
    }
    return readCodeFieldByByte(rc, buffer, end);
}

// The bit numbers of a map byte's set bits, the highest bit (number 0)
// first, and how many there are, for every byte, made when the program is
// compiled. The lanes past the set bits repeat the last one; they only ever
// land past the stops in use.
struct SetBitNumbers {
    int16_t number[256][8] = {};
    uint8_t count[256] = {};
};

constexpr SetBitNumbers makeSetBitNumbers() {
    SetBitNumbers t;
    for (int map = 0; map < 256; ++map) {
        int n = 0;
        for (int j = 0; j < 8; ++j) {
            if ((map & (0x80 >> j)) != 0) t.number[map][n++] = static_cast<int16_t>(j);
        }
        t.count[map] = static_cast<uint8_t>(n);
        for (int k = n; k < 8; ++k) t.number[map][k] = n > 0 ? t.number[map][n - 1] : 0;
    }
    return t;
}

constexpr SetBitNumbers kSetBitNumbers = makeSetBitNumbers();

// Each set bit of map byte i is a stop at column 8 i plus its bit number,
// the highest bit first; when column 0 itself is set every stop moves one
// column right. More stops than the table holds leave only its entries in
// use. Every placed byte stores all eight lanes of its stops, whatever its
// count of set bits: the lanes past the count are overwritten by the next
// byte's stops or lie past the stops in use, which are the only ones ever
// looked at. The count of stops, exact up to the table's size; past it only
// its being larger counts.
// Only fields[0, given) are set: the map bytes after them, which the command
// leaves out, read as -1, all bits set.
int16_t placeMapStops(ConversionState& s, const int16_t* fields, int given, int mapBytes) {
    constexpr uint8_t kLeftOut = 0xFF;
    const auto mapByte = [fields](int i) { return static_cast<uint8_t>(fields[i] & 0xFF); };
    const int shift = given == 0 || (mapByte(0) & 0x80) != 0 ? 1 : 0;
    // Every given byte is placed: each moves the stops on by eight at most,
    // so all of them fit, and the count is exact.
    static_assert(kTabStopEntries >= 8 * kMostMapBytes);
    static_assert(kTabStopEntries >= kTabTableEntries + 8);
    int16_t* const first = s.tabStops;
    int16_t* stops = first;
#if defined(__SSE2__)
    __m128i column = _mm_set1_epi16(static_cast<int16_t>(shift));
    const __m128i nextByte = _mm_set1_epi16(8);
#endif
    for (int i = 0; i < given; ++i) {
        const uint8_t map = mapByte(i);
        const int16_t* numbers = kSetBitNumbers.number[map];
#if defined(__SSE2__)
        const __m128i lanes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(numbers));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(stops), _mm_add_epi16(lanes, column));
        column = _mm_add_epi16(column, nextByte);
#else
        const int at = 8 * i + shift;
        for (int k = 0; k < 8; ++k) stops[k] = static_cast<int16_t>(at + numbers[k]);
#endif
        stops += kSetBitNumbers.count[map];
    }
    auto count = static_cast<int>(stops - first);
    if (count < kTabTableEntries) {
        // The bytes left out: eight stops each, the byte's eight columns.
        const int16_t* numbers = kSetBitNumbers.number[kLeftOut];
#if defined(__SSE2__)
        __m128i at = _mm_add_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(numbers)), column);
#endif
        // As many as reach the table's size, or as there are.
        const int placed = std::min((kTabTableEntries - count + 7) / 8, mapBytes - given);
        for (int k = 0; k < placed; ++k, stops += 8) {
#if defined(__SSE2__)
            _mm_storeu_si128(reinterpret_cast<__m128i*>(stops), at);
            at = _mm_add_epi16(at, nextByte);
#else
            const int from = 8 * (given + k) + shift;
            for (int j = 0; j < 8; ++j) stops[j] = static_cast<int16_t>(from + numbers[j]);
#endif
        }
        count += 8 * placed;
        if (given + placed < mapBytes && count <= kTabTableEntries) count += 8;
        return static_cast<int16_t>(count);
    }
    if (given < mapBytes && count <= kTabTableEntries) count += 8;  // a byte left out: all bits set
    return static_cast<int16_t>(count);
}

// The header's tab tables for the stops in use: their columns and the stop
// code, the entries past them zero. The code table's second bytes are kept.
void putStopTables(uint8_t* block, const int16_t* stops, int16_t used) {
    uint8_t* const codes = block + tabCodeOffset(0);
#if defined(__SSE2__)
    uint8_t* const columns = block + tabColumnOffset(0);
    // Eight entries a block: the columns as they stand in the stops (both
    // little-endian words), the codes as words whose low byte is the code.
    // The last block overlaps the one before and writes what it wrote.
    const __m128i limit = _mm_set1_epi16(used);
    const __m128i code = _mm_set1_epi16(kStopCode);
    const __m128i keep = _mm_set1_epi16(static_cast<int16_t>(0xFF00));
    const __m128i firstEntries = _mm_setr_epi16(0, 1, 2, 3, 4, 5, 6, 7);
    const auto putBlock = [&](int first, __m128i entries) {
        const __m128i inUse = _mm_cmplt_epi16(entries, limit);
        const __m128i placed = _mm_loadu_si128(reinterpret_cast<const __m128i*>(stops + first));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(columns + 2 * first), _mm_and_si128(placed, inUse));
        auto* at = reinterpret_cast<__m128i*>(codes + 2 * first);
        _mm_storeu_si128(at, _mm_or_si128(_mm_and_si128(_mm_loadu_si128(at), keep), _mm_and_si128(inUse, code)));
    };
    static_assert(kTabTableEntries >= 8 && kTabStopEntries >= kTabTableEntries);
    if (used >= kTabTableEntries) {
        // Every entry is in use: the columns are the stops as they stand.
        std::memcpy(columns, stops, 2 * kTabTableEntries);
        const auto putCodes = [&](int first) {
            auto* at = reinterpret_cast<__m128i*>(codes + 2 * first);
            _mm_storeu_si128(at, _mm_or_si128(_mm_and_si128(_mm_loadu_si128(at), keep), code));
        };
        for (int first = 0; first + 8 <= kTabTableEntries; first += 8) putCodes(first);
        if (kTabTableEntries % 8 != 0) putCodes(kTabTableEntries - 8);
        return;
    }
    __m128i entries = firstEntries;
    for (int first = 0; first + 8 <= kTabTableEntries; first += 8) {
        putBlock(first, entries);
        entries = _mm_add_epi16(entries, _mm_set1_epi16(8));
    }
    if (kTabTableEntries % 8 != 0) {
        constexpr int kLast = kTabTableEntries - 8;
        putBlock(kLast, _mm_add_epi16(firstEntries, _mm_set1_epi16(kLast)));
    }
#else
    for (int16_t j = 0; j < kTabTableEntries; ++j) {
        putHeaderWord(block, tabColumnOffset(j), j < used ? static_cast<uint16_t>(stops[j]) : 0);
        codes[2 * j] = j < used ? kStopCode : 0;
    }
#endif
}

// 0 to 9 and A to F give 0 to 15; other bytes give what the same rule gives.
constexpr int digitValue(uint8_t d) { return d < 64 ? d - 48 : d - 55; }

// A code's two characters' parts of its byte, for every byte, made when the
// program is compiled: the first one's value times 16 and the second one's
// value, each in 8 bits, so that their sum in 8 bits is the code.
struct CodeParts {
    uint8_t first[256] = {};
    uint8_t second[256] = {};
};

constexpr CodeParts makeCodeParts() {
    CodeParts t;
    for (int c = 0; c < 256; ++c) {
        t.first[c] = static_cast<uint8_t>((digitValue(static_cast<uint8_t>(c)) * 16) & 0xFF);
        t.second[c] = static_cast<uint8_t>(digitValue(static_cast<uint8_t>(c)) & 0xFF);
    }
    return t;
}

constexpr CodeParts kCodeParts = makeCodeParts();

uint8_t tabCode(uint8_t first, uint8_t second) {
    return static_cast<uint8_t>(kCodeParts.first[first] + kCodeParts.second[second]);
}

}  // namespace

int16_t setPageLength(OutputRun& rc, uint8_t* buffer, TokenCode) {
    int16_t fields[3];
    const bool ended = readDecimalFieldsToEnd(rc, fields, buffer);
    setHeaderValue(rc, header::pageLength, fields[2]);
    return ended ? statusOk : finishSetting(rc, buffer);
}

int16_t setPageSettingAt2(OutputRun& rc, uint8_t* buffer, TokenCode) {
    int16_t fields[2];
    const bool ended = readDecimalFieldsToEnd(rc, fields, buffer);
    setHeaderValue(rc, header::pageSettingAt2, fields[1]);
    return ended ? statusOk : finishSetting(rc, buffer);
}

int16_t setPageSettingAt4(OutputRun& rc, uint8_t* buffer, TokenCode) {
    int16_t fields[1] = {0};
    const bool ended = readDecimalFieldsToEnd(rc, fields, buffer);
    setHeaderValue(rc, header::pageSettingAt4, fields[0]);
    return ended ? statusOk : finishSetting(rc, buffer);
}

int16_t shiftMargins(OutputRun& rc, uint8_t* buffer, TokenCode) {
    ConversionState& s = rc.state;
    int16_t offset = readDecimalField(rc);
    int16_t right = headerValue(rc, header::rightMargin);
    // The shift replaces the previous one, so both margins move by the
    // difference and keep their distance.
    if (static_cast<int16_t>(right - 5) > offset) {
        int16_t left = headerValue(rc, header::leftMargin);
        int16_t newLeft = static_cast<int16_t>(left - s.marginOffset + offset);
        int16_t newRight = static_cast<int16_t>(right - s.marginOffset + offset);
        setHeaderValue(rc, header::leftMargin, newLeft);
        setHeaderValue(rc, header::rightMargin, newRight);
        s.leftMargin = newLeft;
        s.indentColumn = newLeft;
        s.rightMargin = newRight;
        s.marginOffset = offset;
    }
    skipCommand(rc);
    buffer[0] = kRs;
    return statusOk;
}

int16_t setMargins(OutputRun& rc, uint8_t* buffer, TokenCode) {
    ConversionState& s = rc.state;
    int16_t fields[4];
    const bool ended = readDecimalFieldsToEnd(rc, fields, buffer);
    int16_t left = fields[2];
    int16_t right = fields[3];
    if (left == 0) {
        left = 1;
        right = static_cast<int16_t>(right + 1);
    }
    // The text never becomes narrower than the header's width.
    int16_t width = static_cast<int16_t>(headerValue(rc, header::rightMargin) - headerValue(rc, header::leftMargin));
    if (width > static_cast<int16_t>(right - left)) right = static_cast<int16_t>(left + width);

    setHeaderValue(rc, header::leftMargin, static_cast<int16_t>(left + s.marginOffset));
    setHeaderValue(rc, header::rightMargin, static_cast<int16_t>(right + s.marginOffset));
    s.leftMargin = left;
    s.indentColumn = left;
    s.rightMargin = right;
    if (s.rightMargin > s.maxLineWidth) {
        s.rightMargin = s.maxLineWidth;
        setHeaderValue(rc, header::rightMargin, s.maxLineWidth);
    }
    return ended ? statusOk : finishSetting(rc, buffer);
}

int16_t setTabCodes(OutputRun& rc, uint8_t* buffer, TokenCode) {
    int16_t end = 0;
    int16_t got = readCodeField(rc, buffer, end);
    buffer[end] = 0;
    int16_t count = 0;
    parseNumberText(reinterpret_cast<const char*>(buffer), &count);
    // The table has 78 entries: codes for later entries are read and dropped.
    setHeaderValue(rc, header::tabCount, count > kTabTableEntries ? static_cast<int16_t>(kTabTableEntries) : count);

    int16_t i = 0;
    uint8_t* const codes = rc.state.headerBlock + tabCodeOffset(0);
    if (const int32_t buffered = uncountedRunLength(rc); got > 0 && buffered > 0) {
        // Codes of two characters and their US, standing in the read buffer
        // before its last byte, are taken there as readCodeField would take
        // them: the last one's characters and US land in the buffer's first
        // bytes.
        const uint8_t* field = inputRunStart(rc);
        int32_t taken = 0;
        while (i < count && buffered - taken >= 3 && field[taken + 2] == kUs && field[taken] != kUs &&
               field[taken + 1] != kUs) {
            if (i < kTabTableEntries) codes[2 * i] = tabCode(field[taken], field[taken + 1]);
            taken += 3;
            ++i;
        }
        if (taken > 0) {
            buffer[0] = field[taken - 3];
            buffer[1] = field[taken - 2];
            buffer[2] = kUs;
        }
        if (taken > 0) takeUncountedRun(rc, taken);
    }
    // A field cut off by the end of the input (or a failed read) ends the
    // codes; the consumption below then meets the same end.
    for (; i < count && got > 0; ++i) {
        got = readCodeField(rc, buffer, end);
        if (i >= kTabTableEntries) continue;
        rc.state.headerBlock[tabCodeOffset(i)] = tabCode(buffer[0], buffer[1]);
    }
    return finishSetting(rc, buffer);
}

int16_t setTabStops(OutputRun& rc, uint8_t* buffer, TokenCode code) {
    ConversionState& s = rc.state;
    // The narrow map follows twenty fields that are read and not used.
    const int skipped = code == kNarrowTabMapCode ? 20 : 0;
    const int mapBytes = code == kNarrowTabMapCode ? 20 : kMostMapBytes;
    int16_t fields[20 + kMostMapBytes];
    int stored = 0;
    const bool ended = readHexFieldsToEnd(rc, fields, skipped + mapBytes, buffer, skipped, stored);

    const int16_t count = placeMapStops(s, fields + skipped, std::max(stored - skipped, 0), mapBytes);
    // More stops than the table holds keep the first 78; otherwise stops at
    // or beyond the right margin are dropped, unless the first stop already
    // lies there. The stops rise with their bits, so the first at the margin
    // is found by halving.
    if (count > kTabTableEntries) {
        s.tabCount = kTabTableEntries;
    } else {
        s.tabCount = count;
        const int16_t right = headerValue(rc, header::rightMargin);
        const int16_t* first = s.tabStops;
        const int16_t* placed = first + count;
        const int16_t* atMargin = std::lower_bound(first, placed, right);
        if (atMargin != placed && atMargin != first) s.tabCount = static_cast<int16_t>(atMargin - first);
    }

    setHeaderValue(rc, header::tabCount, s.tabCount);
    putStopTables(s.headerBlock, s.tabStops, std::min<int16_t>(s.tabCount, kTabTableEntries));
    return ended ? statusOk : finishSetting(rc, buffer);
}

}  // namespace mrxt
