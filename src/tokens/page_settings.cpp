// Page layout settings carried from the stream into the header block and the
// layout state: page length and settings, margins, tab codes and tab stops.
#include "tokens/page_settings.h"

#include <algorithm>
#include <cstring>

#include "entry/run_context.h"
#include "format/header_block.h"
#include "input/fields.h"
#include "input/input_stream.h"
#include "output/breaks.h"

namespace mrxt {

namespace {

constexpr TokenCode kNarrowTabMapCode = 0x0A93;
constexpr int16_t kStopCode = 15;

int16_t headerValue(const RunContext& rc, uint16_t offset) {
    return static_cast<int16_t>(getHeaderWord(rc.state.headerBlock, offset));
}

void setHeaderValue(RunContext& rc, uint16_t offset, int16_t value) {
    putHeaderWord(rc.state.headerBlock, offset, static_cast<uint16_t>(value));
}

uint16_t tabCodeOffset(int entry) { return static_cast<uint16_t>(header::tabCodeTable + 2 * entry); }
uint16_t tabColumnOffset(int entry) { return static_cast<uint16_t>(header::tabColumnTable + 2 * entry); }

// The rest of the command up to its first RS, every byte and the RS counted.
int16_t finishSetting(RunContext& rc, FileHandle input, uint8_t* buffer) {
    return consumeRestOfCommand(rc, input, buffer, true);
}

// Reads one field of a tab-code command into the buffer from byte 0 on, the
// byte that ends it (its US) included and an RS taken as text. A field longer
// than the buffer is read to its end and kept as far as the buffer holds.
// Returns the last read's result, positive when a US ended the field, and
// sets `end` to the position of the byte that ended it.
int16_t readCodeField(RunContext& rc, FileHandle input, uint8_t* buffer, int16_t& end) {
    int16_t stored = 0;
    uint8_t overflow = 0;
    for (;;) {
        uint8_t* slot = stored < kWorkBufferSize - 1 ? buffer + stored : &overflow;
        int16_t got = readInput(rc, input, slot, 1);
        if (got <= 0 || *slot == kUs) {
            end = stored;
            return got;
        }
        if (slot != &overflow) ++stored;
    }
}

// The stops of a tab map so far: the shift that column 0 brings, and the
// count of set bits.
struct TabMap {
    int16_t shift;
    int16_t count;
};

// The bit numbers of a map byte's set bits, the highest bit (number 0)
// first, and how many there are, for every byte, made when the program is
// compiled.
struct SetBitNumbers {
    uint8_t number[256][8] = {};
    uint8_t count[256] = {};
};

constexpr SetBitNumbers makeSetBitNumbers() {
    SetBitNumbers t;
    for (int map = 0; map < 256; ++map) {
        int n = 0;
        for (int j = 0; j < 8; ++j) {
            if ((map & (0x80 >> j)) != 0) t.number[map][n++] = static_cast<uint8_t>(j);
        }
        t.count[map] = static_cast<uint8_t>(n);
    }
    return t;
}

constexpr SetBitNumbers kSetBitNumbers = makeSetBitNumbers();

// Each set bit of map byte i is a stop at its bit number, the highest bit
// first; when column 0 itself is set every stop moves one column right. More
// stops than the table holds leave only its entries in use, so the stops
// past them are counted, not placed.
void placeMapStops(ConversionState& s, TabMap& m, int i, uint8_t map) {
    const int set = kSetBitNumbers.count[map];
    if (m.count >= kTabTableEntries) {
        m.count = static_cast<int16_t>(m.count + set);
        return;
    }
    if (i == 0 && (map & 0x80) != 0) m.shift = 1;
    // The count is below the table's size, and the stops hold more than a
    // byte's eight beyond it.
    static_assert(kTabStopEntries >= kTabTableEntries + 8);
    const int first = 8 * i + m.shift;
    const uint8_t* numbers = kSetBitNumbers.number[map];
    int16_t* stops = s.tabStops + m.count;
    for (int k = 0; k < set; ++k) stops[k] = static_cast<int16_t>(first + numbers[k]);
    m.count = static_cast<int16_t>(m.count + set);
}

// 0 to 9 and A to F give 0 to 15; other bytes give what the same rule gives.
int digitValue(uint8_t d) { return d < 64 ? d - 48 : d - 55; }

}  // namespace

int16_t setPageLength(RunContext& rc, FileHandle, FileHandle input, uint8_t* buffer, TokenCode) {
    readDecimalField(rc);
    readDecimalField(rc);
    setHeaderValue(rc, header::pageLength, readDecimalField(rc));
    return finishSetting(rc, input, buffer);
}

int16_t setPageSettingAt2(RunContext& rc, FileHandle, FileHandle input, uint8_t* buffer, TokenCode) {
    readDecimalField(rc);
    setHeaderValue(rc, header::pageSettingAt2, readDecimalField(rc));
    return finishSetting(rc, input, buffer);
}

int16_t setPageSettingAt4(RunContext& rc, FileHandle, FileHandle input, uint8_t* buffer, TokenCode) {
    setHeaderValue(rc, header::pageSettingAt4, readDecimalField(rc));
    return finishSetting(rc, input, buffer);
}

int16_t shiftMargins(RunContext& rc, FileHandle, FileHandle, uint8_t* buffer, TokenCode) {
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

int16_t setMargins(RunContext& rc, FileHandle, FileHandle input, uint8_t* buffer, TokenCode) {
    ConversionState& s = rc.state;
    readDecimalField(rc);
    readDecimalField(rc);
    int16_t left = readDecimalField(rc);
    int16_t right = readDecimalField(rc);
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
    return finishSetting(rc, input, buffer);
}

int16_t setTabCodes(RunContext& rc, FileHandle, FileHandle input, uint8_t* buffer, TokenCode) {
    int16_t end = 0;
    int16_t got = readCodeField(rc, input, buffer, end);
    buffer[end] = 0;
    int16_t count = 0;
    parseNumberText(reinterpret_cast<const char*>(buffer), &count);
    // The table has 78 entries: codes for later entries are read and dropped.
    setHeaderValue(rc, header::tabCount, count > kTabTableEntries ? static_cast<int16_t>(kTabTableEntries) : count);

    // A field cut off by the end of the input (or a failed read) ends the
    // codes; the consumption below then meets the same end.
    for (int16_t i = 0; i < count && got > 0; ++i) {
        got = readCodeField(rc, input, buffer, end);
        if (i >= kTabTableEntries) continue;
        uint8_t code = static_cast<uint8_t>((digitValue(buffer[0]) * 16 + digitValue(buffer[1])) & 0xFF);
        rc.state.headerBlock[tabCodeOffset(i)] = code;
    }
    return finishSetting(rc, input, buffer);
}

int16_t setTabStops(RunContext& rc, FileHandle, FileHandle input, uint8_t* buffer, TokenCode code) {
    ConversionState& s = rc.state;
    // The narrow map follows twenty fields that are read and not used.
    const int skipped = code == kNarrowTabMapCode ? 20 : 0;
    const int mapBytes = code == kNarrowTabMapCode ? 20 : 32;
    int16_t fields[20 + 32];
    readHexFields(rc, fields, skipped + mapBytes);

    // Map bytes the command leaves out read as -1, all bits set.
    TabMap map{};
    for (int i = 0; i < mapBytes; ++i) placeMapStops(s, map, i, static_cast<uint8_t>(fields[skipped + i] & 0xFF));
    const int16_t count = map.count;
    s.tabCount = count;

    // Stops at or beyond the right margin are dropped, unless the first stop
    // already lies there; more than the table holds keeps the first 78. The
    // stops rise with their bits, so the first at the margin is found by halving.
    int16_t right = headerValue(rc, header::rightMargin);
    const int16_t* first = s.tabStops;
    const int16_t* placed = first + std::min<int>(count, kTabTableEntries);
    const int16_t* atMargin = std::lower_bound(first, placed, right);
    auto cut = static_cast<int16_t>(atMargin != placed ? atMargin - first : 0);
    if (count > kTabTableEntries) cut = kTabTableEntries;
    if (cut != 0) s.tabCount = cut;

    setHeaderValue(rc, header::tabCount, s.tabCount);
    uint8_t* const block = s.headerBlock;
    const int16_t used = std::min<int16_t>(s.tabCount, kTabTableEntries);
    for (int16_t j = 0; j < used; ++j) {
        putHeaderWord(block, tabColumnOffset(j), static_cast<uint16_t>(s.tabStops[j]));
        block[tabCodeOffset(j)] = kStopCode;
    }
    std::memset(block + tabColumnOffset(used), 0, 2 * static_cast<size_t>(kTabTableEntries - used));
    for (int16_t j = used; j < kTabTableEntries; ++j) block[tabCodeOffset(j)] = 0;
    return finishSetting(rc, input, buffer);
}

}  // namespace mrxt
