// Reading inside a command: token codes, numeric fields, skipping, a bounded
// look-ahead (read and pushed back, never a seek) and number texts.
#include "input/fields.h"

#include <algorithm>
#include <bit>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "input/input_stream.h"

namespace mrxt {

namespace {

constexpr TokenCode kSetupToken = 0x1124;
constexpr int kPeekLength = 5;          // ESC, GS and three token characters


// The field's end, RS or the end of the input: a value that is not above 0
// (no digits, only zeros, or overflowed) reads as -1.
int16_t positiveOrMinusOne(int16_t value) { return value > 0 ? value : -1; }

constexpr int hexDigitValue(int b) {
    if (b >= '0' && b <= '9') return b - '0';
    if (b >= 'A' && b <= 'F') return b - 'A' + 10;
    if (b >= 'a' && b <= 'f') return b - 'a' + 10;
    return -1;
}

constexpr int decimalDigitValue(int b) { return b >= '0' && b <= '9' ? b - '0' : -1; }

// What a byte means inside a numeric field: a digit's value below kOther,
// else one of these.
constexpr uint8_t kOther = 0xFD;      // skipped
constexpr uint8_t kSeparator = 0xFE;  // the US that ends the field
constexpr uint8_t kEnd = 0xFF;        // the RS that ends the command

// Every byte's meaning in one base, made when the program is compiled; the
// readers take the base itself as kBase.
struct DigitTable {
    uint8_t meaning[256] = {};
};

constexpr DigitTable makeDigitTable(int (*digitValue)(int)) {
    DigitTable t;
    for (int c = 0; c < 256; ++c) {
        const int digit = digitValue(c);
        t.meaning[c] = digit >= 0 ? static_cast<uint8_t>(digit) : kOther;
    }
    t.meaning[kUs] = kSeparator;
    t.meaning[kRs] = kEnd;
    return t;
}

constexpr DigitTable kDecimalDigits = makeDigitTable(decimalDigitValue);
constexpr DigitTable kHexDigits = makeDigitTable(hexDigitValue);

// The next byte is an RS on the push-back stack, as the field before leaves
// it: taking it and pushing it back again would leave the stream as it is.
bool pushedBackRsNext(const InputStream& in) {
    return in.pushbackCount > 0 && in.pushbackCount <= in.pushbackCapacity &&
           in.pushbackStack[in.pushbackCount - 1] == kRs;
}

// Pushes the RS a field met back onto the stack, as ungetInputByte would.
void pushBackRs(InputRun& rc) {
    InputStream& in = rc.input;
    if (in.pushbackStack != nullptr && in.pushbackCount < in.pushbackCapacity) {
        in.pushbackStack[in.pushbackCount++] = kRs;
        return;
    }
    ungetInputByte(rc, kRs);
}

// The value of a field in 16 bits. The digits are folded in 32 bits, whose
// low 16 bits wrap exactly as 16-bit arithmetic would.
int16_t low16(uint32_t value) { return static_cast<int16_t>(static_cast<uint16_t>(value)); }

// Scans a field in place from p, no further than end: folds its digits into
// value and returns what ended it, kSeparator or kEnd, with p just past that
// byte; kOther when the run ends first, with p at end.
template <int kBase>
uint8_t scanField(const DigitTable& digits, const uint8_t*& p, const uint8_t* end, uint32_t& value) {
    while (p != end) {
        const uint8_t meaning = digits.meaning[*p++];
        if (meaning < kOther) {
            value = value * kBase + meaning;
        } else if (meaning != kOther) {
            return meaning;
        }
    }
    return kOther;
}

// Shared loop of the two field readers, from a value already read; bytes
// that are not digits of the base are skipped. The value wraps in 16 bits.
// The field read on through the counted run of `n` bytes: true with its
// value in `result` once it ends there (a command's end is pushed back, the
// caller must still see it), false when the run ends first.
template <int kBase>
[[gnu::always_inline]] inline bool fieldEndsInRun(InputRun& rc, const DigitTable& digits, int32_t n, uint32_t& value,
                                                  int16_t& result) {
    const uint8_t* run = countedRunStart(rc);
    const uint8_t* p = run;
    const uint8_t ended = scanField<kBase>(digits, p, run + n, value);
    takeCountedRun(rc, static_cast<int32_t>(p - run));
    if (ended == kSeparator) {
        result = low16(value);
        return true;
    }
    if (ended == kEnd) {
        pushBackRs(rc);
        result = positiveOrMinusOne(low16(value));
        return true;
    }
    return false;
}

// Runs of buffered bytes are read in place, the rest byte by byte.
// Pushed-back bytes are read where they lie on the stack, the newest first,
// as the single reads pop them: uncounted, an RS left on top.
template <int kBase>
[[gnu::noinline]] int16_t continueNumericField(InputRun& rc, const DigitTable& digits, uint32_t value) {
    for (;;) {
        InputStream& in = rc.input;
        if (const PushedBack pushed = lookPushedBack(rc); pushed.count > 0) {
            const uint8_t* const stack = pushed.bytes;
            auto top = static_cast<int16_t>(pushed.count);
            for (; top > 0; --top) {
                const uint8_t meaning = digits.meaning[stack[top - 1]];
                if (meaning < kOther) {
                    value = value * kBase + meaning;
                } else if (meaning == kSeparator) {
                    in.pushbackCount = static_cast<int16_t>(top - 1);
                    return low16(value);
                } else if (meaning == kEnd) {
                    // The fields a command leaves out all meet its RS.
                    in.pushbackCount = top;
                    return positiveOrMinusOne(low16(value));
                }
            }
            in.pushbackCount = 0;  // the field goes on in the read buffer
        }
        // The fields a command leaves out all meet its RS.
        if (pushedBackRsNext(rc.input)) return positiveOrMinusOne(low16(value));
        if (int32_t n = countedRunLength(rc); n > 0) {
            if (int16_t result; fieldEndsInRun<kBase>(rc, digits, n, value, result)) return result;
            continue;
        }
        int16_t b = getInputByte(rc);
        if (b < 0) return positiveOrMinusOne(low16(value));
        const uint8_t meaning = digits.meaning[b];
        if (meaning == kSeparator) return low16(value);
        if (meaning == kEnd) {
            ungetInputByte(rc, b);
            return positiveOrMinusOne(low16(value));
        }
        if (meaning < kOther) value = value * kBase + meaning;
    }
}

// One field: the common case of a field that ends inside the counted run is
// read there; everything else goes on in the loop above. Compiled into the
// public readers themselves, so that the whole-program inliner keeps its
// room for the loops of the handlers that call them.
template <int kBase>
[[gnu::always_inline]] inline int16_t readNumericField(InputRun& rc, const DigitTable& digits) {
    uint32_t value = 0;
    if (const int32_t n = countedRunLength(rc); n > 0) {
        if (int16_t result; fieldEndsInRun<kBase>(rc, digits, n, value, result)) return result;
    } else if (pushedBackRsNext(rc.input)) {
        return -1;  // a field the command leaves out
    }
    return continueNumericField<kBase>(rc, digits, value);
}

// The count of set bits of every byte, made when the program is compiled.
struct BitCounts {
    uint8_t of[256] = {};
};

constexpr BitCounts makeBitCounts() {
    BitCounts t;
    for (int b = 0; b < 256; ++b) t.of[b] = static_cast<uint8_t>(std::popcount(static_cast<unsigned>(b)));
    return t;
}

constexpr BitCounts kBitCounts = makeBitCounts();

#if defined(__SSE2__)
// A look of 16 bytes holds five fields of the usual form, two bytes and
// their US, in its first 15: the US bytes at 2, 5, 8, 11 and 14, the field
// bytes at the others.
constexpr int kFieldsPerLook = 5;
constexpr unsigned kLookBytes = 0x7FFF;
constexpr unsigned kLookSeparators = 0x4924;
constexpr unsigned kLookFieldBytes = kLookBytes & ~kLookSeparators;

// Reads hex fields of the usual form, two digits and their US, from p while
// 16 bytes stand before end, five in a look: at most `room` of them, their
// values into values[0, ...). Returns how many, with p past them. A digit is
// what the digit table takes as one: 0 to 9, A to F, a to f.
int readUsualHexFields(const uint8_t*& p, const uint8_t* end, int16_t* values, int room) {
    const __m128i belowDigits = _mm_set1_epi8('0' - 1);
    const __m128i aboveDigits = _mm_set1_epi8('9' + 1);
    const __m128i lowerCase = _mm_set1_epi8(0x20);
    const __m128i belowLetters = _mm_set1_epi8('a' - 1);
    const __m128i aboveLetters = _mm_set1_epi8('f' + 1);
    const __m128i separator = _mm_set1_epi8(kUs);
    const __m128i lowNibble = _mm_set1_epi8(0x0F);
    const __m128i letterValue = _mm_set1_epi8(9);
    int got = 0;
    while (got < room && end - p >= 16) {
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        // Signed compares: bytes from 128 on lie below every bound.
        const __m128i digit = _mm_and_si128(_mm_cmpgt_epi8(b, belowDigits), _mm_cmpgt_epi8(aboveDigits, b));
        const __m128i folded = _mm_or_si128(b, lowerCase);
        const __m128i letter = _mm_and_si128(_mm_cmpgt_epi8(folded, belowLetters), _mm_cmpgt_epi8(aboveLetters, folded));
        const auto digits = static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(digit, letter)));
        const auto us = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(b, separator)));
        const unsigned odd = ((digits & kLookFieldBytes) ^ kLookFieldBytes) | ((us & kLookSeparators) ^ kLookSeparators);
        // The fields before the first byte out of place are of the usual form.
        const int usual = std::min(odd == 0 ? kFieldsPerLook : std::countr_zero(odd) / 3, room - got);
        // Each digit's value, and at every field's first byte its two digits
        // as one byte: the first times 16 (within its byte, as it is below
        // 16) plus the second.
        const __m128i value = _mm_add_epi8(_mm_and_si128(b, lowNibble), _mm_and_si128(letter, letterValue));
        const __m128i pairs = _mm_add_epi8(_mm_slli_epi16(value, 4), _mm_srli_si128(value, 1));
        int16_t* const to = values + got;
        if (usual == kFieldsPerLook) {
            // The fields' first bytes 0, 3, 6, 9 and 12 are the low, high,
            // low, high and low bytes of the words 0, 1, 3, 4 and 6.
            to[0] = static_cast<int16_t>(_mm_extract_epi16(pairs, 0) & 0xFF);
            to[1] = static_cast<int16_t>(_mm_extract_epi16(pairs, 1) >> 8);
            to[2] = static_cast<int16_t>(_mm_extract_epi16(pairs, 3) & 0xFF);
            to[3] = static_cast<int16_t>(_mm_extract_epi16(pairs, 4) >> 8);
            to[4] = static_cast<int16_t>(_mm_extract_epi16(pairs, 6) & 0xFF);
        } else {
            alignas(16) uint8_t at[16];
            _mm_store_si128(reinterpret_cast<__m128i*>(at), pairs);
            for (int k = 0; k < usual; ++k) to[k] = at[3 * k];
        }
        got += usual;
        p += 3 * usual;
        if (usual < kFieldsPerLook) break;
    }
    return got;
}
#endif

