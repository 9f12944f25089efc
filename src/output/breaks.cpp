// Line, paragraph and page breaks, the end-of-text mark, the single space, and
// the common tail that consumes the rest of a command.
#include "output/breaks.h"

#include <algorithm>
#include <cstring>

#include "entry/progress.h"
#include "entry/run_context.h"
#include "format/body_bytes.h"
#include "input/fields.h"
#include "input/input_stream.h"
#include "output/output_stream.h"
#include "output/word_wrap.h"
#include "tokens/token_codes.h"

namespace mrxt {

namespace {

constexpr uint8_t kPageBreakLine[] = {'*', 'N', '*'};

// Reads up to and including the command's RS, or to the end of the input;
// with `report`, every byte but the last is counted for progress. Out of
// line: most commands have their RS next, and the callers look for that first.
[[gnu::noinline]] int16_t readFieldsToRecordEnd(RunContext& rc, FileHandle input, uint8_t* buffer, bool report) {
    for (;;) {
        if (int32_t n = report ? countedRunLength(rc) : 0; n > 0) {
            // The RS itself is not counted, so the bytes before it fit the run.
            const uint8_t* run = countedRunStart(rc);
            const void* rs = std::memchr(run, kRs, static_cast<size_t>(n));
            if (rs == nullptr) {
                buffer[0] = run[n - 1];
                takeCountedRun(rc, n);
                continue;
            }
            const auto before = static_cast<int32_t>(static_cast<const uint8_t*>(rs) - run);
            if (before > 0) takeCountedRun(rc, before);
            // The RS, uncounted; it lies before the buffer's last byte.
            return readInput(rc, input, buffer, 1) < 0 ? -1 : 0;
        }
        int16_t got = readInput(rc, input, buffer, 1);
        if (got < 0) return -1;
        if (got == 0 || buffer[0] == kRs) return 0;
        if (report) reportProgress(rc, 1);
    }
}

int16_t readToRecordEnd(RunContext& rc, FileHandle input, uint8_t* buffer, bool report) {
    // Most commands end right where this starts: their RS is read at once.
    if (!rc.byteByByte && commandEndIsNext(rc)) return readInput(rc, input, buffer, 1) < 0 ? -1 : 0;
    return readFieldsToRecordEnd(rc, input, buffer, report);
}

void nestedParagraphEnd(RunContext& rc, FileHandle document, FileHandle input, uint8_t* buffer) {
    rc.state.nestedBreak = 1;
    breakLine(rc, document, input, buffer, token::paragraphEnd);
    rc.state.nestedBreak = 0;
}

// The command's RS when it is the next byte of the read buffer and not the
// buffer's last (whose taking brings the refill): taken and counted as a
// single read and its final unit would take and count it.
bool takeRecordEndInPlace(RunContext& rc, uint8_t* buffer) {
    InputStream& in = rc.input;
    if (rc.byteByByte || in.pushbackCount != 0 || in.readPosition + 1 >= in.dataEnd ||
        in.readBuffer[in.readPosition] != kRs) {
        return false;
    }
    ++in.readPosition;
    buffer[0] = kRs;
    reportProgress(rc, 1);
    return true;
}

}  // namespace

int16_t consumeRestOfCommand(RunContext& rc, FileHandle input, uint8_t* buffer, bool finalUnit) {
    if (finalUnit && takeRecordEndInPlace(rc, buffer)) return 0;
    if (readToRecordEnd(rc, input, buffer, true) < 0) return statusReadError;
    if (finalUnit) reportProgress(rc, 1);  // the RS, or the end of the input
    return 0;
}

namespace {

// The line end one byte at a time: the trailing spaces taken back, the last
// byte looked at by taking it back and writing it again, then the line end
// and `indent` spaces. Out of line: the line end in place is the common case.
[[gnu::noinline]] void endLineByTakeBack(RunContext& rc, FileHandle document, uint8_t* buffer, int indent) {
    ConversionState& s = rc.state;
    int16_t b = takeBackText(rc);
    while (b == kSpace) b = takeBackText(rc);
    if (b < 0) {
        writeText(rc, document, &kSpace, 1);  // nothing to be had: the line is not left empty
    } else {
        buffer[0] = static_cast<uint8_t>(b);
        writeText(rc, document, buffer, 1);
        if (buffer[0] == s.lineEndByte) writeText(rc, document, &kSpace, 1);
    }
    writeText(rc, document, &s.lineEndByte, 1);
    noteLineEnd(rc);
    for (int i = 0; i < indent; ++i) writeText(rc, document, &kSpace, 1);
}

// The stream's newest byte moves to `end`, a place in the current half: the
// bytes behind it have been taken back and those in front of it written.
void moveStreamEnd(RunContext& rc, uint8_t* end) {
    OutputStream& out = rc.output;
    ConversionState& s = rc.state;
    const auto delta = static_cast<int32_t>(end - out.writePosition);
    out.writePosition = end;
    out.byteCount = static_cast<uint32_t>(out.byteCount + static_cast<uint32_t>(delta));
    s.bodyLength = static_cast<uint16_t>(s.bodyLength + delta);
    s.bodyLengthFull = static_cast<uint32_t>(s.bodyLengthFull + static_cast<uint32_t>(delta));
}

// The same line end written where the line stands, when the look back finds
// its last byte in the current half and the bytes written fit in front of the
// half's limit: nothing is taken back or written twice. The pair marks need no
// care, the line end forgets them all.
bool endLineInPlace(RunContext& rc, uint8_t* buffer, int indent) {
    OutputStream& out = rc.output;
    ConversionState& s = rc.state;
    if (rc.byteByByte || out.currentHalf == nullptr) return false;
    uint8_t* kept = out.writePosition;  // behind the last byte that stays
    while (kept > out.currentHalf && kept[-1] == kSpace) --kept;
    if (kept == out.currentHalf) return false;
    const uint8_t last = kept[-1];
    // An empty line keeps a single space.
    uint8_t* const lineEnd = last == s.lineEndByte ? kept + 1 : kept;
    if (out.halfLimit - lineEnd <= 1 + indent) return false;
    buffer[0] = last;
    *kept = kSpace;  // overwritten by the line end unless the line is empty
    *lineEnd = s.lineEndByte;
    moveStreamEnd(rc, lineEnd + 1);
    noteLineEnd(rc);
    if (indent > 0) {
        std::memset(out.writePosition, kSpace, static_cast<size_t>(indent));
        moveStreamEnd(rc, out.writePosition + indent);
    }
    return true;
}

}  // namespace

int16_t breakLine(RunContext& rc, FileHandle document, FileHandle input, uint8_t* buffer, TokenCode code) {
    ConversionState& s = rc.state;
    ++s.lineCount;

    // Trailing spaces leave the line; an empty line keeps a single space, so
    // no line end ever follows another directly. The indent spaces of a line
    // end that keeps the indent take no reservation.
    const bool keepsIndent = code == token::indentedLineEnd;
    const int indent = keepsIndent ? std::max(0, s.indentColumn - s.leftMargin) : 0;
    if (!endLineInPlace(rc, buffer, indent)) endLineByTakeBack(rc, document, buffer, indent);

    if (keepsIndent) {
        // indentColumn and tabIndex stay.
        s.column = std::max(s.leftMargin, s.indentColumn);
    } else {
        s.column = s.leftMargin;
        s.indentColumn = s.leftMargin;
        s.tabIndex = 0;
    }

    if (s.nestedBreak == 1) return 0;
    if (takeRecordEndInPlace(rc, buffer)) return 0;
    return consumeRestOfCommand(rc, input, buffer, true);
}

int16_t startFreshLine(RunContext& rc, FileHandle document, FileHandle input) {
    uint8_t* scratch = rc.breaks.freshLineScratch;
    // A look at the last byte: taken back and put again unchanged.
    int16_t b = readBack(rc);
    if (b < 0) return 0;  // an empty stream: nothing stands on a line yet
    scratch[0] = static_cast<uint8_t>(b);
    if (writeRaw(rc, document, scratch, 1) < 0) return statusWriteError;
    if (scratch[0] == rc.state.lineEndByte) return 0;
    nestedParagraphEnd(rc, document, input, scratch);
    return 0;
}

void endCommandLine(RunContext& rc, FileHandle document, FileHandle input, uint8_t* buffer) {
    // A line break that follows ends the line itself; ending it here as well
    // would leave an empty line.
    if (peekForToken(rc, token::paragraphEnd) == -1 && peekForToken(rc, token::indentedLineEnd) == -1) {
        nestedParagraphEnd(rc, document, input, buffer);
    }
}

int16_t writeSpace(RunContext& rc, FileHandle document, FileHandle input, uint8_t* buffer, TokenCode) {
    // Unlike a space of the text, this one is written even at the margin.
    reserveSpaceColumn(rc, document);
    writeText(rc, document, &kSpace, 1);
    return consumeRestOfCommand(rc, input, buffer, true);
}

int16_t writePageBreak(RunContext& rc, FileHandle document, FileHandle input, uint8_t* buffer, TokenCode) {
    ConversionState& s = rc.state;
    startFreshLine(rc, document, input);
    reserveColumns(rc, 3, document);
    writeText(rc, document, kPageBreakLine, 3);
    // The rest of this command is not counted for progress.
    if (readToRecordEnd(rc, input, buffer, false) < 0) return statusReadError;
    endCommandLine(rc, document, input, buffer);
    s.column = s.leftMargin;
    s.indentColumn = s.leftMargin;
    buffer[0] = kRs;
    return 0;
}

int16_t writeEndMark(RunContext& rc, FileHandle document, FileHandle input, uint8_t* buffer, TokenCode) {
    ConversionState& s = rc.state;
    s.endMarkWritten = 1;
    // The last byte is written again in front of the mark; text may follow
    // the mark on the same line, so an attributed pair there keeps its mark.
    uint32_t position = rc.output.byteCount - 1;
    bool paired = rc.output.byteCount > 0 && isAttributeByteAt(rc, position);
    int16_t b = takeBackText(rc);
    if (b < 0) {
        writeText(rc, document, &kEndOfText, 1);
    } else {
        uint8_t last = static_cast<uint8_t>(b);
        if (last == s.lineEndByte) {
            const uint8_t mark[] = {last, kSpace, kEndOfText};
            writeText(rc, document, mark, 3);
        } else {
            const uint8_t mark[] = {last, kEndOfText};
            writeText(rc, document, mark, 2);
            if (paired) markAttributeByteAt(rc, position);
        }
    }
    return consumeRestOfCommand(rc, input, buffer, true);
}

int16_t breakAfterHyphen(RunContext& rc, FileHandle document, FileHandle input, uint8_t* buffer, TokenCode) {
    ConversionState& s = rc.state;
    s.nestedBreak = 1;
    breakLine(rc, document, input, buffer, token::indentedLineEnd);
    s.nestedBreak = 0;
    // The indent spaces just written are not counted in the column.
    s.column = s.leftMargin;
    return consumeRestOfCommand(rc, input, buffer, true);
}

}  // namespace mrxt
