// Line, paragraph and page breaks, the end-of-text mark, the single space, and
// the common tail that consumes the rest of a command.
#include "output/breaks.h"

#include <algorithm>
#include <bit>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "core/progress.h"
#include "core/token_codes.h"
#include "format/body_bytes.h"
#include "input/fields.h"
#include "input/input_stream.h"
#include "output/output_stream.h"
#include "output/output_stream.h"
#include "output/word_wrap.h"

namespace mrxt {

namespace {

// The page break line, as a row for writeReservedRow.
constexpr uint8_t kPageBreakLine[16] = {'*', 'N', '*'};
constexpr uint8_t kAsterisk = '*';

// What reading to the command's end did with its final unit.
enum class RecordEnd { failed, reached, counted };

// Reads up to and including the command's RS, or to the end of the input;
// with `report`, every byte but the last is counted for progress, and with
// `finalUnit` too the last one, which is then `counted` (else `reached`).
[[gnu::always_inline]] inline RecordEnd readFieldsToRecordEnd(OutputRun& rc, uint8_t* buffer, bool report,
                                                              bool finalUnit) {
    for (;;) {
        if (int32_t n = report ? countedRunLength(rc) : 0; n > 0) {
            // The RS itself is not counted, so the bytes before it fit the run.
            const uint8_t* run = countedRunStart(rc);
            const int32_t before = scanForByte(run, n, kRs);
            if (before == n) {
                buffer[0] = run[n - 1];
                takeCountedRun(rc, n);
                continue;
            }
            buffer[0] = kRs;
            if (finalUnit) {
                // The RS's own unit follows the bytes in front of it at once,
                // so one report covers them all; it ends the run at the most.
                takeCountedRun(rc, before + 1);
                return RecordEnd::counted;
            }
            if (before > 0) takeCountedRun(rc, before);
            // The RS, uncounted; it lies before the buffer's last byte.
            takeUncountedRun(rc, 1);
            return RecordEnd::reached;
        }
        if (!report) {
            // Nothing is counted: all that lies in the buffer in front of its
            // last byte is read as single reads would read it.
            if (const int32_t n = uncountedRunLength(rc); n > 0) {
                const uint8_t* run = inputRunStart(rc);
                const int32_t before = scanForByte(run, n, kRs);
                if (before < n) {
                    takeUncountedRun(rc, before + 1);
                    buffer[0] = kRs;
                    return RecordEnd::reached;
                }
                buffer[0] = run[n - 1];
                takeUncountedRun(rc, n);
            }
        }
        int16_t got = readInput(rc, buffer, 1);
        if (got < 0) return RecordEnd::failed;
        if (got == 0 || buffer[0] == kRs) return RecordEnd::reached;
        if (report) reportProgress(rc, 1);
    }
}

// The rest of a command, none of it counted.
RecordEnd readToRecordEndUncounted(OutputRun& rc, uint8_t* buffer) {
    // Most commands end right where this starts: their RS is read at once.
    if (commandEndIsNext(rc)) {
        return readInput(rc, buffer, 1) < 0 ? RecordEnd::failed : RecordEnd::reached;
    }
    return readFieldsToRecordEnd(rc, buffer, false, false);
}

// The command's RS when it is the next byte of the read buffer and not the
// buffer's last (whose taking brings the refill): taken as a single read
// takes it, and counted, as its final unit, when it is one.
bool takeRecordEndInPlace(OutputRun& rc, uint8_t* buffer, bool finalUnit = true) {
    if (!uncountedRunStartsWith(rc, kRs)) return false;
    takeUncountedRun(rc, 1);
    buffer[0] = kRs;
    if (finalUnit) countProgress(rc, 1);
    return true;
}

// Everything but an RS next in the buffer. Out of line: most commands have
// their RS next, and the common case stays small enough to be inlined into
// the handlers.
[[gnu::noinline]] int16_t consumeFieldsByParts(OutputRun& rc, uint8_t* buffer, bool finalUnit) {
    RecordEnd end = RecordEnd::reached;
    if (commandEndIsNext(rc)) {
        // The RS is next: read at once.
        if (readInput(rc, buffer, 1) < 0) end = RecordEnd::failed;
    } else {
        end = readFieldsToRecordEnd(rc, buffer, true, finalUnit);
    }
    if (end == RecordEnd::failed) return statusReadError;
    if (finalUnit && end == RecordEnd::reached) reportProgress(rc, 1);  // the RS, or the end of the input
    return 0;
}

// Most commands with fields have them and their RS in the counted run, and
// within a few bytes: taken there as readFieldsToRecordEnd takes them, the RS
// counted only as a final unit, with no call on the way (so that no registers
// are saved for one). The rest goes by parts.
[[gnu::noinline]] int16_t consumeFieldsOfCommand(OutputRun& rc, uint8_t* buffer, bool finalUnit) {
    constexpr int32_t kNear = 32;
    if (pushedBackWaiting(rc)) {
        // The RS on top of the push-back, as after a collection given back:
        // taken as a single read takes it.
        if (const PushedBack pushed = lookPushedBack(rc); pushed.count > 0 && pushed.bytes[pushed.count - 1] == kRs) {
            takePushedBackByte(rc);
            buffer[0] = kRs;
            if (finalUnit) countProgress(rc, 1);
            return 0;
        }
        return consumeFieldsByParts(rc, buffer, finalUnit);
    }
    if (const int32_t n = std::min(countedRunLength(rc), kNear); n > 0) {
        const int32_t before = firstMatchIn(countedRunStart(rc), n, 0, kRs);
        if (before < n) {
            buffer[0] = kRs;
            takeUncountedRun(rc, before + 1);
            // Within the run, so it fits the count.
            if (const auto counted = static_cast<int16_t>(finalUnit ? before + 1 : before); counted > 0) {
                countProgress(rc, counted);
            }
            return 0;
        }
    }
    return consumeFieldsByParts(rc, buffer, finalUnit);
}

}  // namespace

int16_t consumeRestOfCommand(OutputRun& rc, uint8_t* buffer, bool finalUnit) {
    if (takeRecordEndInPlace(rc, buffer, finalUnit)) return 0;
    return consumeFieldsOfCommand(rc, buffer, finalUnit);
}

namespace {

// The line end one byte at a time: the trailing spaces taken back, the last
// byte looked at by taking it back and writing it again, then the line end
// and `indent` spaces. Out of line: the line end in place is the common case.
[[gnu::noinline]] void endLineByTakeBack(OutputRun& rc, uint8_t* buffer, int indent) {
    ConversionState& s = rc.state;
    int16_t b = takeBackText(rc);
    while (b == kSpace) b = takeBackText(rc);
    if (b < 0) {
        writeText(rc, &kSpace, 1);  // nothing to be had: the line is not left empty
    } else {
        buffer[0] = static_cast<uint8_t>(b);
        writeText(rc, buffer, 1);
        if (buffer[0] == s.lineEndByte) writeText(rc, &kSpace, 1);
    }
    writeText(rc, &s.lineEndByte, 1);
    noteLineEnd(rc);
    for (int i = 0; i < indent; ++i) writeText(rc, &kSpace, 1);
}

// The stream's newest byte moves to `end`, a place in the current half: the
// bytes behind it have been taken back and those in front of it written.
void moveStreamEnd(OutputRun& rc, uint8_t* end) { moveStreamEndTo(rc, end); }

// The same line end written where the line stands, when the look back finds
// its last byte in the current half and the bytes written fit in front of the
// half's limit: nothing is taken back or written twice. The pair marks need no
// care, the line end forgets them all.
struct InPlaceLineEnd {
    uint8_t* kept;     // behind the last byte that stays
    uint8_t* lineEnd;  // where the line end goes; nullptr when it cannot go in place
};

[[gnu::always_inline]] inline InPlaceLineEnd findLineEndInPlace(OutputRun& rc, int indent) {
    const HalfInPlace half = currentHalfInPlace(rc);
    if (half.start == nullptr) return {nullptr, nullptr};
    uint8_t* kept = half.end;
    while (kept > half.start && kept[-1] == kSpace) --kept;
    if (kept == half.start) return {nullptr, nullptr};
    // An empty line keeps a single space.
    uint8_t* const lineEnd = kept[-1] == rc.state.lineEndByte ? kept + 1 : kept;
    if (half.limit - lineEnd <= 1 + indent) return {nullptr, nullptr};
    return {kept, lineEnd};
}

// The line end written where findLineEndInPlace put it, then `indent` spaces.
[[gnu::always_inline]] inline void writeLineEndInPlace(OutputRun& rc, uint8_t* buffer, InPlaceLineEnd at, int indent) {
    uint8_t* const next = at.lineEnd + 1;
    buffer[0] = at.kept[-1];
    *at.kept = kSpace;  // overwritten by the line end unless the line is empty
    *at.lineEnd = rc.state.lineEndByte;
    moveStreamEnd(rc, next);
    noteLineEnd(rc);
    if (indent > 0) {
        std::memset(next, kSpace, static_cast<size_t>(indent));
        moveStreamEnd(rc, next + indent);
    }
}

[[gnu::always_inline]] inline bool endLineInPlace(OutputRun& rc, uint8_t* buffer, int indent) {
    const InPlaceLineEnd at = findLineEndInPlace(rc, indent);
    if (at.lineEnd == nullptr) return false;
    writeLineEndInPlace(rc, buffer, at, indent);
    return true;
}

}  // namespace

namespace {

// The column, indent and tab stop a line starts with after a line end.
[[gnu::always_inline]] inline void startNextLine(ConversionState& s, bool keepsIndent) {
    if (keepsIndent) {
        // indentColumn and tabIndex stay.
        s.column = std::max(s.leftMargin, s.indentColumn);
    } else {
        s.column = s.leftMargin;
        s.indentColumn = s.leftMargin;
        s.tabIndex = 0;
    }
}

// A line break up to where a nested one returns: the line ended, the column
// and the indent set for the next line.
[[gnu::always_inline]] inline void endCurrentLine(OutputRun& rc, uint8_t* buffer, TokenCode code) {
    ConversionState& s = rc.state;
    ++s.lineCount;

    // Trailing spaces leave the line; an empty line keeps a single space, so
    // no line end ever follows another directly. The indent spaces of a line
    // end that keeps the indent take no reservation.
    const bool keepsIndent = code == token::indentedLineEnd;
    const int indent = keepsIndent ? std::max(0, s.indentColumn - s.leftMargin) : 0;
    if (!endLineInPlace(rc, buffer, indent)) endLineByTakeBack(rc, buffer, indent);

    startNextLine(s, keepsIndent);
}

// The paragraph end of a command line, nested: it reads nothing. As the
// nested break it is, it leaves nestedBreak at 0.
void nestedParagraphEnd(OutputRun& rc, uint8_t* buffer) {
    endCurrentLine(rc, buffer, token::paragraphEnd);
    rc.state.nestedBreak = 0;
}

// endCurrentLine of a paragraph end, or of a line end that keeps the indent,
// when endLineInPlace would end the line where it stands: every test made
// before anything changes, so that the common line end needs no call. False,
// with nothing changed, otherwise.
template <bool keepsIndent>
[[gnu::always_inline]] inline bool lineEndInPlace(OutputRun& rc, uint8_t* buffer) {
    ConversionState& s = rc.state;
    const int indent = keepsIndent ? std::max(0, s.indentColumn - s.leftMargin) : 0;
    const InPlaceLineEnd at = findLineEndInPlace(rc, indent);
    if (at.lineEnd == nullptr) return false;
    ++s.lineCount;
    writeLineEndInPlace(rc, buffer, at, indent);
    startNextLine(s, keepsIndent);
    return true;
}

// nestedParagraphEnd, the line ended in place where it can be.
[[gnu::always_inline]] inline void endParagraphLine(OutputRun& rc, uint8_t* buffer) {
    if (lineEndInPlace<false>(rc, buffer)) {
        rc.state.nestedBreak = 0;
        return;
    }
    nestedParagraphEnd(rc, buffer);
}

// A line break whose RS is next in the read buffer, in front of its last
// byte, and whose line ends in place: the line end, then the RS taken and
// counted as its final unit, as breakLine does it. False, with nothing
// changed, otherwise.
// On entry, for true: no nested break; the RS next in the uncounted run;
// the line's last byte other than a space in the current half, and the line
// end with the indent's spaces in front of the half's limit.
// On return true: one line more, the column, indent and tab stop as
// startNextLine sets them, the RS taken and counted (countProgress), buffer[0]
// the RS.
template <bool keepsIndent>
[[gnu::always_inline]] inline bool breakInPlace(OutputRun& rc, uint8_t* buffer) {
    if (rc.state.nestedBreak == 1 || !uncountedRunStartsWith(rc, kRs)) return false;
    if (!lineEndInPlace<keepsIndent>(rc, buffer)) return false;
    takeUncountedRun(rc, 1);
    buffer[0] = kRs;
    countProgress(rc, 1);
    return true;
}

// The five bytes of the look behind a command line (ESC, GS and the three
// token characters) name a line break.
[[gnu::always_inline]] inline bool namesLineBreak(const uint8_t* look) {
    if (look[1] != kGs) return false;
    const TokenCode code = packTokenCode(look + 2);
    return code == token::paragraphEnd || code == token::indentedLineEnd;
}

constexpr int16_t kLook = 5;  // ESC, GS and the three token characters

// The look of lineBreakFollows where the five lie in the counted run short of
// a progress step: counted and left in the read buffer, as lineBreakFollows
// leaves them.
[[gnu::always_inline]] inline bool lookLeavesInPlace(const OutputRun& rc) {
    return quietRunLength(rc) >= kLook && pushbackRoom(rc) >= kLook && rc.state.cancelFlag == 0;
}

// lineBreakFollows where lookLeavesInPlace holds.
[[gnu::always_inline]] inline bool lookInPlace(OutputRun& rc) {
    // No progress step among the five bytes: the look counts them and leaves
    // them where they stand. Whatever reads them next takes them from there
    // as it would take them from the push-back, counted the same way again,
    // and finds the input as it would have left it.
    countLookedAt(rc, kLook);
    return namesLineBreak(inputRunStart(rc));
}

// The look at the command behind a command line for a line break, which
// would end the line itself: the first look leaves the five bytes pushed
// back, and the second finds them there as peekForToken would. Where the five
// lie in the counted run short of a progress step, they are counted and left
// in the read buffer instead (lookInPlace).
[[gnu::noinline]] bool lineBreakFollowsByParts(OutputRun& rc) {
    if (pushbackRoom(rc) >= kLook && countedRunHolds(rc, kLook)) {
        const uint8_t* run = inputRunStart(rc);
        // The five bytes in the read buffer: taken as a counted run and put
        // back from where they stand, as the first look takes and puts them;
        // the second finds them pushed back and takes nothing.
        takeCountedRun(rc, kLook);
        ungetInputBytes(rc, run, kLook);
        return namesLineBreak(run);
    }
    if (peekForToken(rc, token::paragraphEnd) == 0) return true;
    const PushedBack pushed = lookPushedBack(rc);
    if (pushed.count < 5) return peekForToken(rc, token::indentedLineEnd) == 0;
    const uint8_t* top = pushed.bytes + pushed.count - 1;
    if (top[-1] != kGs) return false;
    const uint8_t token[3] = {top[-2], top[-3], top[-4]};
    return packTokenCode(token) == token::indentedLineEnd;
}

[[gnu::always_inline]] inline bool lineBreakFollows(OutputRun& rc) {
    if (lookLeavesInPlace(rc)) return lookInPlace(rc);
    return lineBreakFollowsByParts(rc);
}

}  // namespace

namespace {

[[gnu::noinline]] int16_t breakLineByParts(OutputRun& rc, uint8_t* buffer, TokenCode code) {
    endCurrentLine(rc, buffer, code);
    if (rc.state.nestedBreak == 1) return 0;
    if (takeRecordEndInPlace(rc, buffer)) return 0;
    return consumeRestOfCommand(rc, buffer, true);
}

// The line end that keeps the indent, in place where it can be. Out of line,
// so that the paragraph end in front of it stays small.
[[gnu::noinline]] int16_t breakKeepingIndent(OutputRun& rc, uint8_t* buffer) {
    if (breakInPlace<true>(rc, buffer)) return 0;
    return breakLineByParts(rc, buffer, token::indentedLineEnd);
}

}  // namespace

int16_t breakLine(OutputRun& rc, uint8_t* buffer, TokenCode code) {
    // The paragraph end of the text, the commonest break, needs no call.
    if (code == token::paragraphEnd) {
        if (breakInPlace<false>(rc, buffer)) return 0;
    } else if (code == token::indentedLineEnd) {
        return breakKeepingIndent(rc, buffer);
    }
    return breakLineByParts(rc, buffer, code);
}

namespace {

// The fresh line of a command line written whole in place: where its bytes go
// once startFreshLine has ended the line (or found it ended), with the column
// and the dropped space they then meet.
struct FreshLine {
    uint8_t* end = nullptr;      // where the stream ended when the look was made
    uint8_t* limit = nullptr;    // the current half's limit
    uint8_t* kept = nullptr;     // behind the last byte that stays, when the line ends
    uint8_t* lineEnd = nullptr;  // where its line end goes; nullptr when the line has ended already
    uint8_t* at = nullptr;       // where the command line's bytes go
    int16_t column = 0;
    bool droppedSpaceBreak = false;
};

// startFreshLine's way where it takes the last byte in place, no pair mark
// stands anywhere and the line end, when one is needed, goes in place too;
// false, with nothing changed, otherwise. Nothing is written yet.
[[gnu::always_inline]] inline bool findFreshLine(const OutputRun& rc, FreshLine& f) {
    const ConversionState& s = rc.state;
    const HalfInPlace half = currentHalfInPlace(rc);
    if (half.start == nullptr || rc.wrap.pairMarks != 0 || rc.output.byteCount == 0 || half.end <= half.start ||
        half.end >= half.limit) {
        return false;
    }
    f.end = half.end;
    f.limit = half.limit;
    if (half.end[-1] == s.lineEndByte) {
        f.at = half.end;
        f.column = s.column;
        f.droppedSpaceBreak = rc.wrap.droppedSpaceBreak;
        return true;
    }
    uint8_t* kept = half.end;
    while (kept > half.start && kept[-1] == kSpace) --kept;
    if (kept == half.start) return false;
    f.kept = kept;
    // An empty line keeps a single space.
    f.lineEnd = kept[-1] == s.lineEndByte ? kept + 1 : kept;
    f.at = f.lineEnd + 1;
    f.column = s.leftMargin;
    return true;
}

// The fresh line as findFreshLine found it, made as startFreshLine makes it.
[[gnu::always_inline]] inline void takeFreshLine(OutputRun& rc, const FreshLine& f) {
    ConversionState& s = rc.state;
    uint8_t* scratch = rc.breaks.freshLineScratch;
    scratch[0] = f.end[-1];
    if (f.lineEnd == nullptr) return;
    ++s.lineCount;
    scratch[0] = f.kept[-1];
    *f.kept = kSpace;  // overwritten by the line end unless the line is empty
    *f.lineEnd = s.lineEndByte;
    moveStreamEnd(rc, f.at);
    noteLineEnd(rc);
    startNextLine(s, false);
    s.nestedBreak = 0;
}

// The input a command line written whole in place reads: the rest of its
// command from `from` bytes on, up to and including the RS, `counted` of it
// counted as the line's readers count it (the RS as a final unit or not),
// then the five bytes of endCommandLine's look, all in front of the read
// buffer's last byte and short of the next progress step. `end` is where the
// RS lies, -1 where the input is not so.
struct CommandRest {
    int32_t end = -1;
    int32_t counted = 0;
};

[[gnu::always_inline]] inline CommandRest findCommandRest(const OutputRun& rc, int32_t from, int32_t counted,
                                                          bool finalUnit) {
    constexpr int32_t kNear = 32;
    CommandRest r;
    if (pushbackRoom(rc) < kLook || rc.state.cancelFlag != 0) return r;
    const int32_t buffered = uncountedRunLength(rc) - from;
    if (buffered <= kLook) return r;
    const int32_t before = firstMatchIn(inputRunStart(rc) + from, std::min(buffered, kNear), 0, kRs);
    if (before >= kNear || buffered - (before + 1) < kLook) return r;
    r.counted = counted + (finalUnit ? before + 1 : 0);
    if (!countsWithoutStep(rc, r.counted + kLook)) return r;
    r.end = from + before;
    return r;
}

// The rest of the command as findCommandRest found it, taken, then the look
// behind it and the line end behind the command line's last byte, which is
// neither a space nor a line end, unless a line break follows.
[[gnu::always_inline]] inline void endLineInPlace(OutputRun& rc, uint8_t* buffer, const CommandRest& r) {
    ConversionState& s = rc.state;
    takeQuietRun(rc, r.end + 1, r.counted);
    buffer[0] = kRs;
    if (lookInPlace(rc)) return;
    uint8_t* const end = currentHalfInPlace(rc).end;
    ++s.lineCount;
    buffer[0] = end[-1];
    *end = s.lineEndByte;
    moveStreamEnd(rc, end + 1);
    noteLineEnd(rc);
    startNextLine(s, false);
    s.nestedBreak = 0;
}

// A command line of one row's bytes, whole, where every step of
// writeRowLine's would take its way without a call: the fresh line in place
// (findFreshLine), the row placed where the stream ends, the rest of the
// command and the look behind it in the read buffer (findCommandRest), and
// the line ended in place. Every test is made before anything changes;
// false, with nothing changed, where any step would go another way.
[[gnu::always_inline]] inline bool rowLineInPlace(OutputRun& rc, uint8_t* buffer, const uint8_t* row, int16_t n,
                                                  bool finalUnit) {
    constexpr int32_t kRowRoom = 16;  // writeReservedRow stores a whole row of 16
    ConversionState& s = rc.state;
    // The input first: most commands whose rest lies further are found out
    // before the look back over the line.
    const CommandRest r = findCommandRest(rc, 0, 0, finalUnit);
    FreshLine f;
    if (r.end < 0 || row[n - 1] == kSpace || row[n - 1] == s.lineEndByte || !findFreshLine(rc, f)) return false;
    // The row's reservation only moves the column on, and the row and the
    // line end behind it fit in front of the half's limit.
    if (f.column > s.rightMargin || f.droppedSpaceBreak || f.limit - f.at <= kRowRoom) return false;

    takeFreshLine(rc, f);
    s.column = static_cast<int16_t>(s.column + n);
    std::memcpy(f.at, row, kRowRoom);
    moveStreamEndBy(rc, n);
    endLineInPlace(rc, buffer, r);
    return true;
}

// The place of a command line of `count` bytes that ends in an asterisk,
// written whole in place: the fresh line taken and the place of the line's
// bytes returned, where every reservation of the line only moves the column
// on (the last, for the closing asterisk, stands at or left of the margin)
// and the line writer's blocks, with a block more for fields copied sixteen
// at a time, fit in front of the half's limit; nullptr, with nothing
// changed, otherwise.
[[gnu::always_inline]] inline uint8_t* takeAsteriskLine(OutputRun& rc, int32_t count) {
    const ConversionState& s = rc.state;
    FreshLine f;
    if (kAsterisk == s.lineEndByte || !findFreshLine(rc, f) || f.droppedSpaceBreak) return nullptr;
    if (f.column + count - 1 > s.rightMargin) return nullptr;
    const int32_t stored = std::max<int32_t>(32, (count + 15) & ~15) + 16;
    if (f.limit - f.at <= stored) return nullptr;
    takeFreshLine(rc, f);
    return f.at;
}

// The closing asterisk of such a line, the column and the stream's end moved
// over its bytes, then the rest of the command and the line end.
[[gnu::always_inline]] inline void closeAsteriskLine(OutputRun& rc, uint8_t* buffer, uint8_t* line, int32_t count,
                                                    const CommandRest& r) {
    ConversionState& s = rc.state;
    line[count - 1] = kAsterisk;
    s.column = static_cast<int16_t>(s.column + count);
    moveStreamEndBy(rc, count);
    endLineInPlace(rc, buffer, r);
}

}  // namespace

bool fieldLineInPlace(OutputRun& rc, uint8_t* buffer, const uint8_t* head) {
    constexpr int32_t kHead = 3;      // the asterisk, the letter and a space
    constexpr int32_t kLongest = 48;  // the fields most lines have
    // The first field and its end in front of the buffer's last byte.
    const int32_t buffered = uncountedRunLength(rc);
    if (buffered <= 0) return false;
    const uint8_t* const field = inputRunStart(rc);
    const int32_t length = fieldEndIn(field, std::min(buffered, kLongest));
    if (length >= std::min(buffered, kLongest)) return false;
    // A field ended by the RS ends the command, its RS counted as the final
    // unit; the rest of a longer one is taken as consumeRestOfCommand takes it.
    const CommandRest r = findCommandRest(rc, field[length] == kRs ? length : length + 1, length, true);
    if (r.end < 0) return false;
    const int32_t count = kHead + length + 1;
    uint8_t* const line = takeAsteriskLine(rc, count);
    if (line == nullptr) return false;
    std::memcpy(line, head, kHead);
    for (int32_t i = 0; i < length; i += 16) std::memcpy(line + kHead + i, field + i, 16);
    closeAsteriskLine(rc, buffer, line, count, r);
    return true;
}

bool printerLineInPlace(OutputRun& rc, uint8_t* buffer) {
    constexpr int32_t kHead = 8;     // *PRINTER
    constexpr int32_t kNear = 64;    // the fields most printer lines have
    constexpr int32_t kFields = 8;
    if (pushbackRoom(rc) < kLook || rc.state.cancelFlag != 0) return false;
    // The fields up to the command's RS, then the five bytes of the look, in
    // front of the buffer's last byte and short of the next progress step,
    // which the counted bytes then never reach.
    const int32_t buffered = uncountedRunLength(rc);
    if (buffered <= kLook) return false;
    const uint8_t* const run = inputRunStart(rc);
    const int32_t near = std::min(buffered - kLook, kNear);
    int32_t starts[kFields];
    int32_t lengths[kFields];
    int32_t fields = 0;
    int32_t at = 0;       // where the next field starts
    int32_t counted = 0;  // the fields' bytes and the US of each empty field
    int32_t written = 0;  // a separator and the bytes of each field
    for (;;) {
        if (at >= near) return false;
        const int32_t length = fieldEndIn(run + at, near - at);
        if (at + length >= near) return false;
        // An empty field ended by the RS ends the line without a separator.
        if (length == 0 && run[at] == kRs) break;
        if (fields == kFields) return false;
        starts[fields] = at;
        lengths[fields] = length;
        ++fields;
        written += 1 + length;
        counted += length == 0 ? 1 : length;
        at += length + 1;
        if (length > 0 && run[at - 1] == kRs) {
            --at;
            break;
        }
    }
    // `at` is the RS.
    if (!countsWithoutStep(rc, at + 1 + kLook)) return false;

    const int32_t count = kHead + written + 1;
    uint8_t* const line = takeAsteriskLine(rc, count);
    if (line == nullptr) return false;
    std::memcpy(line, "*PRINTER", kHead);
    int32_t put = kHead;
    for (int32_t i = 0; i < fields; ++i) {
        line[put++] = i == 0 ? ' ' : ',';
        for (int32_t k = 0; k < lengths[i]; k += 16) std::memcpy(line + put + k, run + starts[i] + k, 16);
        put += lengths[i];
    }
    CommandRest r;
    r.end = at;
    r.counted = counted;
    closeAsteriskLine(rc, buffer, line, count, r);
    return true;
}

int16_t writeRowLine(OutputRun& rc, uint8_t* buffer, const uint8_t* row, int16_t n, bool finalUnit) {
    if (rowLineInPlace(rc, buffer, row, n, finalUnit)) return statusOk;
    startFreshLine(rc);
    writeReservedRow(rc, row, n);
    if (finalUnit) {
        if (consumeRestOfCommand(rc, buffer, true) != 0) return statusReadError;
    } else if (!takeRecordEndInPlace(rc, buffer, false) && readToRecordEndUncounted(rc, buffer) == RecordEnd::failed) {
        // The rest of this command is not counted for progress.
        return statusReadError;
    }
    endCommandLine(rc, buffer);
    return statusOk;
}

int16_t startFreshLine(OutputRun& rc) {
    uint8_t* scratch = rc.breaks.freshLineScratch;
    const HalfInPlace half = currentHalfInPlace(rc);
    if (half.start != nullptr && half.end > half.start && half.end < half.limit && rc.output.byteCount != 0) {
        // The last byte in the current half, short of its limit: taking it
        // back and putting it again leaves all as it was, but for its pair
        // mark, which the put forgets.
        scratch[0] = half.end[-1];
        if (rc.wrap.pairMarks != 0) forgetAttributeByteAt(rc, rc.output.byteCount - 1);
    } else {
        // A look at the last byte: taken back and put again unchanged.
        int16_t b = readBack(rc);
        if (b < 0) return 0;  // an empty stream: nothing stands on a line yet
        scratch[0] = static_cast<uint8_t>(b);
        if (writeRaw(rc, scratch, 1) < 0) return statusWriteError;
    }
    if (scratch[0] == rc.state.lineEndByte) return 0;
    endParagraphLine(rc, scratch);
    return 0;
}

void endCommandLine(OutputRun& rc, uint8_t* buffer) {
    // A line break that follows ends the line itself; ending it here as well
    // would leave an empty line.
    if (!lineBreakFollows(rc)) endParagraphLine(rc, buffer);
}

void writeReservedBytes(OutputRun& rc, const uint8_t* bytes, int16_t n) {
    reserveColumns(rc, n);
    writeText(rc, bytes, n);
}

int16_t writeSpace(OutputRun& rc, uint8_t* buffer, TokenCode) {
    // Unlike a space of the text, this one is written even at the margin.
    reserveSpaceColumn(rc);
    writeText(rc, &kSpace, 1);
    return consumeRestOfCommand(rc, buffer, true);
}

int16_t writePageBreak(OutputRun& rc, uint8_t* buffer, TokenCode) {
    ConversionState& s = rc.state;
    // The rest of this command is not counted for progress.
    if (writeRowLine(rc, buffer, kPageBreakLine, 3, false) != statusOk) return statusReadError;
    s.column = s.leftMargin;
    s.indentColumn = s.leftMargin;
    buffer[0] = kRs;
    return 0;
}

int16_t writeEndMark(OutputRun& rc, uint8_t* buffer, TokenCode) {
    ConversionState& s = rc.state;
    s.endMarkWritten = 1;
    // The last byte is written again in front of the mark; text may follow
    // the mark on the same line, so an attributed pair there keeps its mark.
    uint32_t position = rc.output.byteCount - 1;
    bool paired = rc.output.byteCount > 0 && isAttributeByteAt(rc, position);
    int16_t b = takeBackText(rc);
    if (b < 0) {
        writeText(rc, &kEndOfText, 1);
    } else {
        uint8_t last = static_cast<uint8_t>(b);
        if (last == s.lineEndByte) {
            const uint8_t mark[] = {last, kSpace, kEndOfText};
            writeText(rc, mark, 3);
        } else {
            const uint8_t mark[] = {last, kEndOfText};
            writeText(rc, mark, 2);
            if (paired) markAttributeByteAt(rc, position);
        }
    }
    return consumeRestOfCommand(rc, buffer, true);
}

int16_t breakAfterHyphen(OutputRun& rc, uint8_t* buffer, TokenCode) {
    ConversionState& s = rc.state;
    s.nestedBreak = 1;
    breakLine(rc, buffer, token::indentedLineEnd);
    s.nestedBreak = 0;
    // The indent spaces just written are not counted in the column.
    s.column = s.leftMargin;
    return consumeRestOfCommand(rc, buffer, true);
}

}  // namespace mrxt