// Passes over `count` fields from p, no further than end, without their
// values: only the US and the RS mean something there. Returns kSeparator
// with p past the last field's US, kEnd with p past an RS that a field met,
// or kOther with p at end when the run ends first. count is above 0.
uint8_t skipFields(const uint8_t*& p, const uint8_t* end, int count) {
#if defined(__SSE2__)
    // The US (31) and the RS (30) are the bytes that give 31 with their low
    // bit set.
    const __m128i low = _mm_set1_epi8(1);
    const __m128i separator = _mm_set1_epi8(kUs);
    const __m128i commandEnd = _mm_set1_epi8(kRs);
    // Fields of two bytes and their US, as a rule: five of them fill the
    // first 15 bytes of a look, their US bytes in the usual places and no
    // other US or RS among them.
    while (count >= kFieldsPerLook && end - p >= 16) {
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const auto ends = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_or_si128(b, low), separator)));
        const auto us = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(b, separator)));
        if ((((ends ^ kLookSeparators) | (us ^ kLookSeparators)) & kLookBytes) != 0) break;
        p += 3 * kFieldsPerLook;
        count -= kFieldsPerLook;
    }
    if (count == 0) return kSeparator;
    while (end - p >= 16) {
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        auto ends = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_or_si128(b, low), separator)));
        const auto rs = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(b, commandEnd)));
        if (rs == 0) {
            const int passed = kBitCounts.of[ends & 0xFFu] + kBitCounts.of[ends >> 8];
            if (passed < count) {
                count -= passed;
                p += 16;
                continue;
            }
        }
        while (ends != 0) {
            const int at = std::countr_zero(ends);
            if (((rs >> at) & 1u) != 0) {
                p += at + 1;
                return kEnd;
            }
            if (--count == 0) {
                p += at + 1;
                return kSeparator;
            }
            ends &= ends - 1;
        }
        p += 16;
    }
