// The word processor's own command lines, written into the body as plain
// characters between asterisks: yes/no lines, field lines, printer lines.
#include "output/command_lines.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "core/progress.h"
#include "input/fields.h"
#include "input/input_stream.h"
#include "output/breaks.h"
#include "output/output_stream.h"
#include "output/output_stream.h"
#include "output/word_wrap.h"

namespace mrxt {

namespace {

constexpr TokenCode kYesCode = 0x2A42;
constexpr TokenCode kJumpLineCode = 0x0D26;
constexpr TokenCode kGoLineCode = 0x48E9;
constexpr int16_t kPrinterFieldSize = 100;
constexpr uint8_t kAsterisk = '*';

// The yes/no lines, as rows for writeReservedRow.
constexpr uint8_t kYesLine[16] = {'*', 'J', 'Y', ' ', 'Y', 'E', 'S', '*'};
constexpr uint8_t kNoLine[16] = {'*', 'J', 'Y', ' ', 'N', 'O', '*'};

// Where a read inside a field leaves it.
enum class FieldEnd {
    none,       // a byte of the field
    separator,  // its US: the command goes on
    command,    // the command's RS: the command ends with the field
    input,      // the end of the input
    failure,    // a failed read
};

// Reads one byte of a field into byte 0 of the buffer.
FieldEnd readFieldByte(OutputRun& rc, uint8_t* buffer) {
    int16_t got = readInput(rc, buffer, 1);
    if (got < 0) return FieldEnd::failure;
    if (got == 0) return FieldEnd::input;
    if (buffer[0] == kUs) return FieldEnd::separator;
    if (buffer[0] == kRs) return FieldEnd::command;
    return FieldEnd::none;
}

// A look at the field's bytes in the counted run, nothing taken: n is the
// run's length (0: none), `length` where the field ends in it (n: not there).
struct FieldLook {
    const uint8_t* bytes = nullptr;
    int32_t n = 0;
    int32_t length = 0;
};

[[gnu::always_inline]] inline FieldLook lookAtField(OutputRun& rc) {
    FieldLook look;
    look.n = countedRunLength(rc);
    if (look.n <= 0) return look;
    look.bytes = countedRunStart(rc);
    look.length = fieldEndIn(look.bytes, look.n);
    return look;
}

// The field bytes that lie in the read buffer, counted as their single reads
// count them: up to the field's end, which is taken too (uncounted, as a
// single read takes it) when it lies there as well. Stands aside (none taken,
// FieldEnd::none) where countedRunLength does: with the push-back in use,
// at the buffer's last byte and when every byte goes the byte-by-byte way.
struct FieldRun {
    const uint8_t* bytes = nullptr;
    int32_t length = 0;
    FieldEnd end = FieldEnd::none;
};

[[gnu::always_inline]] inline FieldRun takeFieldRun(OutputRun& rc, uint8_t* buffer) {
    FieldRun r;
    const FieldLook look = lookAtField(rc);
    const int32_t n = look.n;
    if (n <= 0) return r;
    r.bytes = look.bytes;
    r.length = look.length;
    if (r.length > 0) takeCountedRun(rc, r.length);
    if (r.length < n) {
        // The end lies in front of the buffer's last byte.
        buffer[0] = r.bytes[r.length];
        takeUncountedRun(rc, 1);
        r.end = buffer[0] == kUs ? FieldEnd::separator : FieldEnd::command;
    } else {
        buffer[0] = r.bytes[n - 1];
    }
    return r;
}

// The bytes of a command line on their way into the body. A reservation made
// while the column stands at or left of the right margin, with no dropped
// space waiting to break, only moves the column on: the bytes written behind
// such reservations wait here and go into the body in one piece. Anything
// else writes what waits first, so the body gets the same bytes from the same
// reservations, in fewer writes. With every byte going the byte-by-byte way
// nothing waits and each field byte has a reservation of its own.
class LineWriter {
public:
    LineWriter(OutputRun& rc) : rc_(rc), holds_(writesInPlace(rc)) {}
    LineWriter(const LineWriter&) = delete;
    LineWriter& operator=(const LineWriter&) = delete;
    ~LineWriter() { flush(); }

    // The column moves on by the n bytes, which wait to be written; those of
    // the read buffer (`fromBuffer`) are copied as addFromBuffer copies them.
    template <bool fromBuffer>
    [[gnu::always_inline]] void advanceOver(const uint8_t* bytes, int32_t n) {
        ConversionState& s = rc_.state;
        s.column = static_cast<int16_t>(s.column + n);
        if constexpr (fromBuffer) {
            addFromBuffer(bytes, n);
        } else {
            add(bytes, n);
        }
    }

