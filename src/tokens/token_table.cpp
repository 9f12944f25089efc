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
    {"WWW", 0x5EF7, kNone, writeLiteralCharacter},
    {"HNL", 0x31C8, kNone, breakLine},
    {"SNL", 0x31D3, kNone, breakLine},
    {"HSP", 0x4268, kSpace, writeCharacterThenIgnore},
    {"PHS", 0x4D10, kSpace, writeCharacterThenIgnore},
    {"NBR", 0x484E, kNone, writeSpace},
    {"HNP", 0x41C8, kNone, writePageBreak},
    {"ELP", 0x4185, kNone, writePageBreak},
    {"SNP", 0x41D3, kNone, ignoreCommand},
    {"HF1", 0x70C8, kNone, setPageFooter},
    {"HF2", 0x74C8, kNone, setPageHeader},
    {"STP", 0x4293, kNone, setPageSettingAt2},
    {"TAB", 0x0834, kNone, advanceToTab},
    {"DTB", 0x0A84, kNone, advanceToTab},
    {"STM", 0x3693, kNone, indentToColumn},
    {"ETM", 0x3685, kNone, resetIndent},
    {"CTX", 0x6283, kNone, alignText},
    {"AFR", 0x48C1, kNone, alignText},
    {"ECT", 0x5065, kNone, ignoreCommandUncounted},
    {"EAT", 0x5025, kNone, ignoreCommandUncounted},
    {"SFL", 0x30D3, kNone, setPageLength},
    {"SBP", 0x4053, kNone, setPageSettingAt4},
    {"SPO", 0x3E13, kNone, shiftMargins},
    {"RSM", 0x3672, kNone, setMargins},
    {"TBT", 0x5054, kNone, setTabCodes},
    {"STB", 0x0A93, kNone, setTabStops},
    {"NTB", 0x0A8E, kNone, setTabStops},
    {"ITR", 0x4A89, kNone, writeFieldLine},
    {"BRJ", 0x2A42, kNone, writeYesNoLine},
    {"ERJ", 0x2A45, kNone, writeYesNoLine},
    {"IGR", 0x48E9, kNone, writeFieldLine},
    {"PCD", 0x1070, kNone, writePrinterLine},
    {"INV", 0x59C9, kNone, writePrinterLine},
    {"FIC", 0x0D26, kNone, writeFieldLine},
    {"BBT", 0x5042, kAttr02, setAttribute},
    {"EBT", 0x5045, kAttr02, clearAttribute},
    {"SOD", 0x11F3, kNone, ignoreCommand},
    {"EOD", 0x11E5, kNone, writeEndMark},
    {"BUL", 0x32A2, kAttr01, setAttribute},
    {"EUL", 0x32A5, kAttr01, clearAttribute},
    {"ITO", 0x3E89, kAttr04, setAttribute},
    {"ITF", 0x1A89, kAttr04, clearAttribute},
    {"SPS", 0x4E13, kAttr08, setAttribute},
    {"EPS", 0x4E05, kAttr08, clearAttribute},
    {"SBS", 0x4C53, kAttr0C, setAttribute},
    {"EBS", 0x4C45, kAttr0C, clearAttribute},
    {"SHC", 0x0D13, kHyphen, writeCharacterThenIgnore},
    {"HHC", 0x0D08, kHyphen, writeCharacterThenIgnore},
    {"SHL", 0x3113, kHyphen, writeCharacterThenBreakAfterHyphen},
    {"HHL", 0x3108, kHyphen, writeCharacterThenBreakAfterHyphen},
    {"RSP", 0x4272, kNone, ignoreAfterNumber},
    {"UCS", 0x4C75, kNone, ignoreCommand},
    {"OLM", 0x358F, kNone, advanceToTab},
    {"HEX", 0x60A8, kNone, ignoreHexPairs},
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

// Each row's spelling packs into its code.
constexpr bool spellingsPackToCodes() {
    for (const TokenRow& row : kTokenTable) {
        const auto c = [&row](int i) { return static_cast<uint8_t>(row.spelling[i]); };
        if (packTokenCharacters(c(0), c(1), c(2)) != row.code) return false;
    }
    return true;
}
static_assert(spellingsPackToCodes(), "a row's spelling packs into the row's code");

// The rows once more, by the characters of their tokens as the rows spell
// them. A token spelt so is found without its code being packed; the slot
// holds what the code's place holds, so the handler, its character and the
// code it is handed are the same. Any other spelling is packed and looked up
// by its code.
constexpr uint32_t spellingKey(uint8_t first, uint8_t second, uint8_t third) {
    return uint32_t{first} | uint32_t{second} << 8 | uint32_t{third} << 16;
}

constexpr uint32_t rowSpellingKey(const TokenRow& row) {
    return spellingKey(static_cast<uint8_t>(row.spelling[0]), static_cast<uint8_t>(row.spelling[1]),
                       static_cast<uint8_t>(row.spelling[2]));
}

constexpr int kSpellingIndexBits = 8;
constexpr int kSpellingIndexSize = 1 << kSpellingIndexBits;

constexpr unsigned spellingPlace(uint32_t key, uint32_t multiplier) {
    return (key * multiplier) >> (32 - kSpellingIndexBits);
}

constexpr uint32_t kSpellingMultiplier = findSpreadingMultiplier<kSpellingIndexSize>(
    0x9E3779B1u, kTokenRows, [](int i) { return rowSpellingKey(kTokenTable[i]); }, spellingPlace);

struct SpellingIndex {
    SpellingSlot slot[kSpellingIndexSize] = {};
};

// Empty places hold a key with a fourth byte, which no token has.
constexpr SpellingIndex makeSpellingIndex() {
    SpellingIndex index;
    for (SpellingSlot& slot : index.slot) slot = {0xFFFFFFFFu, kTokenTable[0].code, 0, nullptr};
    for (const TokenRow& row : kTokenTable) {
        const uint32_t key = rowSpellingKey(row);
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
