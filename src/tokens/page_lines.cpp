// Page header and footer lines: the text that follows the command is taken
// into the header block, one line at a time, instead of reaching the body.
#include "tokens/page_lines.h"

#include <algorithm>
#include <bit>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "core/progress.h"
#include "core/token_codes.h"
#include "format/header_block.h"
#include "input/fields.h"
#include "input/input_stream.h"
#include "output/output_stream.h"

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

// The stream's readers, out of line: the page text is read in place by few
// and long walks, so a call costs little beside them, and one copy of each
// here leaves the whole-program inliner its room for the loops elsewhere.
inline int32_t runLength(OutputRun& rc) { return countedRunLength(rc); }
[[gnu::noinline]] void takeRun(OutputRun& rc, int32_t n) { takeCountedRun(rc, n); }
[[gnu::noinline]] int16_t readBytes(OutputRun& rc, uint8_t* buffer, int16_t n) { return readInput(rc, buffer, n); }
[[gnu::noinline]] void count(OutputRun& rc, int16_t n) { reportProgress(rc, n); }

// Index of the first `stop` byte in run[0, n), or n. The bytes looked for
// here end short stretches: a plain look beats a library call.
int32_t findByte(const uint8_t* run, int32_t n, uint8_t stop) {
    int32_t i = 0;
    while (i < n && run[i] != stop) ++i;
    return i;
}

// The `stop` byte where it stands in the read buffer, before its last byte:
// taken as a single read takes it, uncounted.
void takeUncounted(OutputRun& rc) { takeUncountedRun(rc, 1); }

// Reads and drops bytes up to and including the next `stop` byte, counting
// each byte before it. Returns the last read's result: negative on a failed
// read, 0 at the end of the input. The bytes that stand in the counted run
// are taken there, the stop byte as the single read would take it.
int16_t readThrough(OutputRun& rc, uint8_t* buffer, uint8_t stop) {
    for (;;) {
        if (const int32_t n = runLength(rc); n > 0) {
            const uint8_t* run = countedRunStart(rc);
            const int32_t before = findByte(run, n, stop);
            if (before == n) {
                buffer[0] = run[n - 1];
                takeRun(rc, n);
                continue;
            }
            if (before > 0) takeRun(rc, before);
            takeUncounted(rc);
            buffer[0] = stop;
            return 1;
        }
        int16_t got = readBytes(rc, buffer, 1);
        if (got <= 0 || buffer[0] == stop) return got;
        count(rc, 1);
    }
}

int16_t dropToCommandEnd(OutputRun& rc, uint8_t* buffer) { return readThrough(rc, buffer, kRs); }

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

// ESC, GS and the token: the start of a command that the collection takes
// in place.
constexpr int32_t kCommandStart = 5;

// A full line drops the text up to the next command; the ESC that starts it
// goes back to be read again. Returns false on a failed read; `ended` tells
// that the input ended instead. An ESC found in the counted run is left
// where it stands: read from there, it is what the push-back would give, and
// counted as that would be counted, when it is read. When the command's GS
// and token stand in the run behind it, they are taken with it as the
// collection in place would take them next, the token left in buffer[0, 3),
// and `command` is set.
bool dropRestOfFullLine(OutputRun& rc, uint8_t* buffer, bool& ended, bool& command) {
    for (;;) {
        if (const int32_t n = runLength(rc); n > 0) {
            const uint8_t* run = countedRunStart(rc);
            const void* esc = std::memchr(run, kEsc, static_cast<size_t>(n));
            if (esc == nullptr) {
                buffer[0] = run[n - 1];
                takeRun(rc, n);
                continue;
            }
            const auto before = static_cast<int32_t>(static_cast<const uint8_t*>(esc) - run);
            if (n - before >= kCommandStart && run[before + 1] == kGs) {
                buffer[0] = run[before + 2];
                buffer[1] = run[before + 3];
                buffer[2] = run[before + 4];
                takeRun(rc, before + kCommandStart);
                command = true;
                return true;
            }
            if (before > 0) takeRun(rc, before);
            buffer[0] = kEsc;
            return true;
        }
        int16_t got = readBytes(rc, buffer, 1);
        if (got < 0) return false;
        if (got == 0) {
            ended = true;
            return true;
        }
        if (buffer[0] == kEsc) {
            ungetInputByte(rc, kEsc);
            return true;
        }
        count(rc, 1);
    }
}