    // One reservation of n columns, then the n bytes; those of the read
    // buffer (`fromBuffer`), which can be read 16 bytes past any byte in
    // front of its data's end, are copied as addFromBuffer copies them.
    template <bool fromBuffer = false>
    [[gnu::always_inline]] void reserved(const uint8_t* bytes, int16_t n) {
        ConversionState& s = rc_.state;
        if (s.column <= s.rightMargin && !rc_.wrap.droppedSpaceBreak) {
            advanceOver<fromBuffer>(bytes, n);
            return;
        }
        reserveAndWrite(bytes, n);
    }
    [[gnu::always_inline]] void reserved(const char* text, int16_t n) {
        reserved(reinterpret_cast<const uint8_t*>(text), n);
    }

    // reserved, for the first n bytes of a longer piece whose reservation
    // they make: true when it only moved the column on, so that the bytes
    // behind them move it on too; false when it wrapped the line, which sets
    // the column without the reserved columns.
    [[gnu::always_inline]] bool reservedHead(const uint8_t* bytes, int16_t n) {
        ConversionState& s = rc_.state;
        if (s.column <= s.rightMargin && !rc_.wrap.droppedSpaceBreak) {
            advanceOver<false>(bytes, n);
            return true;
        }
        const int16_t lines = s.lineCount;
        reserveAndWrite(bytes, n);
        return s.lineCount == lines;
    }

    // A reservation of one column in front of each byte. The bytes whose
    // reservations fall at or left of the margin go together; those of the
    // read buffer (`fromBuffer`) are copied as addFromBuffer copies them.
    template <bool fromBuffer = false>
    [[gnu::always_inline]] void reservedEach(const uint8_t* bytes, int32_t n) {
        ConversionState& s = rc_.state;
        // Most fields fit the line whole.
        if (holds_ && n > 0 && !rc_.wrap.droppedSpaceBreak && n <= s.rightMargin - s.column + 1) {
            advanceOver<fromBuffer>(bytes, n);
            return;
        }
        reservedEachByParts(bytes, n);
    }

    [[gnu::noinline]] void reservedEachByParts(const uint8_t* bytes, int32_t n) {
        ConversionState& s = rc_.state;
        while (n > 0) {
            const int32_t fit =
                !holds_ || rc_.wrap.droppedSpaceBreak ? 0 : std::min<int32_t>(n, s.rightMargin - s.column + 1);
            if (fit > 0) {
                s.column = static_cast<int16_t>(s.column + fit);
                add(bytes, fit);
                bytes += fit;
                n -= fit;
                continue;
            }
            flush();
            reserveColumns(rc_, 1);
            writeText(rc_, bytes, 1);
            ++bytes;
            --n;
        }
    }

    // Bytes without a reservation; `advancing` moves the column on by them.
    [[gnu::always_inline]] void unreserved(const uint8_t* bytes, int32_t n, bool advancing) {
        add(bytes, n);
        if (advancing) rc_.state.column = static_cast<int16_t>(rc_.state.column + n);
    }

    [[gnu::always_inline]] void flush() {
        if (count_ != 0) writePending();
    }

private:
    static constexpr int16_t kCapacity = 160;  // a whole number of 16-byte blocks
    static_assert(kCapacity % 16 == 0);

    [[gnu::always_inline]] void add(const uint8_t* bytes, int32_t n) {
        if (holds_ && count_ + n <= kCapacity) {
            std::memcpy(pending_ + count_, bytes, static_cast<size_t>(n));
            count_ = static_cast<int16_t>(count_ + n);
            return;
        }
        flushAndWrite(bytes, n);
    }

    // add, for bytes of the read buffer: copied 16 at a time, the copies
    // beyond n lying behind the count, where the next bytes go.
    [[gnu::always_inline]] void addFromBuffer(const uint8_t* bytes, int32_t n) {
#if defined(__SSE2__)
        if (holds_ && count_ + n <= kCapacity) {
            uint8_t* to = pending_ + count_;
            for (int32_t i = 0; i < n; i += 16) {
                _mm_storeu_si128(reinterpret_cast<__m128i*>(to + i),
                                 _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + i)));
            }
            count_ = static_cast<int16_t>(count_ + n);
            return;
        }
#endif
        add(bytes, n);
    }

    [[gnu::noinline]] void flushAndWrite(const uint8_t* bytes, int32_t n) {
        flush();
        if (holds_ && n <= kCapacity) {
            std::memcpy(pending_, bytes, static_cast<size_t>(n));
            count_ = static_cast<int16_t>(n);
            return;
        }
        writeText(rc_, bytes, static_cast<int16_t>(n));
    }