#endif
    while (p != end) {
        const uint8_t b = *p++;
        if (b == kUs) {
            if (--count == 0) return kSeparator;
        } else if (b == kRs) {
            return kEnd;
        }
    }
    return kOther;
}

// Fields from `from` on meet the command's end and read as -1. They are few:
// stored one by one, the loop kept from becoming a library call whose cost
// is many times theirs.
void markLeftOut(int16_t* values, int from, int count) {
    for (int field = from; field < count; ++field) {
        values[field] = -1;
#if defined(__GNUC__)
        __asm__ volatile("");
#endif
    }
}

// How an in-place read of fields stopped.
enum class FieldsEnd : uint8_t {
    allRead,     // every field was read, the last one ended by its US
    commandEnd,  // a field met the RS, taken and counted; the rest read as -1
    runEnd,      // the run ended first: nothing was taken
};

// Reads fields[0, count) where they stand in the run and reports how far it
// got in `used`, the bytes the read takes; nothing is taken here.
// The first `unused` fields are passed over, their values left unset. The
// fields from `stored` on met the command's end: they read as -1 and are
// left for the caller to set.
template <int kBase>
FieldsEnd scanFieldsInPlace(const DigitTable& digits, const uint8_t* run, int32_t n, int16_t* values, int count,
                            int unused, int32_t& used, int& stored) {
    const uint8_t* p = run;
    const uint8_t* const end = run + n;
    if (unused > 0) {
        switch (skipFields(p, end, unused)) {
            case kSeparator:
                break;
            case kEnd:
                stored = unused;
                used = static_cast<int32_t>(p - run);
                return FieldsEnd::commandEnd;
            default:
                return FieldsEnd::runEnd;
        }
    }
    int field = unused;
    if constexpr (kBase == 16) {
        // Hex fields are map bytes: two digits and their US, as a rule. A
        // byte that is not a digit has a meaning above every digit's value.
#if defined(__SSE2__)
        field += readUsualHexFields(p, end, values + field, count - field);
#endif
        while (field < count && end - p >= 3) {
            const uint8_t high = digits.meaning[p[0]];
            const uint8_t low = digits.meaning[p[1]];
            if (p[2] != kUs || (high | low) >= kBase) break;
            values[field++] = static_cast<int16_t>(high * kBase + low);
            p += 3;
        }
    }
    for (; field < count; ++field) {
        // The same, for the fields after one of another form.
        if constexpr (kBase == 16) {
            if (end - p >= 3 && p[2] == kUs) {
                const uint8_t high = digits.meaning[p[0]];
                const uint8_t low = digits.meaning[p[1]];
                if (high < kBase && low < kBase) {
                    values[field] = static_cast<int16_t>(high * kBase + low);
                    p += 3;
                    continue;
                }
            }
        }
        uint32_t value = 0;
        const uint8_t ended = scanField<kBase>(digits, p, end, value);
        if (ended == kSeparator) {
            values[field] = low16(value);
            continue;
        }
        if (ended == kOther) return FieldsEnd::runEnd;
        values[field] = positiveOrMinusOne(low16(value));
        stored = field + 1;
        used = static_cast<int32_t>(p - run);
        return FieldsEnd::commandEnd;
    }
    stored = count;
    used = static_cast<int32_t>(p - run);
    return FieldsEnd::allRead;
}