// Copies n < 16 bytes with a few overlapping moves.
void copyShort(uint8_t* to, const uint8_t* from, int32_t n) {
    if (n >= 8) {
        std::memcpy(to, from, 8);
        std::memcpy(to + n - 8, from + n - 8, 8);
    } else if (n >= 4) {
        std::memcpy(to, from, 4);
        std::memcpy(to + n - 4, from + n - 4, 4);
    } else {
        for (int32_t k = 0; k < n; ++k) to[k] = from[k];
    }
}

// Copies the plain text at `from` to `to`, at most `room` bytes, up to the
// first byte that is not plain; returns the count copied. Nothing is read or
// written past `room`.
int32_t copyPlainText(uint8_t* to, const uint8_t* from, int32_t room) {
    int32_t k = 0;
#if defined(__SSE2__)
    // 32 to 127 are the bytes above 31 as signed bytes; '#' is taken out.
    const __m128i below = _mm_set1_epi8(31);
    const __m128i hash = _mm_set1_epi8('#');
    const auto notPlain = [&](__m128i b) {
        const __m128i plain = _mm_andnot_si128(_mm_cmpeq_epi8(b, hash), _mm_cmpgt_epi8(b, below));
        return static_cast<unsigned>(_mm_movemask_epi8(plain)) ^ 0xFFFFu;
    };
    for (; k + 16 <= room; k += 16) {
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + k));
        if (const unsigned stop = notPlain(b); stop != 0) {
            const auto plain = static_cast<int32_t>(std::countr_zero(stop));
            copyShort(to + k, from + k, plain);
            return k + plain;
        }
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to + k), b);
    }
    if (room >= 16 && k < room) {
        // The last block ends at `room`; the bytes before k were plain.
        const int32_t last = room - 16;
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + last));
        const unsigned stop = notPlain(b) >> (k - last);
        const int32_t plain = stop != 0 ? static_cast<int32_t>(std::countr_zero(stop)) : room - k;
        copyShort(to + k, from + k, plain);
        return k + plain;
    }
#endif
    while (k < room && kPlainText.is[from[k]]) {
        to[k] = from[k];
        ++k;
    }
    return k;
}

// What an in-place take of text stopped at.
enum class InPlace : uint8_t {
    nothing,   // nothing more there to take: the single reads go on
    text,      // text, up to a byte that is not text or the run's end
    lineFull,  // text that filled the line
    command,   // text, then a command's ESC, GS and token
};

// The text bytes that stand in the read buffer, stored where they lie until
// the line is full or a byte that is not text (an ESC among them) comes;
// each is counted as the single reads count it. A command that follows,
// its ESC, GS and token in the run, is taken and counted with them, the
// token left in buffer[0, 3) as the reads leave it.
InPlace takeTextInPlace(OutputRun& rc, LineArea& text, uint8_t* buffer) {
    const int32_t n = runLength(rc);
    const uint8_t* run = countedRunStart(rc);
    int32_t i = 0;
    while (i < n && text.n < kLineLimit) {
        // Plain text up to the line's end always fits the area, so it is
        // copied without the area's check.
        static_assert(kLineLimit <= kPageLineArea);
        const int32_t room = std::min<int32_t>(n - i, kLineLimit - text.n);
        const int32_t plain = copyPlainText(text.area + text.n, run + i, room);
        text.n = static_cast<int16_t>(text.n + plain);
        i += plain;
        if (i == n || text.n >= kLineLimit || run[i] != '#') break;
        text.storeOneMark();
        ++i;
    }
    if (text.n >= kLineLimit && i > 0) {
        takeRun(rc, i);
        return InPlace::lineFull;
    }
    // A line that was full already goes on with the command its text was
    // dropped up to.
    if (n - i >= kCommandStart && run[i] == kEsc && run[i + 1] == kGs) {
        buffer[0] = run[i + 2];
        buffer[1] = run[i + 3];
        buffer[2] = run[i + 4];
        takeRun(rc, i + kCommandStart);
        return InPlace::command;
    }
    if (i == 0) return InPlace::nothing;
    takeRun(rc, i);
    return InPlace::text;
}

int32_t collectToken(OutputRun& rc, LineArea& line, uint8_t* lengthByte, uint8_t* buffer, int16_t kind,
                     int16_t lineNumber);