    // Sixteen at a time straight where the stream ends: the bytes stored
    // beyond the count lie behind it. The pending bytes are held, so none go
    // this way when every byte goes the byte-by-byte way.
    // Out of line, but with no call on its common way, so that it saves no
    // registers for one.
    [[gnu::noinline]] void writePending() {
#if defined(__SSE2__)
        // Most lines fit the first two blocks, which go in any case.
        const int32_t stored = std::max<int32_t>(32, (count_ + 15) & ~15);
        if (uint8_t* at = holds_ ? bodyRoomAt(rc_, stored) : nullptr; at != nullptr) {
            auto copyBlock = [&](int32_t i) {
                _mm_storeu_si128(reinterpret_cast<__m128i*>(at + i),
                                 _mm_loadu_si128(reinterpret_cast<const __m128i*>(pending_ + i)));
            };
            copyBlock(0);
            copyBlock(16);
            const int32_t n = count_;
            for (int32_t i = 32; i < n; i += 16) copyBlock(i);
            count_ = 0;
            takeBodyRoom(rc_, n);
            return;
        }
#endif
        writePendingAsText();
    }

    [[gnu::noinline]] void writePendingAsText() {
        writeText(rc_, pending_, count_);
        count_ = 0;
    }

    [[gnu::noinline]] void reserveAndWrite(const uint8_t* bytes, int16_t n) {
        flush();
        reserveColumns(rc_, n);
        writeText(rc_, bytes, n);
    }

    OutputRun& rc_;
    bool holds_;
    int16_t count_ = 0;
    uint8_t pending_[kCapacity + 16];  // the last block copied may reach 15 bytes past the capacity
};

// The rest of a field line's command. A first field ended by the RS has ended
// the command: its RS gets the unit that the consumption would have given it.
int16_t finishFieldCommand(OutputRun& rc, uint8_t* buffer, FieldEnd end) {
    if (end == FieldEnd::command) {
        countProgress(rc, 1);
        return statusOk;
    }
    return consumeRestOfCommand(rc, buffer, true) != 0 ? statusReadError : statusOk;
}

// One printer field as far as the field buffer holds it; the bytes of a
// longer field beyond it are written straight behind.
struct PrinterField {
    uint8_t bytes[kPrinterFieldSize];
    int16_t length = 0;
    // Whether the field's reservation moved the column on rather than
    // wrapping the line: the bytes beyond the buffer then move it on too.
    bool advancing = true;
};

// A whole printer field that lies in the read buffer: one reservation of its
// whole length (the buffer's size keeps it inside 16 bits).
void writePrinterField(LineWriter& line, const uint8_t* bytes, int32_t length) {
    line.reserved<true>(bytes, static_cast<int16_t>(length));
}

// Bytes of a printer field read a piece at a time: kept in the field's
// buffer while it has room; the first byte beyond it writes the buffer's
// bytes with the field's one reservation. The bytes after that belong to the
// same reservation: they move the column on where it moved the column, and
// leave it where it wrapped the line, which sets the column from the carried
// bytes alone.
void addPrinterBytes(LineWriter& line, PrinterField& field, bool& reserved, const uint8_t* bytes, int32_t count) {
    if (!reserved) {
        const int32_t kept = std::min<int32_t>(count, kPrinterFieldSize - field.length);
        std::memcpy(field.bytes + field.length, bytes, static_cast<size_t>(kept));
        field.length = static_cast<int16_t>(field.length + kept);
        bytes += kept;
        count -= kept;
        if (count == 0) return;
        field.advancing = line.reservedHead(field.bytes, field.length);
        reserved = true;
    }
    line.unreserved(bytes, count, field.advancing);
}

// Writes the field as one reservation, so the line never wraps inside it
// (see addPrinterBytes for a field longer than its buffer).
FieldEnd copyPrinterField(OutputRun& rc, LineWriter& line, uint8_t* buffer, PrinterField& field) {
    bool reserved = false;
    for (;;) {
        FieldEnd end = FieldEnd::none;
        if (const FieldRun run = takeFieldRun(rc, buffer); run.bytes != nullptr) {
            if (run.length > 0) addPrinterBytes(line, field, reserved, run.bytes, run.length);
            end = run.end;
        } else {
            end = readFieldByte(rc, buffer);
            if (end == FieldEnd::none) {
                reportProgress(rc, 1);
                addPrinterBytes(line, field, reserved, buffer, 1);
            }
        }
        if (end != FieldEnd::none) {
            if (!reserved && field.length > 0) line.reserved(field.bytes, field.length);
            return end;
        }
    }
}

