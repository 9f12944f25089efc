// Page header and footer lines: the text that follows the command is taken
// into the header block, one line at a time, instead of reaching the body.
#include "tokens/page_lines.h"

#include <algorithm>

#include "entry/run_context.h"
#include "format/header_block.h"
#include "input/fields.h"
#include "input/input_stream.h"
#include "tokens/token_codes.h"

namespace mrxt {

namespace {

constexpr TokenCode kTextEndCode = 0x60C8;
constexpr TokenCode kLiteralCode = 0x5EF7;
constexpr TokenCode kOneMarkCode = 0x3A10;
constexpr int16_t kLineLimit = 70;
constexpr int16_t kHeaderKind = 1;
constexpr int32_t kGoOn = 0;  // a command inside the text leaves the line open

struct PageLineFields {
    uint16_t number;
    uint16_t line1Length, line1Text;
    uint16_t line2Length, line2Text;
};

constexpr PageLineFields kPageHeaderFields = {header::pageHeaderNumber, header::headerLine1Length,
                                              header::headerLine1Text, header::headerLine2Length,
                                              header::headerLine2Text};
constexpr PageLineFields kPageFooterFields = {header::pageFooterNumber, header::footerLine1Length,
                                              header::footerLine1Text, header::footerLine2Length,
                                              header::footerLine2Text};

// The line being collected: bytes that would land beyond the 71-byte area
// are dropped, so the count never exceeds 71.
struct LineArea {
    uint8_t* area;
    int16_t n = 0;

