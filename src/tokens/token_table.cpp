// The token table: every command the filter knows, in the order in which it is
// searched, with the character written before its handler runs.
#include "tokens/token_table.h"

#include "format/body_bytes.h"
#include "input/token_characters.h"
#include "output/breaks.h"
#include "output/command_lines.h"
#include "output/output_stream.h"
#include "output/tabs_align.h"
#include "tokens/attributes.h"
#include "tokens/dispatch.h"
#include "tokens/page_lines.h"
#include "tokens/page_settings.h"

namespace mrxt {

namespace {

constexpr uint8_t kNone = 0;
constexpr uint8_t kHyphen = 45;
// Attribute rows carry their bit pattern; the dispatcher hands it over
// unwritten in byte 0 of the buffer.
constexpr uint8_t kAttr01 = 0xD1;
constexpr uint8_t kAttr02 = 0xD2;
constexpr uint8_t kAttr04 = 0xD4;
constexpr uint8_t kAttr08 = 0xD8;
constexpr uint8_t kAttr0C = 0xDC;

}  // namespace

constexpr TokenRow kTokenTable[kTokenRows] = {
    {kNone, 0x5EF7, writeLiteralCharacter},
    {kNone, 0x31C8, breakLine},
    {kNone, 0x31D3, breakLine},
    {kSpace, 0x4268, writeCharacterThenIgnore},
    {kSpace, 0x4D10, writeCharacterThenIgnore},
    {kNone, 0x484E, writeSpace},
    {kNone, 0x41C8, writePageBreak},
    {kNone, 0x4185, writePageBreak},
    {kNone, 0x41D3, ignoreCommand},
    {kNone, 0x70C8, setPageFooter},
    {kNone, 0x74C8, setPageHeader},
    {kNone, 0x4293, setPageSettingAt2},
    {kNone, 0x0834, advanceToTab},
    {kNone, 0x0A84, advanceToTab},
    {kNone, 0x3693, indentToColumn},
    {kNone, 0x3685, resetIndent},
    {kNone, 0x6283, alignText},
    {kNone, 0x48C1, alignText},
    {kNone, 0x5065, ignoreCommandUncounted},
    {kNone, 0x5025, ignoreCommandUncounted},
    {kNone, 0x30D3, setPageLength},
    {kNone, 0x4053, setPageSettingAt4},
    {kNone, 0x3E13, shiftMargins},
    {kNone, 0x3672, setMargins},
    {kNone, 0x5054, setTabCodes},
    {kNone, 0x0A93, setTabStops},
    {kNone, 0x0A8E, setTabStops},
    {kNone, 0x4A89, writeFieldLine},
    {kNone, 0x2A42, writeYesNoLine},
    {kNone, 0x2A45, writeYesNoLine},
    {kNone, 0x48E9, writeFieldLine},
    {kNone, 0x1070, writePrinterLine},
    {kNone, 0x59C9, writePrinterLine},
    {kNone, 0x0D26, writeFieldLine},
    {kAttr02, 0x5042, setAttribute},
    {kAttr02, 0x5045, clearAttribute},
    {kNone, 0x11F3, ignoreCommand},
    {kNone, 0x11E5, writeEndMark},
    {kAttr01, 0x32A2, setAttribute},
    {kAttr01, 0x32A5, clearAttribute},
    {kAttr04, 0x3E89, setAttribute},
    {kAttr04, 0x1A89, clearAttribute},
    {kAttr08, 0x4E13, setAttribute},
    {kAttr08, 0x4E05, clearAttribute},
    {kAttr0C, 0x4C53, setAttribute},
    {kAttr0C, 0x4C45, clearAttribute},
    {kHyphen, 0x0D13, writeCharacterThenIgnore},
    {kHyphen, 0x0D08, writeCharacterThenIgnore},
    {kHyphen, 0x3113, writeCharacterThenBreakAfterHyphen},
    {kHyphen, 0x3108, writeCharacterThenBreakAfterHyphen},
    {kNone, 0x4272, ignoreAfterNumber},
    {kNone, 0x4C75, ignoreCommand},
    {kNone, 0x358F, advanceToTab},
    {kNone, 0x60A8, ignoreHexPairs},
};

namespace {

// The rows by code: a table indexed by a hash of the code under which no two
// codes of the rows share a place; the multiplier is found when the program
// is compiled. Each code stands in one row only, so the look-up finds what a
// search of the rows in order would.
constexpr int kIndexSize = 256;  // a power of two well above the row count

constexpr unsigned indexPlace(TokenCode code, uint32_t multiplier) {
    return ((code * multiplier) >> 16) & (kIndexSize - 1);
}

// The first odd multiplier from `multiplier` on under which the `count` keys
// (keyAt(0) to keyAt(count - 1)) fall into different places of a table of
// kSize; place(key, multiplier) gives a key's place.
template <int kSize, typename KeyAt, typename Place>
constexpr uint32_t findSpreadingMultiplier(uint32_t multiplier, int count, KeyAt keyAt, Place place) {
    for (;; multiplier += 2) {
        bool taken[kSize] = {};
        bool spread = true;
        for (int i = 0; i < count && spread; ++i) {
            const unsigned at = place(keyAt(i), multiplier);
            spread = !taken[at];
            taken[at] = true;
        }
        if (spread) return multiplier;
    }
}

constexpr uint32_t findMultiplier() {
    return findSpreadingMultiplier<kIndexSize>(
        40503, kTokenRows, [](int i) { return kTokenTable[i].code; }, indexPlace);
}

constexpr bool codesAreDistinct() {
    for (int row = 0; row < kTokenRows; ++row) {
        for (int other = 0; other < row; ++other) {
            if (kTokenTable[other].code == kTokenTable[row].code) return false;
        }
    }
    return true;
}
// Two rows of one code would leave no multiplier to find.
static_assert(codesAreDistinct(), "every code stands in one row only");

constexpr uint32_t kMultiplier = findMultiplier();

// Each place holds the code of its row and the row, or, where no row hashes,
// the first row's code, which hashes elsewhere and so never matches a code
// looked up there: one comparison decides.
struct RowIndex {
    TokenCode code[kIndexSize] = {};
    const TokenRow* row[kIndexSize] = {};
};

constexpr RowIndex makeRowIndex() {
    RowIndex index;
    for (TokenCode& code : index.code) code = kTokenTable[0].code;
    for (const TokenRow& row : kTokenTable) {
        const unsigned place = indexPlace(row.code, kMultiplier);
        index.code[place] = row.code;
        index.row[place] = &row;
    }
    return index;
}

constexpr RowIndex kRowIndex = makeRowIndex();

// The same places with each row's character and handler beside its code, so
// that the dispatcher finds all three in one look; empty places as above.
struct SlotIndex {
    TokenSlot slot[kIndexSize] = {};
};

constexpr SlotIndex makeSlotIndex() {
    SlotIndex index;
    for (TokenSlot& slot : index.slot) slot = {kTokenTable[0].code, 0, nullptr};
    for (const TokenRow& row : kTokenTable) {
        index.slot[indexPlace(row.code, kMultiplier)] = {row.code, row.outputCharacter, row.handler};
    }
    return index;
}

constexpr SlotIndex kSlotIndex = makeSlotIndex();

// The rows once more, by the characters of their tokens as commands spell
// them: capital letters and digits, one spelling a row. A token spelt so is
// found without its code being packed; the slot holds what the code's place
// holds, so the handler, its character and the code it is handed are the
// same. Any other spelling is packed and looked up by its code.
constexpr const char kSpellingCharacters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
constexpr int kSpellingCharacterCount = sizeof kSpellingCharacters - 1;

constexpr uint32_t spellingKey(uint8_t first, uint8_t second, uint8_t third) {
    return uint32_t{first} | uint32_t{second} << 8 | uint32_t{third} << 16;
}

struct Spellings {
    uint32_t key[kTokenRows] = {};
    int count = 0;
};

constexpr Spellings findSpellings() {
    Spellings found;
    for (int first = 'A'; first <= 'Z'; ++first) {
        for (int i = 0; i < kSpellingCharacterCount; ++i) {
            for (int j = 0; j < kSpellingCharacterCount; ++j) {
                const auto a = static_cast<uint8_t>(first);
                const auto b = static_cast<uint8_t>(kSpellingCharacters[i]);
                const auto c = static_cast<uint8_t>(kSpellingCharacters[j]);
                const TokenCode code = packTokenCharacters(a, b, c);
                if (kSlotIndex.slot[indexPlace(code, kMultiplier)].code != code) continue;
                if (found.count == kTokenRows) return {};  // more than one a row: none kept
                found.key[found.count++] = spellingKey(a, b, c);
            }
        }
    }
    return found;
}

constexpr Spellings kSpellings = findSpellings();
static_assert(kSpellings.count == kTokenRows, "every row has one spelling in capitals and digits");

constexpr int kSpellingIndexBits = 8;
constexpr int kSpellingIndexSize = 1 << kSpellingIndexBits;

constexpr unsigned spellingPlace(uint32_t key, uint32_t multiplier) {
    return (key * multiplier) >> (32 - kSpellingIndexBits);
}

constexpr uint32_t kSpellingMultiplier = findSpreadingMultiplier<kSpellingIndexSize>(
    0x9E3779B1u, kSpellings.count, [](int i) { return kSpellings.key[i]; }, spellingPlace);

struct SpellingIndex {
    SpellingSlot slot[kSpellingIndexSize] = {};
};

// Empty places hold a key with a fourth byte, which no token has.
constexpr SpellingIndex makeSpellingIndex() {
    SpellingIndex index;
    for (SpellingSlot& slot : index.slot) slot = {0xFFFFFFFFu, kTokenTable[0].code, 0, nullptr};
    for (int i = 0; i < kSpellings.count; ++i) {
        const uint32_t key = kSpellings.key[i];
        const TokenCode code = packTokenCharacters(static_cast<uint8_t>(key), static_cast<uint8_t>(key >> 8),
                                                   static_cast<uint8_t>(key >> 16));
        const TokenSlot& row = kSlotIndex.slot[indexPlace(code, kMultiplier)];
        index.slot[spellingPlace(key, kSpellingMultiplier)] = {key, row.code, row.outputCharacter, row.handler};
    }
    return index;
}

constexpr SpellingIndex kSpellingIndex = makeSpellingIndex();

}  // namespace

const TokenRow* findTokenRow(TokenCode code) {
    const unsigned place = indexPlace(code, kMultiplier);
    return kRowIndex.code[place] == code ? kRowIndex.row[place] : nullptr;
}

const TokenSlot& tokenSlotFor(TokenCode code) { return kSlotIndex.slot[indexPlace(code, kMultiplier)]; }

const SpellingSlot& spellingSlotFor(uint32_t key) { return kSpellingIndex.slot[spellingPlace(key, kSpellingMultiplier)]; }

}  // namespace mrxt