// Handles one command inside the text, after its ESC: a line end, the end of
// the text, a literal, the one-mark, or a command that is dropped. Returns 0
// to go on collecting, the token code that finishes the line, or 2 / 5.
int32_t collectCommand(OutputRun& rc, LineArea& line, uint8_t* lengthByte, uint8_t* buffer, int16_t kind,
                       int16_t lineNumber) {
    int16_t got = readBytes(rc, buffer, 1);
    if (got < 0) return statusReadError;
    count(rc, 1);
    if (got == 0 || buffer[0] != kGs) return statusBadInput;
    got = readBytes(rc, buffer, 3);
    if (got < 0) return statusReadError;
    if (got < 3) return statusBadInput;  // the input ends inside the token
    count(rc, 3);
    return collectToken(rc, line, lengthByte, buffer, kind, lineNumber);
}

// The command after its token, which stands in buffer[0, 3).
int32_t collectToken(OutputRun& rc, LineArea& line, uint8_t* lengthByte, uint8_t* buffer, int16_t kind,
                     int16_t lineNumber) {
    int16_t got = 0;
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
            got = readBytes(rc, buffer, 1);  // the command's RS
            if (got < 0) return statusReadError;
            if (got > 0) count(rc, 1);
            return lineComplete ? token::paragraphEnd : kGoOn;
        }
        case kTextEndCode:
            return kTextEndCode;  // its RS is left to the handler
        case kLiteralCode:
            got = readBytes(rc, buffer, 1);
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
    return dropToCommandEnd(rc, buffer) < 0 ? statusReadError : kGoOn;
}

// Skips one field of the command up to its US; an RS here counts as text.
int16_t skipField(OutputRun& rc, uint8_t* buffer) { return readThrough(rc, buffer, kUs); }

// Reads a field up to its US as a decimal number; a field longer than the
// buffer is read and counted to its end but kept only as far as it fits.
// The field's bytes are copied from the read buffer while they stand in the
// counted run; its US is not stored.
int16_t readNumberField(OutputRun& rc, uint8_t* buffer, int16_t& number) {
    int16_t stored = 0;
    int16_t got = 0;
    for (;;) {
        if (const int32_t n = runLength(rc); n > 0) {
            const uint8_t* run = countedRunStart(rc);
            const int32_t before = findByte(run, n, kUs);
            const int32_t kept = std::min<int32_t>(before, kWorkBufferSize - 1 - stored);
            std::memcpy(buffer + stored, run, static_cast<size_t>(kept));
            stored = static_cast<int16_t>(stored + kept);
            if (before == n) {
                takeRun(rc, n);
                continue;
            }
            if (before > 0) takeRun(rc, before);
            takeUncounted(rc);
            got = 1;
            break;
        }
        uint8_t byte = 0;
        got = readBytes(rc, &byte, 1);
        if (got <= 0 || byte == kUs) break;
        count(rc, 1);
        if (stored < kWorkBufferSize - 1) buffer[stored++] = byte;
    }
    buffer[stored] = 0;
    parseNumberText(reinterpret_cast<const char*>(buffer), &number);
    return got;
}

// A walk along the counted run: the bytes walked, and how many of them are
// counted; nothing is taken until the walk is committed.
struct RunWalk {
    const uint8_t* run;
    int32_t length;  // of the run
    int32_t at = 0;
    int32_t counted = 0;
};

RunWalk startWalk(OutputRun& rc) { return RunWalk{countedRunStart(rc), runLength(rc)}; }

// Takes the bytes walked: the counted ones counted as one run (they lie
// within it, so a step falls where the single reads would take it), the
// others as the single reads take them, uncounted.
void commitWalk(OutputRun& rc, const RunWalk& walk) {
    if (walk.counted > 0) takeRun(rc, walk.counted);
    if (walk.at > walk.counted) takeUncountedRun(rc, walk.at - walk.counted);
}

// The command's own fields, when they and its RS stand in the run: four
// skipped, the number, and the rest up to the RS, walked with every byte
// counted but the five US bytes and the RS, and the buffer left as the
// single reads leave it. False, with nothing walked, when they do not.
bool walkPageFields(RunWalk& walk, uint8_t* buffer, int16_t& number) {
    const uint8_t* run = walk.run;
    const int32_t n = walk.length;
    int32_t at = 0;
    int32_t numberStart = 0;
    int32_t numberLength = 0;
    bool found = false;
#if defined(__SSE2__)
    if (n >= 16) {
        // The fields are short, as a rule: their five US bytes, and often the
        // RS after them, lie in the first 16 bytes.
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(run));
        unsigned separators = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(b, _mm_set1_epi8(kUs))));
        for (int field = 0; field < 3; ++field) separators &= separators - 1;
        if (separators != 0) {
            numberStart = std::countr_zero(separators) + 1;
            separators &= separators - 1;
            if (separators != 0) {
                const int32_t last = std::countr_zero(separators);
                numberLength = last - numberStart;
                const auto ends = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(b, _mm_set1_epi8(kRs)))) >>
                                  (last + 1);
                at = ends != 0 ? last + 1 + std::countr_zero(ends) : last + 1 + findByte(run + last + 1, n - last - 1, kRs);
                if (at == n) return false;
                ++at;
                found = true;
            }
        }
    }