    void store(uint8_t byte) {
        if (n < kPageLineArea) area[n++] = byte;
    }
    void storeOneMark() {
        store('*');
        store('1');
        store('*');
    }
};

// Reads and drops bytes up to and including the next RS, counting each byte
// before it. Returns the last read's result: negative on a failed read, 0 at
// the end of the input.
int16_t dropToCommandEnd(RunContext& rc, FileHandle input, uint8_t* buffer) {
    for (;;) {
        int16_t got = readInput(rc, input, buffer, 1);
        if (got <= 0 || buffer[0] == kRs) return got;
        reportProgress(rc, 1);
    }
}

// The bytes stored as they stand: 32 to 127 but the '#' that stands for the
// page number.
struct PlainText {
    bool is[256] = {};
};

constexpr PlainText makePlainText() {
    PlainText t;
    for (int c = 32; c <= 127; ++c) t.is[c] = c != '#';
    return t;
}

constexpr PlainText kPlainText = makePlainText();

// A full line drops the text up to the next command; the ESC that starts it
// goes back to be read again. Returns false on a failed read; `ended` tells
// that the input ended instead.
bool dropRestOfFullLine(RunContext& rc, FileHandle input, uint8_t* buffer, bool& ended) {
    for (;;) {
        int16_t got = readInput(rc, input, buffer, 1);
        if (got < 0) return false;
        if (got == 0) {
            ended = true;
            return true;
        }
        if (buffer[0] == kEsc) {
            ungetInputByte(rc, kEsc);
            return true;
        }
        reportProgress(rc, 1);
    }
}

// The text bytes that stand in the read buffer, stored where they lie until
// the line is full or a byte that is not text (an ESC among them) comes;
// each is counted as the single reads count it. True when a byte taken here
// filled the line.
bool takeTextInPlace(RunContext& rc, LineArea& text) {
    const int32_t n = countedRunLength(rc);
    const uint8_t* run = countedRunStart(rc);
    int32_t i = 0;
    while (i < n && text.n < kLineLimit) {
        // Plain text up to the line's end always fits the area, so it is
        // copied without the area's check.
        static_assert(kLineLimit <= kPageLineArea);
        const int32_t room = std::min<int32_t>(n - i, kLineLimit - text.n);
        uint8_t* to = text.area + text.n;
        int32_t plain = 0;
        while (plain < room && kPlainText.is[run[i + plain]]) {
            to[plain] = run[i + plain];
            ++plain;
        }
        text.n = static_cast<int16_t>(text.n + plain);
        i += plain;
        if (i == n || text.n >= kLineLimit || run[i] != '#') break;
        text.storeOneMark();
        ++i;
    }
    if (i == 0) return false;
    takeCountedRun(rc, i);
    return text.n >= kLineLimit;
}

// Handles one command inside the text, after its ESC: a line end, the end of
// the text, a literal, the one-mark, or a command that is dropped. Returns 0
// to go on collecting, the token code that finishes the line, or 2 / 5.
int32_t collectCommand(RunContext& rc, FileHandle input, LineArea& line, uint8_t* lengthByte, uint8_t* buffer,
                       int16_t kind, int16_t lineNumber) {
    int16_t got = readInput(rc, input, buffer, 1);
    if (got < 0) return statusReadError;
    reportProgress(rc, 1);
    if (got == 0 || buffer[0] != kGs) return statusBadInput;
    got = readInput(rc, input, buffer, 3);
    if (got < 0) return statusReadError;
    if (got < 3) return statusBadInput;  // the input ends inside the token
    reportProgress(rc, 3);

    switch (packTokenCode(buffer)) {
        case token::paragraphEnd:
        case token::indentedLineEnd: {
            bool lineComplete = lineNumber == 1 && line.n > 0;
            if (!lineComplete) {
                // An empty first line is skipped; in line 2 each line end
                // starts the line over.
                *lengthByte = static_cast<uint8_t>(line.n);
                line.n = 0;
            }
            got = readInput(rc, input, buffer, 1);  // the command's RS
            if (got < 0) return statusReadError;
            if (got > 0) reportProgress(rc, 1);
            return lineComplete ? token::paragraphEnd : kGoOn;
        }
        case kTextEndCode:
            return kTextEndCode;  // its RS is left to the handler
        case kLiteralCode:
            got = readInput(rc, input, buffer, 1);
            if (got < 0) return statusReadError;
            if (got > 0) line.store(buffer[0]);
            break;
        case kOneMarkCode:
            line.storeOneMark();
            skipCommand(rc);
            return kGoOn;
        case token::centre:
            putHeaderWord(rc.state.headerBlock, kind == kHeaderKind ? header::pageHeaderNumber : header::pageFooterNumber,
                          0);
            break;
        default:
            break;
    }
    return dropToCommandEnd(rc, input, buffer) < 0 ? statusReadError : kGoOn;
}

// Skips one field of the command up to its US; an RS here counts as text.
int16_t skipField(RunContext& rc, FileHandle input, uint8_t* buffer) {
    for (;;) {
        int16_t got = readInput(rc, input, buffer, 1);
        if (got <= 0 || buffer[0] == kUs) return got;
        reportProgress(rc, 1);
    }
}

// Reads a field up to its US as a decimal number; a field longer than the
// buffer is read and counted to its end but kept only as far as it fits.
int16_t readNumberField(RunContext& rc, FileHandle input, uint8_t* buffer, int16_t& number) {
    int16_t stored = 0;
    int16_t got = 0;
    for (;;) {
        uint8_t byte = 0;
        got = readInput(rc, input, &byte, 1);
        if (got <= 0 || byte == kUs) break;
        reportProgress(rc, 1);
        if (stored < kWorkBufferSize - 1) buffer[stored++] = byte;
    }
    buffer[stored] = 0;
    parseNumberText(reinterpret_cast<const char*>(buffer), &number);
    return got;
}

int16_t setPageText(RunContext& rc, FileHandle input, uint8_t* buffer, int16_t kind, const PageLineFields& fields) {
    uint8_t* block = rc.state.headerBlock;
    for (int field = 0; field < 4; ++field) {
        if (skipField(rc, input, buffer) < 0) return statusReadError;
    }
    int16_t number = 0;
    if (readNumberField(rc, input, buffer, number) < 0) return statusReadError;
    putHeaderWord(block, fields.number, static_cast<uint16_t>(number));
    if (dropToCommandEnd(rc, input, buffer) < 0) return statusReadError;

    block[fields.line1Length] = 0;
    int32_t result = collectPageLine(rc, input, block + fields.line1Text, block + fields.line1Length, buffer, kind, 1);
    while (result == token::paragraphEnd) {
        block[fields.line2Length] = 0;
        result = collectPageLine(rc, input, block + fields.line2Text, block + fields.line2Length, buffer, kind, 2);
    }
    // The text did not end properly; a status from the collection is not
    // handed on, and the run ends with warnings.
    if (result != kTextEndCode) rc.state.warningFlag = 1;

    // The rest of the closing command, or of whatever stopped the collection.
    // When the input has ended, no RS reaches the buffer and the command
    // counts as malformed.
    if (dropToCommandEnd(rc, input, buffer) < 0) return statusReadError;
    return statusOk;
}

}  // namespace

int16_t setPageHeader(RunContext& rc, FileHandle, FileHandle input, uint8_t* buffer, TokenCode) {
    return setPageText(rc, input, buffer, 1, kPageHeaderFields);
}

int16_t setPageFooter(RunContext& rc, FileHandle, FileHandle input, uint8_t* buffer, TokenCode) {
    return setPageText(rc, input, buffer, 2, kPageFooterFields);
}

int32_t collectPageLine(RunContext& rc, FileHandle input, uint8_t* area, uint8_t* lengthByte, uint8_t* buffer,
                        int16_t kind, int16_t line) {
    LineArea text{area};
    int32_t result = kPageTextInputEnded;
    for (;;) {
        if (takeTextInPlace(rc, text)) {
            bool ended = false;
            if (!dropRestOfFullLine(rc, input, buffer, ended)) return statusReadError;
            if (ended) break;
            continue;
        }
        int16_t got = readInput(rc, input, buffer, 1);
        if (got < 0) return statusReadError;
        if (got == 0) break;  // the input ends inside the text
        reportProgress(rc, 1);
        uint8_t byte = buffer[0];
        if (byte == kEsc) {
            int32_t step = collectCommand(rc, input, text, lengthByte, buffer, kind, line);
            if (step == token::paragraphEnd || step == kTextEndCode) {
                result = step;
                break;
            }
            if (step != kGoOn) return step;  // the length byte keeps its value
            continue;
        }
        if (byte < 32 || byte > 127) {
            rc.state.warningFlag = 1;
            continue;
        }
        if (byte == '#') {
            text.storeOneMark();
        } else {
            text.store(byte);
        }
        if (text.n < kLineLimit) continue;
        bool ended = false;
        if (!dropRestOfFullLine(rc, input, buffer, ended)) return statusReadError;
        if (ended) break;
    }
    if (text.n > 0) *lengthByte = static_cast<uint8_t>(text.n);
    return result;
}

}  // namespace mrxt