// The printer fields that lie whole in the read buffer, their ends included,
// one after another, read and written as the byte-by-byte loop of
// writePrinterLine would: the fields' bytes counted, and the US of an empty
// field too, but not the US behind a field with bytes nor the RS.
// FieldEnd::none, with nothing read, when the first field does not lie there
// whole; FieldEnd::separator when a later one does not, the fields in front
// of it taken and `separator` moved on to the comma (the next look finds that
// field as it is and leaves it to the byte-by-byte loop).
FieldEnd printerFieldsInPlace(OutputRun& rc, LineWriter& line, uint8_t* buffer, const char*& separator) {
    FieldLook look = lookAtField(rc);
    FieldEnd end = FieldEnd::none;
    for (;;) {
        const uint8_t* run = look.bytes;
        const int32_t length = look.length;
        if (look.n <= 0 || length == look.n) return end;
        buffer[0] = run[length];
        if (length == 0 && run[0] == kRs) {
            takeUncountedRun(rc, 1);
            return FieldEnd::command;
        }
        if (length == 0) {
            takeCountedRun(rc, 1);
            line.reserved(separator, 1);
        } else {
            takeCountedRun(rc, length);
            takeUncountedRun(rc, 1);  // the end, in front of the buffer's last byte
            line.reserved(separator, 1);
            writePrinterField(line, run, length);
            if (buffer[0] != kUs) return FieldEnd::command;
        }
        separator = ",";
        end = FieldEnd::separator;
        look = lookAtField(rc);
    }
}

}  // namespace

int16_t writeYesNoLine(OutputRun& rc, uint8_t* buffer, TokenCode code) {
    const bool yes = code == kYesCode;
    if (writeRowLine(rc, buffer, yes ? kYesLine : kNoLine, yes ? 8 : 7, true) != statusOk) {
        return statusReadError;
    }
    buffer[0] = kRs;
    return statusOk;
}

int16_t writeFieldLine(OutputRun& rc, uint8_t* buffer, TokenCode code) {
    bool ownLine = code == kJumpLineCode || code == kGoLineCode;
    const char* head = code == kJumpLineCode ? "*J " : "*G ";
    if (ownLine && fieldLineInPlace(rc, buffer, reinterpret_cast<const uint8_t*>(head))) {
        buffer[0] = kRs;
        return statusOk;
    }
    if (ownLine) startFreshLine(rc);
    LineWriter line(rc);
    if (ownLine) line.reserved(head, 3);

    FieldEnd end = FieldEnd::none;
    while (end == FieldEnd::none) {
        if (const FieldRun run = takeFieldRun(rc, buffer); run.bytes != nullptr) {
            line.reservedEach<true>(run.bytes, run.length);
            end = run.end;
            continue;
        }
        end = readFieldByte(rc, buffer);
        if (end != FieldEnd::none) break;
        reportProgress(rc, 1);
        line.reservedEach(buffer, 1);
    }
    if (end == FieldEnd::failure) return statusReadError;

    if (!ownLine) {
        // The inline form closes its field with an asterisk that takes no column.
        line.unreserved(&kAsterisk, 1, false);
        line.flush();
        if (finishFieldCommand(rc, buffer, end) != 0) return statusReadError;
        buffer[0] = kRs;
        return statusOk;
    }
    line.reserved(&kAsterisk, 1);
    line.flush();
    if (finishFieldCommand(rc, buffer, end) != 0) return statusReadError;
    endCommandLine(rc, buffer);
    buffer[0] = kRs;
    return statusOk;
}

int16_t writePrinterLine(OutputRun& rc, uint8_t* buffer, TokenCode) {
    if (printerLineInPlace(rc, buffer)) {
        buffer[0] = kRs;
        return statusOk;
    }
    startFreshLine(rc);
    LineWriter line(rc);
    line.reserved("*PRINTER", 8);
    const char* separator = " ";

    FieldEnd end = FieldEnd::separator;
    while (end == FieldEnd::separator) {
        if (FieldEnd inPlace = printerFieldsInPlace(rc, line, buffer, separator); inPlace != FieldEnd::none) {
            end = inPlace;
            separator = ",";
            continue;
        }
        FieldEnd first = readFieldByte(rc, buffer);
        if (first != FieldEnd::none && first != FieldEnd::separator) {
            end = first;
            break;
        }
        reportProgress(rc, 1);
        PrinterField field;
        bool empty = first == FieldEnd::separator;
        if (!empty) field.bytes[field.length++] = buffer[0];
        line.reserved(separator, 1);
        if (!empty) end = copyPrinterField(rc, line, buffer, field);
        separator = ",";
    }
    if (end == FieldEnd::failure) return statusReadError;

    line.reserved(&kAsterisk, 1);
    line.flush();
    endCommandLine(rc, buffer);
    buffer[0] = kRs;
    return statusOk;
}

}  // namespace mrxt