#endif
    if (!found) {
        at = 0;
        for (int field = 0; field < 4; ++field) {
            at += findByte(run + at, n - at, kUs);
            if (at == n) return false;
            ++at;
        }
        numberStart = at;
        at += findByte(run + at, n - at, kUs);
        if (at == n) return false;
        numberLength = at - numberStart;
        ++at;
        at += findByte(run + at, n - at, kRs);
        if (at == n) return false;
        ++at;
    }
    constexpr int32_t kUncounted = 6;  // the US bytes and the RS
    walk.at = at;
    walk.counted = at - kUncounted;

    const int32_t kept = std::min<int32_t>(numberLength, kWorkBufferSize - 1);
    if (kept < 16) {
        copyShort(buffer, run + numberStart, kept);
    } else {
        std::memcpy(buffer, run + numberStart, static_cast<size_t>(kept));
    }
    buffer[kept] = 0;
    parseNumberText(reinterpret_cast<const char*>(buffer), &number);
    buffer[0] = kRs;
    return true;
}

// Where the lines' collection in place stopped.
struct LinesTaken {
    bool finished;  // the text and its closing command taken through its RS
    int16_t line;   // else the line it goes on with, 1 or 2
    int16_t stored; // and the bytes of that line stored so far
};

// The common lines collected where they stand in the run: plain text and
// page number marks that leave the line short of full, and the line ends,
// up to the command that ends the text and its RS. Every byte is counted but
// that RS. Areas, length bytes and the work buffer are left exactly as the
// collection by collectPageLine and the handler's closing read would leave
// them; anything else (a full line, another command, a byte that is not
// text, the run's end) is left to them, from the line and the count reached.
LinesTaken walkLines(RunWalk& walk, uint8_t* block, const PageLineFields& fields, uint8_t* buffer) {
    LinesTaken taken{false, 1, 0};
    const uint8_t* run = walk.run;
    const int32_t n = walk.length;
    const int32_t start = walk.at;
    uint8_t* area = block + fields.line1Text;
    uint8_t* length = block + fields.line1Length;
    int16_t stored = 0;
    int32_t at = start;
    for (;;) {
        // Text that leaves the line short of full; what would fill it is left.
        const int32_t room = std::min<int32_t>(n - at, kLineLimit - 1 - stored);
        if (room > 0) {
            const int32_t plain = copyPlainText(area + stored, run + at, room);
            stored = static_cast<int16_t>(stored + plain);
            at += plain;
        }
        if (at == n) break;
        const uint8_t b = run[at];
        if (b == '#') {
            if (stored + 3 >= kLineLimit) break;
            area[stored] = '*';
            area[stored + 1] = '1';
            area[stored + 2] = '*';
            stored = static_cast<int16_t>(stored + 3);
            ++at;
            continue;
        }
        // ESC, GS, the token and the byte after it.
        if (b != kEsc || n - at < 6 || run[at + 1] != kGs) break;
        const TokenCode code = packTokenCode(run + at + 2);
        if (code == token::paragraphEnd || code == token::indentedLineEnd) {
            buffer[0] = run[at + 5];  // the command's RS, read over the token
            buffer[1] = run[at + 3];
            buffer[2] = run[at + 4];
            at += 6;
            *length = static_cast<uint8_t>(stored);
            if (taken.line == 1 && stored > 0) {
                // Line 1 is complete: line 2 starts empty.
                taken.line = 2;
                area = block + fields.line2Text;
                length = block + fields.line2Length;
                *length = 0;
            }
            stored = 0;
            continue;
        }
        if (code != kTextEndCode) break;
        // The rest of the closing command, counted, and its RS, not counted.
        const int32_t rs = at + 5 + findByte(run + at + 5, n - at - 5, kRs);
        if (rs == n) break;
        if (stored > 0) *length = static_cast<uint8_t>(stored);
        buffer[0] = kRs;
        buffer[1] = run[at + 3];
        buffer[2] = run[at + 4];
        walk.counted += rs - start;
        walk.at = rs + 1;
        taken.finished = true;
        return taken;
    }
    walk.counted += at - start;
    walk.at = at;
    taken.stored = stored;
    return taken;
}

