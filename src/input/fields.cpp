// Reading inside a command: token codes, numeric fields, skipping, a bounded
// look-ahead (read and pushed back, never a seek) and number texts.
#include "input/fields.h"

#include <cstring>

#include "entry/run_context.h"
#include "input/input_stream.h"

namespace mrxt {

constexpr char kTokenAlphabet[38] = " ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";

namespace {

constexpr TokenCode kSetupToken = 0x1124;
constexpr int kPeekLength = 5;          // ESC, GS and three token characters
constexpr int kAlphabetTerminator = 37; // position of the alphabet's zero byte

// The third character's value: a capital letter stands for itself (its high
// bits fall off in the shift), anything else is looked up in the alphabet
// from its terminating zero downwards. The space at position 0 is never
// compared, so a space, like any character not found, gives 0.
constexpr unsigned searchThirdCharacter(uint8_t c) {
    if (c >= 'A' && c <= 'Z') return c;
    for (int p = kAlphabetTerminator; p >= 1; --p) {
        if (static_cast<uint8_t>(kTokenAlphabet[p]) == c) return static_cast<unsigned>(p);
    }
    return 0;
}

// The search done for every byte when the program is compiled.
struct ThirdCharacterValues {
    uint8_t value[256] = {};
};

constexpr ThirdCharacterValues makeThirdCharacterValues() {
    ThirdCharacterValues t;
    for (int c = 0; c < 256; ++c) t.value[c] = static_cast<uint8_t>(searchThirdCharacter(static_cast<uint8_t>(c)));
    return t;
}

constexpr ThirdCharacterValues kThirdCharacterValues = makeThirdCharacterValues();

unsigned thirdCharacterValue(uint8_t c) { return kThirdCharacterValues.value[c]; }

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

// Every byte's meaning in one base, made when the program is compiled.
struct DigitTable {
    int base = 0;
    uint8_t meaning[256] = {};
};

constexpr DigitTable makeDigitTable(int base, int (*digitValue)(int)) {
    DigitTable t;
    t.base = base;
    for (int c = 0; c < 256; ++c) {
        const int digit = digitValue(c);
        t.meaning[c] = digit >= 0 ? static_cast<uint8_t>(digit) : kOther;
    }
    t.meaning[kUs] = kSeparator;
    t.meaning[kRs] = kEnd;
    return t;
}

constexpr DigitTable kDecimalDigits = makeDigitTable(10, decimalDigitValue);
constexpr DigitTable kHexDigits = makeDigitTable(16, hexDigitValue);

int16_t addDigit(const DigitTable& digits, int16_t value, uint8_t digit) {
    return static_cast<int16_t>(value * digits.base + digit);
}

// The next byte is an RS on the push-back stack, as the field before leaves
// it: taking it and pushing it back again would leave the stream as it is.
bool pushedBackRsNext(const InputStream& in) {
    return in.pushbackCount > 0 && in.pushbackCount <= in.pushbackCapacity &&
           in.pushbackStack[in.pushbackCount - 1] == kRs;
}

// Shared loop of the two field readers, from a value already read; bytes
// that are not digits of the base are skipped. The value wraps in 16 bits.
// Runs of buffered bytes are read in place, the rest byte by byte.
int16_t continueNumericField(RunContext& rc, const DigitTable& digits, int16_t value) {
    for (;;) {
        // The fields a command leaves out all meet its RS.
        if (pushedBackRsNext(rc.input)) return positiveOrMinusOne(value);
        if (int32_t n = countedRunLength(rc); n > 0) {
            const uint8_t* run = countedRunStart(rc);
            for (int32_t i = 0; i < n; ++i) {
                const uint8_t meaning = digits.meaning[run[i]];
                if (meaning < kOther) {
                    value = addDigit(digits, value, meaning);
                } else if (meaning != kOther) {
                    takeCountedRun(rc, i + 1);
                    if (meaning == kSeparator) return value;
                    ungetInputByte(rc, kRs);  // the caller must still see the command's end
                    return positiveOrMinusOne(value);
                }
            }
            takeCountedRun(rc, n);
            continue;
        }
        int16_t b = getInputByte(rc);
        if (b < 0) return positiveOrMinusOne(value);
        const uint8_t meaning = digits.meaning[b];
        if (meaning == kSeparator) return value;
        if (meaning == kEnd) {
            ungetInputByte(rc, b);
            return positiveOrMinusOne(value);
        }
        if (meaning < kOther) value = addDigit(digits, value, meaning);
    }
}

int16_t readNumericField(RunContext& rc, const DigitTable& digits) { return continueNumericField(rc, digits, 0); }

// Reads `count` fields in a row as readNumericField would one by one. The
// fields that stand in one run of the buffer are read there and taken
// together, so the run is counted once.
void readNumericFields(RunContext& rc, const DigitTable& digits, int16_t* values, int count) {
    int field = 0;
    while (field < count) {
        if (pushedBackRsNext(rc.input)) {
            // Every field from here on meets the command's end.
            while (field < count) values[field++] = -1;
            return;
        }
        const int32_t n = countedRunLength(rc);
        if (n == 0) {
            values[field++] = readNumericField(rc, digits);
            continue;
        }
        const uint8_t* run = countedRunStart(rc);
        int16_t value = 0;
        int32_t i = 0;
        for (; i < n; ++i) {
            const uint8_t meaning = digits.meaning[run[i]];
            if (meaning < kOther) {
                value = addDigit(digits, value, meaning);
            } else if (meaning == kSeparator) {
                values[field++] = value;
                value = 0;
                if (field == count) break;
            } else if (meaning == kEnd) {
                takeCountedRun(rc, i + 1);
                ungetInputByte(rc, kRs);
                values[field++] = positiveOrMinusOne(value);
                value = 0;
                break;
            }
        }
        if (i < n) {
            // Stopped at a US or the RS; the RS was taken already.
            if (run[i] == kUs) takeCountedRun(rc, i + 1);
            continue;
        }
        // The run ends inside a field, which goes on behind it.
        takeCountedRun(rc, n);
        values[field++] = continueNumericField(rc, digits, value);
    }
}

// Pushes back bytes[0..count) so they are read again in their order.
void pushBackInOrder(RunContext& rc, const int16_t* bytes, int count) {
    uint8_t low[kPeekLength];
    for (int i = 0; i < count; ++i) low[i] = static_cast<uint8_t>(bytes[i]);
    ungetInputBytes(rc, low, static_cast<int16_t>(count));
}

// Reads the next kPeekLength bytes with getInputByte, each counted once when
// it first comes from the file; the count read, short at the end.
int readPeekBytes(RunContext& rc, int16_t* bytes) {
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
    // The first two characters are neither looked up nor masked: one below
    // 64 enters as a 16-bit two's complement and sets bits of other fields.
    auto c0 = static_cast<uint16_t>(characters[0] - 64);
    auto c1 = static_cast<uint16_t>(static_cast<uint16_t>(characters[1] - 64) << 5);
    auto c2 = static_cast<uint16_t>(thirdCharacterValue(characters[2]) << 10);
    return static_cast<TokenCode>(c0 | c1 | c2);
}

int16_t readDecimalField(RunContext& rc) { return readNumericField(rc, kDecimalDigits); }

int16_t readHexField(RunContext& rc) { return readNumericField(rc, kHexDigits); }

void readDecimalFields(RunContext& rc, int16_t* values, int count) {
    readNumericFields(rc, kDecimalDigits, values, count);
}

void readHexFields(RunContext& rc, int16_t* values, int count) {
    readNumericFields(rc, kHexDigits, values, count);
}

void skipCommand(RunContext& rc) {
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

void skipToCommandEnd(RunContext& rc) {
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

int16_t peekForToken(RunContext& rc, TokenCode code) {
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

void consumeLeadingCommand(RunContext& rc) {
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

bool commandEndIsNext(const RunContext& rc) {
    const InputStream& in = rc.input;
    if (in.pushbackCount != 0) return pushedBackRsNext(in);
    return in.readBuffer != nullptr && in.endCount == 0 && in.readPosition < in.dataEnd &&
           in.readBuffer[in.readPosition] == kRs;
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