// Reads `count` fields in a row as readNumericField would one by one. The
// fields that stand in one run of the buffer are read there and taken
// together, so the run is counted once.
template <int kBase>
void readNumericFields(InputRun& rc, const DigitTable& digits, int16_t* values, int count) {
    int field = 0;
    while (field < count) {
        if (pushedBackRsNext(rc.input)) {
            // Every field from here on meets the command's end.
            markLeftOut(values, field, count);
            return;
        }
        const int32_t n = countedRunLength(rc);
        if (n == 0) {
            values[field++] = continueNumericField<kBase>(rc, digits, 0);
            continue;
        }
        const uint8_t* run = countedRunStart(rc);
        const uint8_t* p = run;
        const uint8_t* const end = run + n;
        uint32_t value = 0;
        uint8_t ended = kSeparator;
        while (field < count) {
            value = 0;
            ended = scanField<kBase>(digits, p, end, value);
            if (ended != kSeparator) break;
            values[field++] = low16(value);
        }
        takeCountedRun(rc, static_cast<int32_t>(p - run));
        if (ended == kSeparator) continue;  // every field is read, or the run ended at a US
        if (ended == kEnd) {
            pushBackRs(rc);
            values[field++] = positiveOrMinusOne(low16(value));
            continue;
        }
        // The run ends inside a field, which goes on behind it.
        values[field++] = continueNumericField<kBase>(rc, digits, value);
    }
}

