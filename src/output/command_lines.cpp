// The word processor's own command lines, written into the body as plain
// characters between asterisks: yes/no lines, field lines, printer lines.
#include "output/command_lines.h"

#include "entry/run_context.h"
#include "input/fields.h"
#include "input/input_stream.h"
#include "output/breaks.h"
#include "output/output_stream.h"
#include "output/word_wrap.h"

namespace mrxt {

namespace {

constexpr TokenCode kYesCode = 0x2A42;
constexpr TokenCode kJumpLineCode = 0x0D26;
constexpr TokenCode kGoLineCode = 0x48E9;
constexpr int16_t kPrinterFieldSize = 100;
constexpr uint8_t kAsterisk = '*';

void writeReserved(RunContext& rc, FileHandle document, const char* text, int16_t n) {
    reserveColumns(rc, n, document);
    writeText(rc, document, reinterpret_cast<const uint8_t*>(text), n);
}

// Where a read inside a field leaves it.
enum class FieldEnd {
    none,       // a byte of the field
    separator,  // its US: the command goes on
    command,    // the command's RS: the command ends with the field
    input,      // the end of the input
    failure,    // a failed read
};

// Reads one byte of a field into byte 0 of the buffer.
FieldEnd readFieldByte(RunContext& rc, FileHandle input, uint8_t* buffer) {
    int16_t got = readInput(rc, input, buffer, 1);
    if (got < 0) return FieldEnd::failure;
    if (got == 0) return FieldEnd::input;
    if (buffer[0] == kUs) return FieldEnd::separator;
    if (buffer[0] == kRs) return FieldEnd::command;
    return FieldEnd::none;
}

// The rest of a field line's command. A first field ended by the RS has ended
// the command: its RS gets the unit that the consumption would have given it.
int16_t finishFieldCommand(RunContext& rc, FileHandle input, uint8_t* buffer, FieldEnd end) {
    if (end == FieldEnd::command) {
        reportProgress(rc, 1);
        return statusOk;
    }
    return consumeRestOfCommand(rc, input, buffer, true) != 0 ? statusReadError : statusOk;
}

// One printer field as far as the field buffer holds it; the bytes of a
// longer field beyond it are written straight behind.
struct PrinterField {
    uint8_t bytes[kPrinterFieldSize];
    int16_t length = 0;
};

// Writes the field as one reservation, so the line never wraps inside it. A
// field longer than its buffer has that reservation made for the buffer's
// bytes; the later ones advance column without a reservation of their own,
// which is what one reservation of the whole length does.
FieldEnd copyPrinterField(RunContext& rc, FileHandle document, FileHandle input, uint8_t* buffer,
                          PrinterField& field) {
    bool reserved = false;
    for (;;) {
        FieldEnd end = readFieldByte(rc, input, buffer);
        if (end != FieldEnd::none) {
            if (!reserved && field.length > 0) {
                reserveColumns(rc, field.length, document);
                writeText(rc, document, field.bytes, field.length);
            }
            return end;
        }
        reportProgress(rc, 1);
        if (reserved) {
            writeText(rc, document, buffer, 1);
            ++rc.state.column;
        } else if (field.length < kPrinterFieldSize) {
            field.bytes[field.length++] = buffer[0];
        } else {
            reserveColumns(rc, field.length, document);
            writeText(rc, document, field.bytes, field.length);
            reserved = true;
            writeText(rc, document, buffer, 1);
            ++rc.state.column;
        }
    }
}

}  // namespace

int16_t writeYesNoLine(RunContext& rc, FileHandle document, FileHandle input, uint8_t* buffer, TokenCode code) {
    startFreshLine(rc, document, input);
    if (code == kYesCode) {
        writeReserved(rc, document, "*JY YES*", 8);
    } else {
        writeReserved(rc, document, "*JY NO*", 7);
    }
    if (consumeRestOfCommand(rc, input, buffer, true) != 0) return statusReadError;
    endCommandLine(rc, document, input, buffer);
    buffer[0] = kRs;
    return statusOk;
}

int16_t writeFieldLine(RunContext& rc, FileHandle document, FileHandle input, uint8_t* buffer, TokenCode code) {
    bool ownLine = code == kJumpLineCode || code == kGoLineCode;
    if (ownLine) {
        startFreshLine(rc, document, input);
        writeReserved(rc, document, code == kJumpLineCode ? "*J " : "*G ", 3);
    }

    FieldEnd end = FieldEnd::none;
    for (;;) {
        end = readFieldByte(rc, input, buffer);
        if (end != FieldEnd::none) break;
        reportProgress(rc, 1);
        reserveColumns(rc, 1, document);
        writeText(rc, document, buffer, 1);
    }
    if (end == FieldEnd::failure) return statusReadError;

    if (!ownLine) {
        // The inline form closes its field with an asterisk that takes no column.
        writeText(rc, document, &kAsterisk, 1);
        if (finishFieldCommand(rc, input, buffer, end) != 0) return statusReadError;
        buffer[0] = kRs;
        return statusOk;
    }
    reserveColumns(rc, 1, document);
    writeText(rc, document, &kAsterisk, 1);
    if (finishFieldCommand(rc, input, buffer, end) != 0) return statusReadError;
    endCommandLine(rc, document, input, buffer);
    buffer[0] = kRs;
    return statusOk;
}

int16_t writePrinterLine(RunContext& rc, FileHandle document, FileHandle input, uint8_t* buffer, TokenCode) {
    startFreshLine(rc, document, input);
    writeReserved(rc, document, "*PRINTER", 8);
    const char* separator = " ";

    FieldEnd end = FieldEnd::separator;
    while (end == FieldEnd::separator) {
        FieldEnd first = readFieldByte(rc, input, buffer);
        if (first != FieldEnd::none && first != FieldEnd::separator) {
            end = first;
            break;
        }
        reportProgress(rc, 1);
        PrinterField field;
        bool empty = first == FieldEnd::separator;
        if (!empty) field.bytes[field.length++] = buffer[0];
        writeReserved(rc, document, separator, 1);
        if (!empty) end = copyPrinterField(rc, document, input, buffer, field);
        separator = ",";
    }
    if (end == FieldEnd::failure) return statusReadError;

    reserveColumns(rc, 1, document);
    writeText(rc, document, &kAsterisk, 1);
    endCommandLine(rc, document, input, buffer);
    buffer[0] = kRs;
    return statusOk;
}

}  // namespace mrxt
