// The conversion driver: one run from the start values through the main loop
// over the input bytes to the closing, which completes the document file.
#include "entry/driver.h"

#include <bit>
#include <cstring>

#include "core/progress.h"
#include "entry/plain_run.h"
#include "fileio/file_access.h"
#include "format/body_bytes.h"
#include "format/header_block.h"
#include "input/fields.h"
#include "input/input_stream.h"
#include "options/options.h"
#include "output/output_stream.h"
#include "output/word_wrap.h"
#include "tokens/attributes.h"
#include "tokens/dispatch.h"
#include "tokens/run_context.h"
#include "tokens/unknown_tokens.h"

namespace mrxt {

namespace {

constexpr int16_t kStreamBlockSize = 8192;
constexpr uint16_t kTypeMarkLength = 6;
constexpr uint16_t kLongestShortBody = 32768;  // longer bodies are marked "TYPE 2"
constexpr uint32_t kLongestBody = 65535;       // what the 16-bit length field holds
constexpr uint32_t kPaddingBlock = 512;
constexpr uint8_t kSpaces[16] = {' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};

// What a run holds open; an early end gives all of it back.
struct RunResources {
    bool listOpened = false;  // openExceptionList was called
    FileHandle document = kNoFile;
    FileHandle input = kNoFile;
    bool streamsOpen = false;
};

// Two paths name one file when they find the same file, or when they are
// the same text (the file may not exist yet, and creating one would make
// them the same).
bool sameTarget(const char* a, const char* b) {
    if (a[0] == '\0' || b[0] == '\0') return false;
    return std::strcmp(a, b) == 0 || sameFile(a, b);
}

// Ends a run before its closing: blocks released, files closed. What the
// document file holds stays as it is and the intermediate file is kept.
StatusCode endEarly(RunContext& rc, RunResources& r, StatusCode code) {
    ConversionState& s = rc.state;
    if (r.streamsOpen) releaseStreams(rc);
    LocalFree(rc.heap, s.headerBlock);
    s.headerBlock = nullptr;
    LocalFree(rc.heap, s.workBuffer);
    s.workBuffer = nullptr;
    if (r.input != kNoFile) fileClose(rc, r.input);
    if (r.document != kNoFile) fileClose(rc, r.document);
    if (r.listOpened) closeExceptionList(rc);
    return code;
}

void initialiseState(ConversionState& s) {
    s.cancelFlag = 0;
    s.statusCode = 0;
    s.warningFlag = 0;
    s.closingReached = false;
    s.bodyLength = 0;
    s.bodyLengthFull = 0;
    s.lineCount = 0;
    s.endMarkWritten = 0;
    s.nestedBreak = 0;
    s.marginOffset = 0;
    s.tabIndex = 0;
    s.attributeByte = 0;
    s.rightMargin = 70;
    s.maxLineWidth = 78;
    s.lineEndByte = 13;
}

// Checks the paths of the run before anything is created, emptied or
// deleted, then opens the exception list when one is asked for. A run
// whose document would overwrite its input or its list ends with 1; a
// list that is the input counts as one that cannot be opened.
// openList, openRun and closeRun run once per run: kept out of line, so that
// the optimiser's inlining goes to the paths taken per byte and per command.
[[gnu::noinline]] StatusCode openList(RunContext& rc, RunResources& r) {
    ConversionState& s = rc.state;
    const char* document = s.documentPath;
    const char* input = s.intermediatePathRefused ? "" : s.intermediatePath;
    const char* list = s.exceptionListPathRefused ? "" : s.exceptionListPath;
    if (sameTarget(document, input)) return statusCannotCreateDocument;
    if (exceptionListInUse(s.optionFlags)) {
        if (sameTarget(document, list)) return statusCannotCreateDocument;
        if (sameTarget(list, input)) list = "";
    }
    if ((s.optionFlags & kOptionReport) != 0) {
        // An empty path opens no file: the list then counts as not openable.
        openExceptionList(rc, list);
        r.listOpened = true;
    }
    return statusOk;
}

[[gnu::noinline]] StatusCode openRun(RunContext& rc, RunResources& r) {
    ConversionState& s = rc.state;
    s.workBuffer = static_cast<uint8_t*>(LocalAlloc(rc.heap, kWorkBufferSize));
    if (s.workBuffer == nullptr) return statusNoMemory;

    // A refused path names no file: its size is 0 and it cannot be opened.
    int64_t size = s.intermediatePathRefused ? 0 : fileSize(rc, s.intermediatePath);
    beginProgress(rc, size);

    StatusCode code = openList(rc, r);
    if (code != statusOk) return endEarly(rc, r, code);

    r.document = openFile(rc, s.documentPath, kOpenCreate);
    if (r.document == kNoFile) return endEarly(rc, r, statusCannotCreateDocument);
    if (!s.intermediatePathRefused) r.input = openFile(rc, s.intermediatePath, kOpenReadOnly);
    if (r.input == kNoFile) return endEarly(rc, r, statusCannotOpenInput);
    // The streams read and write in blocks of their own size; the files are
    // handed to the system in larger ones.
    fileReadAhead(rc, r.input);
    fileWriteBehind(rc, r.document);

    if (openStreams(rc, r.input, r.document, kStreamBlockSize) != 0) return endEarly(rc, r, statusNoMemory);
    r.streamsOpen = true;
    consumeLeadingCommand(rc);

    s.headerBlock = static_cast<uint8_t*>(LocalAlloc(rc.heap, kHeaderBlockSize));
    if (s.headerBlock == nullptr) return endEarly(rc, r, statusNoMemory);
    code = initHeaderBlock(rc, s.workBuffer);
    if (code != statusOk) return endEarly(rc, r, code);
    return statusOk;
}

// A printable byte of the text: encoded under the current attribute, given
// its column and written. A space at or beyond the right margin is dropped.
void writeTextCharacter(RunContext& rc) {
    ConversionState& s = rc.state;
    uint8_t* wb = s.workBuffer;
    uint8_t c = wb[0];
    bool attributed = s.attributeByte != 0 && c != ' ';
    if (attributed) {
        c = encodeAttributed(s.attributeByte, c);
        wb[0] = c;
    }
    if (c == ' ' && s.column >= s.rightMargin) {
        noteDroppedSpace(rc);
        return;
    }
    if (c == ' ') {
        reserveSpaceColumn(rc);
    } else {
        reserveColumns(rc, 1);
    }
    writeText(rc, wb, 1);
    if (attributed) {
        wb[0] = s.attributeByte;
        writeText(rc, wb, 1);
        markAttributePair(rc);
    }
}

// A byte of the text that is neither printable nor the ESC of a command: the
// main loop drops it with a warning.
bool isWarningByte(uint8_t c) { return (c < 32 || c > 127) && c != kEsc; }

// Such a byte is next in the read buffer.
bool warningBytesNext(const InputRun& rc) {
    const int16_t next = nextBufferedByte(rc);
    return next >= 0 && isWarningByte(static_cast<uint8_t>(next));
}

// The bytes that raise the warning, as many as stand together in the counted
// run: the single reads would count them and set the flag, each the same.
// False, with nothing taken, where the run is empty.
[[gnu::noinline]] bool takeWarningBytes(RunContext& rc) {
    const int32_t run = countedRunLength(rc);
    if (run == 0) return false;
    const uint8_t* const bytes = countedRunStart(rc);
    int32_t k = 1;
    while (k < run && isWarningByte(bytes[k])) ++k;
    rc.state.workBuffer[0] = bytes[k - 1];
    takeCountedRun(rc, k);
    rc.state.warningFlag = 1;
    return true;
}

// The main loop: one byte per pass until the end of the input, a read
// failure or a cancellation. Returns the last read's result, or a handler's
// failure code as a positive value in *failure.
int16_t convertText(RunContext& rc, StatusCode* failure) {
    ConversionState& s = rc.state;
    uint8_t* wb = s.workBuffer;
    for (;;) {
        // Whatever the fast path leaves, a command most often, is the next
        // byte of this pass. A command behind its run it takes itself.
        StatusCode code = statusOk;
        bool spelled = false;  // the token and the zero behind it came in one store
        // What stands next in the read buffer, clear of a progress step, may
        // be taken in one step where the single reads would only count it
        // (only the last of them may reach the step): a command whose ESC, GS
        // and token stand whole, or bytes that only raise the warning.
        // Anything else byte by byte.
        if (copyPlainRunAndToken(rc, wb)) {
            // The run's command is taken: its token stands in the buffer.
            spelled = true;
        } else if (s.cancelFlag == 0 && countedRunHolds(rc, 5) && leadsCommand(countedRunStart(rc))) {
            copyCommandToken(countedRunStart(rc), wb);
            takeCountedRun(rc, 5);
            spelled = true;
        } else if (s.cancelFlag == 0 && warningBytesNext(rc) && takeWarningBytes(rc)) {
            continue;
        } else {
            int16_t n = readInput(rc, wb, 1);
            // A byte read in the same pass as a cancellation is not processed.
            if (n <= 0 || s.cancelFlag == 1) return n;
            reportProgress(rc, 1);
            uint8_t c = wb[0];
            if (c != kEsc) {
                if (isWarningByte(c)) {
                    s.warningFlag = 1;
                } else {
                    writeTextCharacter(rc);
                }
                continue;
            }
            code = readCommandToken(rc, wb);
        }
        if (spelled) {
            code = dispatchSpelledToken(rc, wb);
        } else if (code == statusOk) {
            code = dispatchToken(rc, wb);
        }
        if (code != statusOk) {
            // The last read delivered its byte.
            *failure = code;
            return 1;
        }
    }
}

void writeByte(RunContext& rc, uint8_t byte) {
    uint8_t* wb = rc.state.workBuffer;
    wb[0] = byte;
    writeText(rc, wb, 1);
}

bool isLowControl(int16_t byte) { return byte >= 0 && byte <= 3; }

// Trailing spaces leave the body; a last line without its line end is
// counted. The bytes 0 to 3 are not kept at the very end.
void trimBodyEnd(RunContext& rc) {
    ConversionState& s = rc.state;
    // A take-back that fails leaves its byte in the body: nothing is written
    // back for it.
    int16_t x = takeBackText(rc);
    if (x < 0) return;
    if (x == ' ') {
        int16_t y;
        do {
            y = takeBackText(rc);
        } while (y == ' ');
        if (y < 0) return;
        writeByte(rc, static_cast<uint8_t>(y));
        if (isLowControl(y)) {
            writeByte(rc, ' ');
            ++s.lineCount;
        }
    } else if (!isLowControl(x)) {
        writeByte(rc, static_cast<uint8_t>(x));
        ++s.lineCount;
    }
}

// The end-of-text byte, unless a command wrote it already. No line of the
// body is empty, so a body that ends with a line end gets a space first.
void writeEndOfText(RunContext& rc) {
    ConversionState& s = rc.state;
    if (s.endMarkWritten != 0) return;
    int16_t z = takeBackText(rc);
    if (z >= 0) writeByte(rc, static_cast<uint8_t>(z));
    if (z == s.lineEndByte) writeByte(rc, ' ');
    writeByte(rc, kEndOfText);
}

// The fields that depend on the finished body. The length field keeps the
// low 16 bits; the type mark follows the true length.
void completeHeader(RunContext& rc) {
    ConversionState& s = rc.state;
    uint8_t* block = s.headerBlock;
    putHeaderWord(block, header::lineCount, static_cast<uint16_t>(s.lineCount));
    putHeaderWord(block, header::bodyLength, s.bodyLength);
    block[header::typeMarkLength] = kTypeMarkLength;
    const char* mark = s.bodyLengthFull <= kLongestShortBody ? "IBM   " : "TYPE 2";
    std::memcpy(block + header::typeMarkText, mark, kTypeMarkLength + 1);
}

// Spaces up to a whole number of 512-byte blocks, at least one.
void padBody(RunContext& rc) {
    uint32_t length = rc.state.bodyLengthFull;
    uint32_t padding = (length / kPaddingBlock + 1) * kPaddingBlock - length;
    while (padding > 0) {
        uint32_t n = padding < sizeof kSpaces ? padding : static_cast<uint32_t>(sizeof kSpaces);
        writeText(rc, kSpaces, static_cast<int16_t>(n));
        padding -= n;
    }
}

// The header written over the placeholder, directly into the file: 0, 4 when
// the seek or the write fails, 10 when the write stores less than the block
// (the disk is full). A failed seek would put the header behind the body, and
// a header stored short would leave the placeholder's zero lengths: neither
// may pass for a complete document.
StatusCode rewriteHeader(RunContext& rc, FileHandle document) {
    if (fileSeek(rc, document, 0, SeekOrigin::start) != 0) return statusWriteError;
    int32_t written = fileWrite(rc, document, rc.state.headerBlock, kHeaderBlockSize);
    if (written < 0) return statusWriteError;
    if (written < kHeaderBlockSize) return statusDiskFull;
    return statusOk;
}

[[gnu::noinline]] StatusCode closeRun(RunContext& rc, RunResources& r) {
    ConversionState& s = rc.state;
    finishProgress(rc);
    trimBodyEnd(rc);
    writeEndOfText(rc);
    completeHeader(rc);
    padBody(rc);
    closeStreams(rc);
    r.streamsOpen = false;
    // Body bytes the system has not taken yet fail the run as their own
    // write would have; the header then goes straight to the file.
    int16_t held = fileWriteThrough(rc, r.document);
    if (held != 0) latchStatus(rc, held == -2 ? statusDiskFull : statusWriteError);
    StatusCode code = rewriteHeader(rc, r.document);
    if (code != statusOk) return endEarly(rc, r, code);

    LocalFree(rc.heap, s.headerBlock);
    s.headerBlock = nullptr;
    LocalFree(rc.heap, s.workBuffer);
    s.workBuffer = nullptr;
    fileClose(rc, r.input);
    fileClose(rc, r.document);
    if (r.listOpened) closeExceptionList(rc);

    // A body too long for the 16-bit length field cannot be represented
    // exactly.
    if (s.bodyLengthFull > kLongestBody) s.warningFlag = 1;
    // A failure latched by the streams (a write that failed or stored nothing,
    // a half that could not be re-read, a lost spill chunk) left the document
    // incomplete: it stays the result, warnings or not, and the input stays
    // for another run. Only a run that converted everything ends with 0 or 12
    // and takes its input away.
    bool failed = s.statusCode != statusOk && s.statusCode != statusBadInput;
    if (failed) return s.statusCode;
    if (s.warningFlag == 1 || s.statusCode == statusBadInput) s.statusCode = statusWarnings;
    s.closingReached = true;
    if (!rc.keepIntermediate) deleteFile(rc, s.intermediatePath);
    return s.statusCode;
}

}  // namespace

int16_t initHeaderBlock(RunContext& rc, uint8_t* workBuffer) {
    ConversionState& s = rc.state;
    fillDefaultHeaderBlock(s.headerBlock);
    s.tabCount = 1;
    s.tabStops[0] = kDefaultTabStop;

    // The placeholder is not body text; a write that stored nothing has
    // latched its status and is not examined here.
    if (writeRaw(rc, s.headerBlock, kHeaderBlockSize) < 0) return statusWriteError;

    std::memcpy(workBuffer, kOpeningBytes, sizeof kOpeningBytes);
    writeText(rc, workBuffer, sizeof kOpeningBytes);
    // The opening 13 ends a line of its own: the text starts a fresh line.
    noteLineEnd(rc);

    s.rightMargin = kDefaultRightMargin;
    s.leftMargin = 0;
    s.indentColumn = 0;
    s.column = 0;
    return 0;
}

StatusCode runConversion(RunContext& rc, int count, char** vector) {
    ConversionState& s = rc.state;
    initialiseState(s);
    parseOptions(rc, count > 2 ? count - 2 : 0, count > 2 ? vector + 2 : nullptr);
    s.documentPath = count > 1 && vector[1] != nullptr ? vector[1] : "";

    RunResources r;
    StatusCode code = openRun(rc, r);
    if (code != statusOk) return code;

    StatusCode failure = statusOk;
    int16_t last = convertText(rc, &failure);
    if (failure != statusOk) return endEarly(rc, r, failure);
    if (last < 0) return endEarly(rc, r, statusReadError);
    return closeRun(rc, r);
}

}  // namespace mrxt