// Fields and the rest of the command through its first RS, as readNumericFields
// followed by the taking of the rest (every byte counted, the RS as the final
// unit) would read them, when all of it stands in one counted run. The fields
// from `stored` on read as -1 and are left unset; it is `count` when the
// fields were read by readNumericFields.
template <int kBase>
bool readNumericFieldsToEnd(InputRun& rc, const DigitTable& digits, int16_t* values, int count, uint8_t* buffer,
                            int unused, int& stored) {
    if (const int32_t n = countedRunLength(rc); n > 0) {
        const uint8_t* run = countedRunStart(rc);
        int32_t used = 0;
        switch (scanFieldsInPlace<kBase>(digits, run, n, values, count, unused, used, stored)) {
            case FieldsEnd::allRead: {
                // What follows the fields is short: a plain look for the RS.
                int32_t rs = used;
                while (rs < n && run[rs] != kRs) ++rs;
                if (rs == n) break;
                // The bytes up to the RS, and the RS as the final unit.
                takeCountedRun(rc, rs + 1);
                buffer[0] = kRs;
                return true;
            }
            case FieldsEnd::commandEnd:
                // The RS was taken as a field byte; pushed back and read again
                // as the command's end, it adds the final unit.
                takeCountedRun(rc, used);
                reportProgress(rc, 1);
                buffer[0] = kRs;
                return true;
            case FieldsEnd::runEnd:
                break;
        }
    }
    stored = count;
    readNumericFields<kBase>(rc, digits, values, count);
    return false;
}

// Pushes back bytes[0..count) so they are read again in their order.
void pushBackInOrder(InputRun& rc, const int16_t* bytes, int count) {
    uint8_t low[kPeekLength];
    for (int i = 0; i < count; ++i) low[i] = static_cast<uint8_t>(bytes[i]);
    ungetInputBytes(rc, low, static_cast<int16_t>(count));
}

// Reads the next kPeekLength bytes with getInputByte, each counted once when
// it first comes from the file; the count read, short at the end.
int readPeekBytes(InputRun& rc, int16_t* bytes) {
    int count = 0;
    while (count < kPeekLength) {
        int16_t b = getInputByte(rc);
        if (b < 0) break;
        bytes[count++] = b;
    }
    return count;
}

}  // namespace

TokenCode packTokenCode(const uint8_t* characters) {
    return packTokenCharacters(characters[0], characters[1], characters[2]);
}

int16_t readDecimalField(InputRun& rc) { return readNumericField<10>(rc, kDecimalDigits); }