int16_t setPageText(OutputRun& rc, uint8_t* buffer, int16_t kind, const PageLineFields& fields) {
    uint8_t* block = rc.state.headerBlock;
    int16_t number = 0;
    // The command and its text are walked in place as far as they go and
    // taken at once; the single reads go on from there.
    RunWalk walk = startWalk(rc);
    if (walkPageFields(walk, buffer, number)) {
        putHeaderWord(block, fields.number, static_cast<uint16_t>(number));
    } else {
        for (int field = 0; field < 4; ++field) {
            if (skipField(rc, buffer) < 0) return statusReadError;
        }
        if (readNumberField(rc, buffer, number) < 0) return statusReadError;
        putHeaderWord(block, fields.number, static_cast<uint16_t>(number));
        if (dropToCommandEnd(rc, buffer) < 0) return statusReadError;
        walk = startWalk(rc);
    }

    block[fields.line1Length] = 0;
    const LinesTaken taken = walkLines(walk, block, fields, buffer);
    commitWalk(rc, walk);
    if (taken.finished) return statusOk;
    int32_t result = 0;
    if (taken.line == 1) {
        result =
            collectPageLine(rc, block + fields.line1Text, block + fields.line1Length, buffer, kind, 1, taken.stored);
    } else {
        // Line 2 was started in place, its length byte set to 0 already.
        result =
            collectPageLine(rc, block + fields.line2Text, block + fields.line2Length, buffer, kind, 2, taken.stored);
    }
    while (result == token::paragraphEnd) {
        block[fields.line2Length] = 0;
        result = collectPageLine(rc, block + fields.line2Text, block + fields.line2Length, buffer, kind, 2);
    }
    // The text did not end properly; a status from the collection is not
    // handed on, and the run ends with warnings.
    if (result != kTextEndCode) rc.state.warningFlag = 1;

    // The rest of the closing command, or of whatever stopped the collection.
    // When the input has ended, no RS reaches the buffer and the command
    // counts as malformed.
    if (dropToCommandEnd(rc, buffer) < 0) return statusReadError;
    return statusOk;
}

}  // namespace

int16_t setPageHeader(OutputRun& rc, uint8_t* buffer, TokenCode) {
    return setPageText(rc, buffer, 1, kPageHeaderFields);
}

int16_t setPageFooter(OutputRun& rc, uint8_t* buffer, TokenCode) {
    return setPageText(rc, buffer, 2, kPageFooterFields);
}

int32_t collectPageLine(OutputRun& rc, uint8_t* area, uint8_t* lengthByte, uint8_t* buffer, int16_t kind, int16_t line,
                        int16_t stored) {
    LineArea text{area, stored};
    int32_t result = kPageTextInputEnded;
    bool command = false;  // a command's start taken in place, its token in the buffer
    for (;;) {
        const InPlace taken = command ? InPlace::command : takeTextInPlace(rc, text, buffer);
        command = false;
        if (taken == InPlace::lineFull) {
            bool ended = false;
            if (!dropRestOfFullLine(rc, buffer, ended, command)) return statusReadError;
            if (ended) break;
            continue;
        }
        if (taken == InPlace::command) {
            int32_t step = collectToken(rc, text, lengthByte, buffer, kind, line);
            if (step == token::paragraphEnd || step == kTextEndCode) {
                result = step;
                break;
            }
            if (step != kGoOn) return step;
            continue;
        }
        int16_t got = readBytes(rc, buffer, 1);
        if (got < 0) return statusReadError;
        if (got == 0) break;  // the input ends inside the text
        count(rc, 1);
        uint8_t byte = buffer[0];
        if (byte == kEsc) {
            int32_t step = collectCommand(rc, text, lengthByte, buffer, kind, line);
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
        if (!dropRestOfFullLine(rc, buffer, ended, command)) return statusReadError;
        if (ended) break;
    }
    if (text.n > 0) *lengthByte = static_cast<uint8_t>(text.n);
    return result;
}

}  // namespace mrxt
