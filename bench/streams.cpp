// Deterministic intermediate streams: a small linear congruential generator
// picks words and commands, so every kind and size always gives the same bytes.
#include "streams.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <iterator>
#include <string_view>
#include <utility>

#include "input/fields.h"
#include "tokens/token_table.h"

namespace mrxt::bench {

namespace {

// Builds synthetic input for the filter. makeStream sets up one Writer, which holds both the bytes
// so far and the random generator, and appends whole units of the chosen kind until the size is
// reached. Every unit draws from that one generator, so adding, removing or reordering a draw
// changes all the bytes after it. A command is ESC, GS, three token characters, its fields,
// usually each ended by US, and a closing RS.
constexpr char kEsc = 27, kGs = 29, kRs = 30, kUs = 31;
constexpr uint16_t kParagraphEnd = 0x31C8;
constexpr uint16_t kIndentedLineEnd = 0x31D3;
constexpr uint16_t kPageTextEnd = 0x60C8;

constexpr std::string_view kWords[] = {
    "the", "of", "and", "a", "to", "in", "is", "you", "that", "it", "he", "was", "for", "on", "are",
    "as", "with", "his", "they", "at", "be", "this", "have", "from", "or", "one", "had", "by", "word",
    "but", "not", "what", "all", "were", "we", "when", "your", "can", "said", "there", "use", "an",
    "each", "which", "she", "do", "how", "their", "if", "will", "up", "other", "about", "out", "many",
    "then", "them", "these", "so", "some", "her", "would", "make", "like", "him", "into", "time",
    "has", "look", "two", "more", "write", "go", "see", "number", "no", "way", "could", "people",
    "document", "conversion", "paragraph", "typewriter", "correspondence", "nevertheless",
    "administration", "characteristically", "acknowledgement", "electroencephalograph",
};

// Attribute rows: the command that sets and the one that clears.
constexpr std::array<std::array<uint16_t, 2>, 5> kAttributePairs = {{
    {0x5042, 0x5045}, {0x32A2, 0x32A5}, {0x3E89, 0x1A89}, {0x4E13, 0x4E05}, {0x4C53, 0x4C45},
}};

struct Random {
    uint32_t state;
    uint32_t next() {
        // Unsigned arithmetic wraps at 32 bits, which is the generator's modulus. The shift drops
        // the low eight bits, which repeat with short periods in such a generator, and leaves a
        // 24-bit result.
        state = state * 1664525u + 1013904223u;
        return state >> 8;
    }
    // Gives 0 to n - 1; n must not be 0. Each call uses up one draw.
    uint32_t below(uint32_t n) { return next() % n; }
};

struct Writer {
    std::string bytes;
    Random random;