int16_t readHexField(InputRun& rc) { return readNumericField<16>(rc, kHexDigits); }

void readDecimalFields(InputRun& rc, int16_t* values, int count) {
    readNumericFields<10>(rc, kDecimalDigits, values, count);
}

void readHexFields(InputRun& rc, int16_t* values, int count) { readNumericFields<16>(rc, kHexDigits, values, count); }

bool readDecimalFieldsToEnd(InputRun& rc, int16_t* values, int count, uint8_t* buffer) {
    int stored = count;
    const bool ended = readNumericFieldsToEnd<10>(rc, kDecimalDigits, values, count, buffer, 0, stored);
    markLeftOut(values, stored, count);
    return ended;
}

namespace {

#if defined(__SSE2__)
// The look of decimal fields: 16 bytes from the start of the counted run.
constexpr int32_t kDecimalLook = 16;
// The longest field read in the look: its digits' value is exact in 16 bits.
constexpr int kLookDigits = 4;

// The bytes of a little-endian word that hold the last `length` of its four
// bytes, for a length of -1 (a field past the command's end) to kLookDigits.
constexpr uint32_t kLastBytes[kLookDigits + 2] = {0, 0, 0xFF000000u, 0xFFFF0000u, 0xFFFFFF00u, 0xFFFFFFFFu};

// The value of the digits that end just before `at` in the digit values at
// look[16, 32), `length` of them (-1 to kLookDigits, none for -1 and 0); the
// bytes before look[16] are zero. The four bytes before `at`, those of other
// fields masked off, give pairs and then the whole, the first digit the
// highest.
uint32_t lookValue(const uint8_t* look, int at, int length) {
    uint32_t word = 0;
    std::memcpy(&word, look + 12 + at, 4);
    if constexpr (std::endian::native == std::endian::little) {
        word &= kLastBytes[length + 1];
        word = ((word & 0x0F0F0F0Fu) * 2561u) >> 8;
        return ((word & 0x00FF00FFu) * 6553601u) >> 16;
    } else {
        uint32_t value = 0;
        for (int k = at - std::max(length, 0); k < at; ++k) value = value * 10 + look[16 + k];
        return value;
    }
}

// The fields, each ended by its US, and the command's first RS after them,
// all in the look at the start of the counted run, every field of no more
// than kLookDigits digits with nothing else in it: read from there and the
// command taken through its RS as readNumericFieldsToEnd takes it. False,
// with nothing taken, for anything else; values may then be changed.
template <int kCount>
bool readDecimalFieldsInLook(InputRun& rc, int16_t* values, uint8_t* buffer) {
    const uint8_t* const run = countedRunStart(rc);
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(run));
    const auto rs = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(b, _mm_set1_epi8(kRs))));
    const __m128i value = _mm_sub_epi8(b, _mm_set1_epi8('0'));
    const __m128i digit = _mm_cmpeq_epi8(_mm_min_epu8(value, _mm_set1_epi8(9)), value);
    const auto digits = static_cast<unsigned>(_mm_movemask_epi8(digit));
    const auto us = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(b, _mm_set1_epi8(kUs))));
    alignas(16) uint8_t look[2 * kDecimalLook];
    _mm_store_si128(reinterpret_cast<__m128i*>(look), _mm_setzero_si128());
    _mm_store_si128(reinterpret_cast<__m128i*>(look + kDecimalLook), value);
    // The fields' ends, and past the look a bit that stays when they run out.
    constexpr unsigned kPastLook = 1u << kDecimalLook;
    unsigned ends = us | kPastLook;
    int start = 0;
    int at = 0;
    int longest = 0;
    for (int field = 0; field < kCount; ++field) {
        at = std::countr_zero(ends);
        const int length = at - start;
        longest = std::max(longest, length);
        values[field] = static_cast<int16_t>(lookValue(look, at, std::min(length, kLookDigits)));
        ends = (ends & (ends - 1)) | kPastLook;
        start = at + 1;
    }
    // The last field's US lies in the look before the first RS; up to it,
    // only digits and the US bytes between them.
    const unsigned fieldBytes = (1u << at) - 1;
    if (longest > kLookDigits || at >= kDecimalLook || rs == 0 || (rs & fieldBytes) != 0 ||
        (~(digits | us) & fieldBytes) != 0) {
        return false;
    }
    takeCountedRun(rc, std::countr_zero(rs) + 1);
    buffer[0] = kRs;
    return true;
}
#endif

}  // namespace

template <int kCount>
bool readDecimalFieldsToEnd(InputRun& rc, int16_t (&values)[kCount], uint8_t* buffer) {
#if defined(__SSE2__)
    static_assert(kCount >= 1 && kCount <= 4);
    if (countedRunHolds(rc, kDecimalLook) && readDecimalFieldsInLook<kCount>(rc, values, buffer)) return true;
#endif
    return readDecimalFieldsToEnd(rc, values, kCount, buffer);
}

template bool readDecimalFieldsToEnd<1>(InputRun&, int16_t (&)[1], uint8_t*);
template bool readDecimalFieldsToEnd<2>(InputRun&, int16_t (&)[2], uint8_t*);
template bool readDecimalFieldsToEnd<3>(InputRun&, int16_t (&)[3], uint8_t*);
template bool readDecimalFieldsToEnd<4>(InputRun&, int16_t (&)[4], uint8_t*);

bool readHexFieldsToEnd(InputRun& rc, int16_t* values, int count, uint8_t* buffer, int unused) {
    int stored = count;
    const bool ended = readNumericFieldsToEnd<16>(rc, kHexDigits, values, count, buffer, unused, stored);
    for (int field = stored; field < count; ++field) values[field] = -1;
    return ended;
}

bool readHexFieldsToEnd(InputRun& rc, int16_t* values, int count, uint8_t* buffer, int unused, int& stored) {
    return readNumericFieldsToEnd<16>(rc, kHexDigits, values, count, buffer, unused, stored);
}

namespace {

// The whole command, nested ones and all, byte by byte or a run at a time.
[[gnu::noinline]] void skipNestedCommand(InputRun& rc) {
    long depth = 1;
    for (;;) {
        if (int32_t n = countedRunLength(rc); n > 0) {
            const uint8_t* run = countedRunStart(rc);
            for (int32_t i = 0; i < n; ++i) {
                if (run[i] == kEsc) ++depth;
                if (run[i] == kRs && --depth == 0) {
                    takeCountedRun(rc, i + 1);
                    return;
                }
            }
            takeCountedRun(rc, n);
            continue;
        }
        int16_t b = getInputByte(rc);
        if (b < 0) return;
        if (b == kEsc) ++depth;
        if (b == kRs && --depth == 0) return;
    }
}

// The length of the command look: the bytes that skipCommand looks at once.
constexpr int32_t kCommandLook = 16;

// The index of the first RS in run[0, kCommandLook) when no ESC comes before
// it, else -1.
int32_t plainCommandEnd(const uint8_t* run) {
#if defined(__SSE2__)
    static_assert(kCommandLook == 16);
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(run));
    const auto ends = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(b, _mm_set1_epi8(kRs))));
    const auto nested = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(b, _mm_set1_epi8(kEsc))));
    if (ends == 0) return -1;
    const int at = std::countr_zero(ends);
    return (nested & ((1u << at) - 1)) == 0 ? at : -1;
#else
    for (int32_t i = 0; i < kCommandLook; ++i) {
        if (run[i] == kRs) return i;
        if (run[i] == kEsc) return -1;
    }
    return -1;
#endif
}

}  // namespace

// Out of line: one copy for its many callers leaves the whole-program
// inliner its room for the loops elsewhere.
[[gnu::noinline]] void skipCommand(InputRun& rc) {
    // Most commands end at their first RS, a few bytes on, with nothing
    // nested: taken at once when the bytes looked at lie in the counted run.
    if (countedRunHolds(rc, kCommandLook)) {
        if (const int32_t end = plainCommandEnd(countedRunStart(rc)); end >= 0) {
            takeCountedRun(rc, end + 1);
            return;
        }
    }
    skipNestedCommand(rc);
}