    void text(std::string_view t) { bytes.append(t); }
    void byte(char b) { bytes.push_back(b); }
    // Unpacks a code into its token: the low five bits and the next five each get 64 added, and
    // the top six index kThird. For 0x5042 these are 2, 2 and 20, which gives "BBT".
    void open(uint16_t code) {
        static constexpr char kThird[] = " ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
        byte(kEsc);
        byte(kGs);
        byte(static_cast<char>((code & 31) + 64));
        byte(static_cast<char>(((code >> 5) & 31) + 64));
        // kThird has 37 usable entries, so an index from 37 to 63 becomes a space instead of
        // reading past the table.
        byte(kThird[(code >> 10) < sizeof kThird - 1 ? (code >> 10) : 0]);
    }
    // Each field is followed by its own US, so an empty field still leaves a lone US and keeps the
    // later fields in position. Without fields the RS follows the token directly.
    void cmd(uint16_t code, std::initializer_list<std::string_view> fields = {}) {
        open(code);
        for (std::string_view f : fields) {
            text(f);
            byte(kUs);
        }
        byte(kRs);
    }
    void word() { text(kWords[random.below(std::size(kWords))]); }
    // Words with a space after each one.
    void words(int count) {
        for (int i = 0; i < count; ++i) {
            word();
            byte(' ');
        }
    }
    void sentence() {
        // An index rather than a reference, because appending the words may move the string's
        // storage.
        size_t first = bytes.size();
        int count = 6 + static_cast<int>(random.below(11));
        words(count);
        char& c = bytes[first];
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
        // Replaces the space that words() left after the last word, so the period touches the
        // word.
        bytes.back() = '.';
        byte(' ');
    }
};

void proseUnit(Writer& w) {
    w.sentence();
    if (w.random.below(4) == 0) w.cmd(kParagraphEnd);
}

void attributesUnit(Writer& w) {
    for (int i = 0; i < 8; ++i) {
        if (w.random.below(3) == 0) {
            // One draw picks the whole pair, so the command that clears always matches the one
            // that set.
            const auto& pair = kAttributePairs[w.random.below(kAttributePairs.size())];
            w.cmd(pair[0]);
            w.word();
            if (w.random.below(2) == 0) {
                w.byte(' ');
                w.word();
            }
            w.cmd(pair[1]);
            w.byte(' ');
        } else {
            w.words(1);
        }
    }
    w.cmd(w.random.below(2) == 0 ? kParagraphEnd : kIndentedLineEnd);
}

// One command of every row in turn, each with fields its handler reads.
void commandOfRow(Writer& w, uint16_t code) {
    switch (code) {
    case 0x5EF7:  // a literal character
        w.open(code);
        w.byte(static_cast<char>('A' + w.random.below(26)));
        w.byte(kRs);
        break;
    case 0x70C8:
    case 0x74C8:  // page footer and header text
        // Five fields, the first four empty; only the last differs between the two codes.
        w.cmd(code, {"", "", "", "", code == 0x74C8 ? "3" : "1"});
        w.text("Page # of ");
        w.word();
        w.cmd(kParagraphEnd);
        w.text("Second line");
        w.cmd(kPageTextEnd);
        break;
    case 0x4293: w.cmd(code, {"1", "8"}); break;
    case 0x3693: w.cmd(code, {"0", "4"}); break;
    case 0x6283:
    case 0x48C1:  // centred and right-aligned text, closed
        w.cmd(code, {"0"});
        w.words(2);
        w.word();
        // Each opening code has its own closing one: 0x6283 ends with 0x5065, and 0x48C1 with
        // 0x5025.
        w.cmd(code == 0x6283 ? 0x5065 : 0x5025);
        w.cmd(kParagraphEnd);
        break;
    case 0x5025: w.cmd(code, {"7"}); break;
    case 0x30D3: w.cmd(code, {"1", "2", "60"}); break;
    case 0x4053: w.cmd(code, {"3", "4"}); break;
    case 0x3E13: w.cmd(code, {w.random.below(2) == 0 ? "5" : "0"}); break;
    case 0x3672:
        if (w.random.below(2) == 0) {
            w.cmd(code, {"1", "2", "10", "60"});
        } else {
            w.cmd(code, {"1", "2", "0", "70"});
        }
        break;
    case 0x5054: w.cmd(code, {"4", "0F", "1A", "2b", "77"}); break;
    case 0x0A93:  // twenty skipped fields, then the map
        w.open(code);
        for (int i = 0; i < 20; ++i) {
            w.text("80");
            w.byte(kUs);
        }
        for (std::string_view m : {"40", "00", "00", "01", "00", "00", "00", "01"}) {
            w.text(m);
            w.byte(kUs);
        }
        w.byte(kRs);
        break;
    case 0x0A8E: w.cmd(code, {"FF", "00", "81", "00", "00", "10"}); break;
    case 0x4A89: w.cmd(code, {"ABC", "x"}); break;
    case 0x2A45: w.cmd(code, {"x"}); break;
    case 0x48E9: w.cmd(code, {"G1"}); break;
    case 0x1070:
    case 0x59C9: w.cmd(code, {"LPT1", "66"}); break;
    case 0x0D26: w.cmd(code, {"ABC", "skip", "me"}); break;
    case 0x41D3: w.cmd(code, {"x"}); break;
    case 0x4268:
    case 0x4D10: w.cmd(code, {"1"}); break;
    case 0x0D13: w.cmd(code, {"12", "x"}); break;
    case 0x4272: w.cmd(code, {"12", "x"}); break;
    case 0x60A8:
        w.open(code);
        w.text("1F00");
        w.byte(kRs);
        break;
    default:
        w.cmd(code);
        break;
    }
}

// The caller keeps `row` between calls, so successive units walk the token table in order and
// start again after the last row. A short stream may therefore end before every row has been used.
void commandsUnit(Writer& w, int& row) {
    w.words(1 + static_cast<int>(w.random.below(3)));
    const TokenRow& r = kTokenTable[row];
    row = (row + 1) % kTokenRows;
    bool attribute = r.outputCharacter >= 0xD0;
    commandOfRow(w, r.code);
    if (attribute) {
        // The set row comes first in the table: text under it, then the clear row.
        w.words(2);
    }
}

// Takes exactly three characters without a terminator and looks them up in the filter's own table,
// so a token added there is no longer produced as unknown.
bool isKnown(const char* token) {
    uint8_t t[3] = {static_cast<uint8_t>(token[0]), static_cast<uint8_t>(token[1]), static_cast<uint8_t>(token[2])};
    return findTokenRow(packTokenCode(t)) != nullptr;
}

void unknownTokenUnit(Writer& w) {
    char token[3];
    // Redraws all three letters until the table has no such token; the number of draws used thus
    // depends on the table's contents.
    do {
        for (char& c : token) c = static_cast<char>('A' + w.random.below(26));
    } while (isKnown(token));
    w.byte(kEsc);
    w.byte(kGs);
    w.text(std::string_view(token, 3));
    if (w.random.below(2) == 0) {
        w.text("1");
        w.byte(kUs);
    }
    w.byte(kRs);
    if (w.random.below(8) == 0) w.words(1);
}

void openCentringUnit(Writer& w) {
    w.cmd(w.random.below(2) == 0 ? 0x6283 : 0x48C1, {"0"});
    // 4 to 63 words. The unit writes neither 0x5065 nor 0x5025, so the next unit opens another
    // command while this one is still open.
    w.words(4 + static_cast<int>(w.random.below(60)));
    if (w.random.below(3) == 0) w.cmd(kParagraphEnd);
}

// One page header opened at the start and never ended: the rest of the
// stream, line steps included, is its text.
void openPageHeaderUnit(Writer& w, bool first) {
    if (first) w.cmd(0x74C8, {"a", "b", "c", "d", "1"});
    w.sentence();
    if (w.random.below(2) == 0) w.cmd(kParagraphEnd);
}

void deepNestingUnit(Writer& w) {
    // Commands opened inside the first field of the one before, all closed at
    // the end: each reader meets the inner commands as field bytes.
    static constexpr uint16_t kNestable[] = {0x4268, 0x41D3, 0x4272, 0x3693, 0x5065, 0x0D13, 0x2A45, 0x4A89};
    // 16 to 255 levels. Each takes seven bytes to open and one RS to close, so the deepest nest is
    // 2040 bytes.
    int depth = 16 + static_cast<int>(w.random.below(240));
    for (int i = 0; i < depth; ++i) {
        w.open(kNestable[w.random.below(std::size(kNestable))]);
        w.text("1");
        w.byte(kUs);
    }
    for (int i = 0; i < depth; ++i) w.byte(kRs);
    w.words(3);
}

void noSpacesUnit(Writer& w) {
    for (int i = 0; i < 64; ++i) w.byte(static_cast<char>('a' + w.random.below(26)));
}

}  // namespace

std::string makeStream(StreamKind kind, size_t size) {
    // The kind alone changes the seed; the multiplication wraps, being unsigned. As the size plays
    // no part, a shorter stream is a prefix of a longer one of the same kind.
    Writer w{{}, {0x2545F491u + static_cast<uint32_t>(kind) * 0x9E3779B9u}};
    // The spare 4096 bytes hold the overshoot of the last unit, so the string need not grow on the
    // way.
    w.bytes.reserve(size + 4096);
    int row = 0;
    bool first = true;
    // The size is tested only between units: noSpaces adds 64 bytes at a time, so a size of 100
    // gives 128 bytes, and a size of 0 gives an empty stream.
    while (w.bytes.size() < size) {
        switch (kind) {
        case StreamKind::prose: proseUnit(w); break;
        case StreamKind::attributes: attributesUnit(w); break;
        case StreamKind::commands: commandsUnit(w, row); break;
        case StreamKind::unknownTokens: unknownTokenUnit(w); break;
        case StreamKind::openCentring: openCentringUnit(w); break;
        case StreamKind::openPageHeader: openPageHeaderUnit(w, first); break;
        case StreamKind::deepNesting: deepNestingUnit(w); break;
        case StreamKind::noSpaces: noSpacesUnit(w); break;
        }
        first = false;
    }
    // A member of a local object is not moved implicitly; without std::move the whole stream would
    // be copied.
    return std::move(w.bytes);
}

bool streamKindByName(const std::string& name, StreamKind* kind) {
    for (const StreamKindInfo& info : kStreamKinds) {
        // Compares the text, since `name` is a std::string; case matters. When nothing matches,
        // `*kind` is left untouched, so the caller must check the result before using it.
        if (name == info.name) {
            *kind = info.kind;
            return true;
        }
    }
    return false;
}

}  // namespace mrxt::bench