void skipToCommandEnd(InputRun& rc) {
    for (;;) {
        if (int32_t n = countedRunLength(rc); n > 0) {
            const uint8_t* run = countedRunStart(rc);
            const void* rs = std::memchr(run, kRs, static_cast<size_t>(n));
            takeCountedRun(rc, rs != nullptr ? static_cast<int32_t>(static_cast<const uint8_t*>(rs) - run) + 1 : n);
            if (rs != nullptr) return;
            continue;
        }
        int16_t b = getInputByte(rc);
        if (b < 0 || b == kRs) return;
    }
}

int16_t peekForToken(InputRun& rc, TokenCode code) {
    const InputStream& in = rc.input;
    if (in.pushbackCount >= kPeekLength && in.pushbackCount <= in.pushbackCapacity) {
        // All of them are pushed back already (an earlier look left them), the
        // first on top: they are looked at where they lie.
        const uint8_t* top = in.pushbackStack + in.pushbackCount - 1;
        if (top[-1] != kGs) return -1;
        const uint8_t token[3] = {top[-2], top[-3], top[-4]};
        return packTokenCode(token) == code ? 0 : -1;
    }
    if (countedRunLength(rc) >= kPeekLength) {
        // All of them lie in the read buffer: taken as a counted run, and put
        // back from where they stand, which the taking leaves unchanged.
        const uint8_t* run = countedRunStart(rc);
        takeCountedRun(rc, kPeekLength);
        ungetInputBytes(rc, run, kPeekLength);
        if (run[1] != kGs) return -1;
        return packTokenCode(run + 2) == code ? 0 : -1;
    }
    int16_t bytes[kPeekLength];
    int count = readPeekBytes(rc, bytes);
    pushBackInOrder(rc, bytes, count);
    if (count < kPeekLength || bytes[1] != kGs) return -1;
    const uint8_t token[3] = {static_cast<uint8_t>(bytes[2]), static_cast<uint8_t>(bytes[3]),
                              static_cast<uint8_t>(bytes[4])};
    return packTokenCode(token) == code ? 0 : -1;
}

void consumeLeadingCommand(InputRun& rc) {
    int16_t first = getInputByte(rc);
    if (first != kEsc) {
        if (first >= 0) ungetInputByte(rc, first);
        return;
    }
    // ESC, the byte after it (not examined) and the three token characters;
    // reads that meet the end are left out, so only real bytes go back.
    int16_t bytes[kPeekLength] = {first};
    int count = 1;
    for (int i = 1; i < kPeekLength; ++i) {
        int16_t b = getInputByte(rc);
        if (b >= 0) bytes[count++] = b;
    }
    if (count == kPeekLength) {
        const uint8_t token[3] = {static_cast<uint8_t>(bytes[2]), static_cast<uint8_t>(bytes[3]),
                                  static_cast<uint8_t>(bytes[4])};
        if (packTokenCode(token) == kSetupToken) {
            readDecimalField(rc);  // the setup value is not used
            skipCommand(rc);
            return;
        }
    }
    pushBackInOrder(rc, bytes, count);
}

bool commandEndIsNext(const InputRun& rc) {
    const InputStream& in = rc.input;
    if (in.pushbackCount != 0) {
        const PushedBack pushed = lookPushedBack(rc);
        return pushed.count > 0 && pushed.bytes[pushed.count - 1] == kRs;
    }
    return in.endCount == 0 && nextBufferedByte(rc) == kRs;
}

void parseNumberText(const char* text, int16_t* number) {
    if (number == nullptr) return;
    if (text == nullptr) {
        *number = 0;
        return;
    }
    const char* p = text;
    while (*p == ' ' || *p == '\t') ++p;
    bool negative = false;
    if (*p == '+' || *p == '-') negative = *p++ == '-';
    uint32_t value = 0;  // wraps in 32 bits; only the low 16 are kept
    while (*p >= '0' && *p <= '9') value = value * 10u + static_cast<uint32_t>(*p++ - '0');
    if (negative) value = 0u - value;
    *number = static_cast<int16_t>(static_cast<uint16_t>(value & 0xFFFFu));
}

}  // namespace mrxt
