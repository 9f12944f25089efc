// Reading a document file: the named fields of the 1024-byte header block,
// the layout checks (body length, end-of-text byte, padding, block size,
// numbers of the header that make no sense) and the body split into lines
// with attributed characters decoded. The file is read through a window of
// fixed size, so nothing grows with the file but the number of lines read.
#include <algorithm>
#include <cstdio>

#include "mrxt/reader.h"

namespace mrxt::reader {

namespace {

constexpr uint64_t kHeaderSize = 1024;
constexpr uint64_t kBlock = 512;
// Codes and columns are two tables of 78 two-byte entries, one behind the other: 0x010 + 156 =
// 0x0AC and 0x0AC + 156 = 0x148, where the first page header line begins. A change of this number
// has to keep those offsets in step.
constexpr size_t kTabEntries = 78;
constexpr size_t kLineArea = 71;
constexpr uint64_t kMarkSize = 6;            // "<", three token characters, ">", space
constexpr uint64_t kWrap = 65536;            // the body length field keeps 16 bits
constexpr unsigned kLargestSmallBody = 32768;  // longer bodies carry the type mark "TYPE 2"
constexpr size_t kWindow = 64 * 1024;

// Offsets of the header block.
constexpr size_t kPageLength = 0x000;
constexpr size_t kPageSetting2 = 0x002;
constexpr size_t kPageSetting4 = 0x004;
constexpr size_t kLineCount = 0x006;
constexpr size_t kBodyLength = 0x008;
constexpr size_t kLeftMargin = 0x00A;
constexpr size_t kRightMargin = 0x00C;
constexpr size_t kTabCount = 0x00E;
constexpr size_t kTabCodes = 0x010;
constexpr size_t kTabColumns = 0x0AC;
constexpr size_t kHeaderLine1 = 0x148;
constexpr size_t kHeaderLine2 = 0x192;
constexpr size_t kFooterLine1 = 0x1E4;
constexpr size_t kFooterLine2 = 0x22E;
constexpr size_t kTypeMark = 0x280;
constexpr size_t kVersion = 0x288;
constexpr size_t kDeviceName = 0x2E4;
constexpr size_t kHeaderNumber = 0x336;
constexpr size_t kFooterNumber = 0x338;

constexpr uint8_t kFirstBodyByte = 12;
constexpr uint8_t kLineEnd = 13;
constexpr uint8_t kEndOfText = 14;

std::string hexByte(uint8_t v) {
    char s[8];
    std::snprintf(s, sizeof s, "0x%02X", v);
    return s;
}

// True for 0xC1 to 0xCF and 0xD1 to 0xDF. The low four bits are the flags, so 0xC0 and 0xD0, which
// would set none, do not count.
bool isAttributeByte(uint8_t v) { return (v & 0xE0) == 0xC0 && (v & 0x0F) != 0; }

// Whether the bytes v, a form an attributed character. An attribute byte with
// bit 0x10 clear follows a character 33 to 63, which is written with 0xC0
// added (0xE1 to 0xFF); with the bit set, the character had 0x80 added. So
// box-drawing bytes such as 0xC4 0xC4, characters of the code page written
// plain, are not taken for a pair.
bool isPair(uint8_t v, uint8_t a) {
    if (v < 0x80 || !isAttributeByte(a)) return false;
    return (a & 0x10) != 0 || v >= 0xE1;
}

}  // namespace

bool Layout::wellFormed() const { return firstError() == nullptr; }

// Warnings are passed over. The pointer refers into `problems`, so it holds no longer than that
// vector stays unchanged.
const Problem* Layout::firstError() const {
    for (const Problem& p : problems) {
        if (p.error) return &p;
    }
    return nullptr;
}

std::string Line::bytes() const {
    std::string out;
    out.reserve(chars.size());
    for (const Char& c : chars) out.push_back(static_cast<char>(c.byte));
    return out;
}

// Neighbouring characters with equal flags share a run: "ab" plain, "c" bold and "d" plain give
// three runs, since the second plain stretch is not joined to the first.
std::vector<Run> Line::runs() const {
    std::vector<Run> out;
    for (const Char& c : chars) {
        if (out.empty() || out.back().flags != c.flags) out.push_back({c.flags, {}});
        out.back().bytes.push_back(static_cast<char>(c.byte));
    }
    return out;
}

// `ended` is false also for a line cut at the length limit, and the last piece of a cut line may
// hold one space too. Both are ruled out here, or a real space of a long line would be dropped by
// the Pager.
bool Line::closingSpace() const {
    return !ended && !cut && !continued && chars.size() == 1 && chars[0].byte == ' ' && chars[0].flags == 0 &&
           !chars[0].stray;
}

// Spells the four low flag bits as a sum, lowest first: 12 gives "4+8", 0 gives an empty string.
std::string flagList(uint8_t flags) {
    std::string list;
    for (unsigned bit = 1; bit <= 8; bit <<= 1) {
        if ((flags & bit) == 0) continue;
        if (!list.empty()) list += "+";
        list += std::to_string(bit);
    }
    return list;
}

// Everything a Reader knows, shared by the checks in the constructor and the later reading of
// lines. The source is held by reference, so it must outlive the Reader.
struct Reader::State {
    Source& source;
    Layout layout;
    // Never reset: after a failed read the Reader hands out no more lines, not even after a
    // rewind.
    bool failed = false;
    std::string failure;

    // The window of the file held in memory.
    std::vector<uint8_t> window = std::vector<uint8_t>(kWindow);
    uint64_t windowStart = 0;
    size_t windowLength = 0;

    // The walk through the body.
    uint64_t pos = 0;   // the next body byte to read
    uint64_t stop = 0;  // just past the body
    // Set once the walk has passed layout.endMark; finish() copies it into each line.
    bool afterEnd = false;
    bool midLine = false;           // the last Line was cut
    bool lastWasPair = false;       // the last character read was an attributed pair
    bool lastLineEndedHigh = false; // the last line ended with a plain byte above 127
    size_t strays = 0;              // stray attribute bytes met (while checking)
    uint64_t firstStray = 0;
    // On during the constructor's walk alone, so that a caller who reads or rewinds adds no
    // problem a second time.
    bool checking = false;

    explicit State(Source& s) : source(s) {}

    // The byte at `offset` (inside the file); false after a failed read.
    bool byteAt(uint64_t offset, uint8_t& v) {
        // On a miss the window is filled from the wanted offset onward, so a forward walk costs
        // one read per window, while a step back behind its start loads it anew. A short read is
        // accepted; the next miss goes on from there.
        if (offset < windowStart || offset >= windowStart + windowLength) {
            if (failed) return false;
            long long got = source.read(offset, window.data(), window.size(), failure);
            if (got <= 0) {
                // A result of 0 means that the file ends before the size taken at the start; a
                // negative one keeps the text that read() left in `failure`.
                if (got == 0) failure = "reading the document failed: the file is shorter than it was";
                failed = true;
                // The failed read may have changed the buffer, so the window is emptied rather
                // than left to serve bytes under its old offset.
                windowLength = 0;
                return false;
            }
            windowStart = offset;
            windowLength = static_cast<size_t>(got);
        }
        v = window[offset - windowStart];
        return true;
    }

    void addProblem(bool error, uint64_t offset, std::string reason) {
        // Further problems are dropped once the list is full, so a badly damaged file cannot make
        // it grow without bound.
        if (layout.problems.size() < kListedProblems) layout.problems.push_back({error, offset, std::move(reason)});
    }

    void readHeader(const std::string& b);
    void findBodyExtent();
    void checkPadding();
    void checkEnds();
    void checkTypeMark();
    void checkNumbers();
    void startBody();
    bool next(Line& line);
};

namespace {

uint8_t byteOf(const std::string& b, size_t at) { return static_cast<uint8_t>(b[at]); }

// Low byte first, with sign: 0xFF 0xFF is -1. Fields that count upward, such as the body length,
// are cast back to unsigned by the caller, so 0x00 0x80 there means 32768 and not -32768.
int16_t wordOf(const std::string& b, size_t at) {
    return static_cast<int16_t>(byteOf(b, at) | (byteOf(b, at + 1) << 8));
}

}  // namespace

// Indexes `b` without a check of its size; the constructor calls it after a full 1024 bytes have
// been read.
void Reader::State::readHeader(const std::string& b) {
    Header& h = layout.header;
    // A text field is a length byte followed by a fixed area. `length` keeps the number as stored
    // while `text` stops at the area: a stored 90 in a 71-byte line gives a warning, length 90 and
    // 71 bytes of text, so nothing of the next field leaks in.
    auto field = [&](size_t at, size_t area, const char* what) {
        TextField f;
        f.length = byteOf(b, at);
        size_t shown = std::min<size_t>(static_cast<size_t>(f.length), area);
        if (static_cast<size_t>(f.length) > area) {
            addProblem(false, at,
                       std::string(what) + ": length " + std::to_string(f.length) + " exceeds its " +
                           std::to_string(area) + "-byte area");
        }
        f.text = b.substr(at + 1, shown);
        return f;
    };
    h.pageLength = wordOf(b, kPageLength);
    h.pageSetting2 = wordOf(b, kPageSetting2);
    h.pageSetting4 = wordOf(b, kPageSetting4);
    h.lineCount = static_cast<uint16_t>(wordOf(b, kLineCount));
    h.bodyLength = static_cast<uint16_t>(wordOf(b, kBodyLength));
    h.leftMargin = wordOf(b, kLeftMargin);
    h.rightMargin = wordOf(b, kRightMargin);
    h.tabCount = wordOf(b, kTabCount);
    if (h.tabCount < 0 || static_cast<size_t>(h.tabCount) > kTabEntries) {
        addProblem(false, kTabCount,
                   "tab count " + std::to_string(h.tabCount) + " lies outside the table of 78 stops");
    }
    // A count out of range is a warning, so reading goes on with what the table can hold: -1 gives
    // no stops, 200 gives 78.
    size_t stops = static_cast<size_t>(std::clamp<int>(h.tabCount, 0, static_cast<int>(kTabEntries)));
    for (size_t i = 0; i < stops; ++i) {
        // The column is a whole word, of the code just the first byte of its two-byte entry is
        // taken. Stop 3, counted from 0, has its column at 0x0B2 and its code at 0x016.
        h.tabs.push_back({wordOf(b, kTabColumns + 2 * i), byteOf(b, kTabCodes + 2 * i)});
    }
    h.headerLines[0] = field(kHeaderLine1, kLineArea, "page header line 1");
    h.headerLines[1] = field(kHeaderLine2, kLineArea, "page header line 2");
    h.footerLines[0] = field(kFooterLine1, kLineArea, "page footer line 1");
    h.footerLines[1] = field(kFooterLine2, kLineArea, "page footer line 2");
    h.headerNumber = wordOf(b, kHeaderNumber);
    h.footerNumber = wordOf(b, kFooterNumber);
    h.typeMark = field(kTypeMark, 6, "type mark");
    h.version = field(kVersion, 4, "version");
    h.deviceName = field(kDeviceName, 80, "device name");
}

// Finds where the body ends: the length field, plus the uncounted bytes that
// marks of unknown commands add (6 each), or whole 64 KiB wraps of the field.
void Reader::State::findBodyExtent() {
    const uint64_t size = layout.size;
    // Cannot wrap below zero, because the constructor returns early for a file shorter than the
    // header block.
    uint64_t available = size - kHeaderSize;
    uint64_t length = layout.header.bodyLength;
    if (length > available) {
        addProblem(true, kBodyLength,
                   "the body length " + std::to_string(length) + " reaches beyond the end of the file (the body " +
                       "would end at offset " + std::to_string(kHeaderSize + length) + ")");
        // Cut to what the file holds, so that the later checks and the walk stay inside it.
        layout.bodyBytes = available;
        return;
    }
    // From 1 to 512, never 0: a body of 1000 bytes needs 24, one of 1024 needs a whole block of
    // 512.
    uint64_t padding = kBlock - length % kBlock;
    layout.bodyBytes = length;
    if (length + padding > available) {
        addProblem(true, size,
                   "the file ends inside the padding: a body of " + std::to_string(length) + " bytes needs " +
                       std::to_string(padding) + " bytes of padding, " + std::to_string(available - length) +
                       " follow it");
        return;
    }
    uint64_t extra = available - length - padding;
    bool typeTwo = layout.header.typeMark.text == "TYPE 2";
    if (extra == 0) return;
    // Tested before the marks, because some wraps are divisible by 6 as well (3 * 65536 = 196608).
    // A field of 1000 with 65536 bytes over gives a body of 66536. The padding worked out above
    // still fits, since 65536 is a multiple of 512.
    if (extra % kWrap == 0 && typeTwo) {
        layout.bodyBytes = length + extra;
        addProblem(false, kBodyLength,
                   "the body length field holds the low 16 bits of the body's " + std::to_string(length + extra) +
                       " bytes");
    } else if (extra % kMarkSize == 0) {
        // With a field of 1000 and 1036 bytes behind the header, 12 are left after the 24 of
        // padding: two marks, a body of 1012. The padding is still reckoned from the 1000 of the
        // field.
        layout.bodyBytes = length + extra;
        layout.markBytes = extra;
        addProblem(false, size,
                   "the file is " + std::to_string(extra) + " bytes longer than its body length says: " +
                       std::to_string(extra / kMarkSize) +
                       " marks of unknown commands (6 bytes each, not counted in the length) stand in the body");
    } else if (available % kBlock != 0) {
        addProblem(true, size,
                   "the file size " + std::to_string(size) + " is not 1024 plus a whole number of 512-byte blocks");
    } else {
        // Whole blocks, but too many: a field of 1000 with 1536 bytes available leaves 512 over,
        // neither a wrap nor a multiple of 6. The body keeps the length of the field, and
        // checkPadding takes all the rest as padding.
        addProblem(true, kBodyLength,
                   "the body length " + std::to_string(length) + " and its " + std::to_string(padding) +
                       " bytes of padding do not fill the " + std::to_string(available) +
                       " bytes after the header block");
    }
}

void Reader::State::checkPadding() {
    layout.paddingOffset = kHeaderSize + layout.bodyBytes;
    // findBodyExtent leaves bodyBytes no larger than the bytes behind the header on each of its
    // paths, so this difference cannot wrap.
    layout.paddingLength = layout.size - layout.paddingOffset;
    for (uint64_t at = layout.paddingOffset; at < layout.size; ++at) {
        uint8_t v = 0;
        if (!byteAt(at, v)) return;
        if (v != ' ') {
            addProblem(true, at,
                       "padding byte " + hexByte(v) + " is not a space (the body ends at offset " +
                           std::to_string(layout.paddingOffset) + ")");
            // The first wrong byte is enough; otherwise text standing in the padding would fill
            // the problem list.
            return;
        }
    }
}

void Reader::State::checkEnds() {
    uint64_t begin = kHeaderSize, bodyEnd = kHeaderSize + layout.bodyBytes;
    // A body of fewer than two bytes gives a shorter `opening`, which then fails the test below.
    for (uint64_t at = begin; at < std::min(bodyEnd, begin + 2); ++at) {
        uint8_t v = 0;
        if (!byteAt(at, v)) return;
        layout.opening.push_back(v);
    }
    layout.openingOk = layout.opening.size() == 2 && layout.opening[0] == kFirstBodyByte &&
                       layout.opening[1] == kLineEnd;
    if (!layout.openingOk) addProblem(true, begin, "the body does not begin with the bytes 12 and 13");
    if (bodyEnd == begin) {
        addProblem(true, begin, "the body is empty: it has no end-of-text byte (14)");
        return;
    }
    uint8_t last = 0;
    if (!byteAt(bodyEnd - 1, last)) return;
    // The usual case, which saves a search of the whole body. An earlier byte 14 is then not
    // looked for and is read as an ordinary character.
    if (last == kEndOfText) {
        layout.endMark = static_cast<int64_t>(bodyEnd - 1);
        return;
    }
    // Finds the first byte 14 behind the opening pair. What follows it still belongs to the body
    // and is read as lines marked afterEndMark.
    for (uint64_t at = begin + 2; at < bodyEnd; ++at) {
        uint8_t v = 0;
        if (!byteAt(at, v)) return;
        if (v == kEndOfText) {
            layout.endMark = static_cast<int64_t>(at);
            addProblem(false, at,
                       "the end-of-text byte stands before the end of the body: " + std::to_string(bodyEnd - at - 1) +
                           " bytes of text follow it");
            return;
        }
    }
    addProblem(true, bodyEnd - 1,
               "no end-of-text byte (14) where the body length says: offset " + std::to_string(bodyEnd - 1) +
                   " holds " + hexByte(last));
}

void Reader::State::checkTypeMark() {
    const char* expected = layout.header.bodyLength <= kLargestSmallBody ? "IBM   " : "TYPE 2";
    if (layout.header.typeMark.text != expected) {
        // A warning, so the document stays well formed. The offset is that of the first character,
        // one past the length byte.
        addProblem(false, kTypeMark + 1,
                   "the type mark \"" + layout.header.typeMark.text + "\" does not match the body length " +
                       std::to_string(layout.header.bodyLength) + " (expected \"" + expected + "\")");
    }
}

// Numbers of the header that no page can be drawn from.
void Reader::State::checkNumbers() {
    const Header& h = layout.header;
    if (h.pageLength < 1) {
        addProblem(true, kPageLength, "the page length " + std::to_string(h.pageLength) + " gives a page no lines");
    } else {
        // Worked out only for a positive length, so one bad number is not reported twice. A length
        // of 12 with 6 lines above and 6 below leaves 0 text lines and is an error.
        PageGeometry g = pageGeometry(h);
        if (g.textLines < 1) {
            addProblem(true, kPageLength,
                       "the page length " + std::to_string(h.pageLength) + " leaves no line for the text (" +
                           std::to_string(g.top) + " above it, " + std::to_string(g.bottom) + " below it)");
        }
    }
    if (h.leftMargin < 0) {
        addProblem(true, kLeftMargin, "the left margin " + std::to_string(h.leftMargin) + " lies left of the page");
    } else if (h.leftMargin > h.rightMargin) {
        // Equal margins pass, as they still leave one column.
        addProblem(true, kLeftMargin,
                   "the margins cross: the left margin " + std::to_string(h.leftMargin) +
                       " lies right of the right margin " + std::to_string(h.rightMargin));
    }
}

// Puts the walk back to the first line, for the constructor's check, for the caller's first read
// and for rewind(). Each flag carried from line to line has to be reset here, or the first line
// would be judged by the last one of the walk before.
void Reader::State::startBody() {
    // The opening pair is skipped only if it was found; otherwise these bytes are read as text, so
    // that none is lost.
    pos = kHeaderSize + (layout.openingOk ? 2 : 0);
    stop = kHeaderSize + layout.bodyBytes;
    afterEnd = false;
    midLine = false;
    lastWasPair = false;
    lastLineEndedHigh = false;
}

// Reads one line, or one piece of a line longer than kLongestLine. False means the end of the body
// or a failed read, which `failed` tells apart; a line half read at a failure is not handed out.
bool Reader::State::next(Line& line) {
    line.chars.clear();
    line.offset = pos;
    line.command = Command::none;
    line.ended = false;
    line.cut = false;
    line.continued = midLine;
    midLine = false;
    // Counts bytes of the file, not characters: an attributed character uses two, and a pair begun
    // on the last byte may go one past the limit.
    const uint64_t limit = pos + kLongestLine;
    bool atLineStart = !line.continued;
    bool plainHighAtEnd = false;
    // Closes the line at the present `pos`, so the caller must first step over a line end or end
    // mark. It returns true so that next() can return its result directly.
    auto finish = [&](bool ended) {
        line.ended = ended;
        line.afterEndMark = afterEnd;
        line.end = pos;
        lastLineEndedHigh = plainHighAtEnd;
        // A piece of a cut line is never a command, even if that piece happens to begin and end
        // with an asterisk.
        if (!line.cut && !line.continued && !line.chars.empty()) {
            bool plain = std::all_of(line.chars.begin(), line.chars.end(),
                                     [](const Char& c) { return c.flags == 0 && !c.stray; });
            const Char& first = line.chars.front();
            const Char& last = line.chars.back();
            // An asterisk with attributes is text, so a bold *N* breaks no page. The size test
            // keeps a lone "*", which is its own first and last character, from counting as a
            // command.
            if (plain && line.chars.size() >= 2 && first.byte == '*' && last.byte == '*') {
                std::string t = line.bytes();
                if (t == "*N*") line.command = Command::pageBreak;
                else if (t == "*JY YES*" || t == "*JY NO*") line.command = Command::yesNo;
                else if (t.rfind("*J ", 0) == 0 || t.rfind("*G ", 0) == 0) line.command = Command::field;
                else if (t.rfind("*PRINTER", 0) == 0) line.command = Command::printer;
                else line.command = Command::other;
            }
        }
        return true;
    };
    while (pos < stop) {
        uint8_t v = 0;
        if (!byteAt(pos, v)) return false;
        if (v == kLineEnd) {
            ++pos;
            lastWasPair = false;
            return finish(true);
        }
        // Compared by offset, not by value, so another byte 14 in the body is read as a character.
        if (static_cast<int64_t>(pos) == layout.endMark) {
            ++pos;
            lastWasPair = false;
            if (!line.chars.empty() || line.continued) {
                // finish() must run before afterEnd is set: the text in front of the mark still
                // belongs to the document.
                finish(false);
                afterEnd = true;
                return true;
            }
            afterEnd = true;
            // Nothing stood before the mark, so no empty line is handed out; the same call goes
            // on, and the line begins behind the mark.
            line.offset = pos;
            atLineStart = true;
            continue;
        }
        // Stands after the tests for a line end and the end mark, so a line of exactly
        // kLongestLine bytes still ends normally instead of leaving an empty piece behind it.
        if (pos >= limit) {
            line.cut = true;
            midLine = true;
            return finish(false);
        }
        Char c;
        c.offset = pos;
        uint8_t following = 0;
        // Looks one byte ahead, but not beyond the body, where padding would be taken for part of
        // a pair. This may move the window past `pos`; `v` is already copied, so that does no
        // harm.
        if (v >= 0x80 && pos + 1 < stop) {
            if (!byteAt(pos + 1, following)) return false;
        }
        // 0xC1 0xD2 has bit 0x10 set and gives 0xC1 & 0x7F = 0x41, "A", with flag 2. 0xE1 0xC2 has
        // it clear and gives 0xE1 & 0x3F = 0x21, "!", with flag 2. The pair is tried before the
        // stray test, since 0xC1 alone looks like an attribute byte.
        if (pos + 1 < stop && isPair(v, following)) {
            // bit 0x10 of the attribute byte tells how the character was encoded
            c.byte = (following & 0x10) != 0 ? (v & 0x7F) : (v & 0x3F);
            c.flags = following & 0x0F;
            pos += 2;
            lastWasPair = true;
            plainHighAtEnd = false;
        } else {
            c.byte = v;
            // Such a byte can also be a plain character of the code page, so it counts as stray in
            // two places only: right behind a pair, or at the start of a line when the line before
            // ended in a high byte, as if the line end had split a pair.
            if (isAttributeByte(v) && (lastWasPair || (atLineStart && lastLineEndedHigh))) {
                c.stray = true;
                if (checking) {
                    // The first stray is listed with its place and the others are merely counted;
                    // the constructor adds one line for them.
                    if (strays == 0) {
                        firstStray = pos;
                        addProblem(true, pos,
                                   "attribute byte " + hexByte(v) + " stands without its character (" +
                                       (lastWasPair ? "behind an attributed character"
                                                    : "at the start of a line whose last byte is a character above 127") +
                                       ")");
                    }
                    ++strays;
                }
            }
            ++pos;
            lastWasPair = false;
            plainHighAtEnd = v >= 0x80;
        }
        atLineStart = false;
        line.chars.push_back(c);
    }
    // The body ran out without a line end. A line cut just before still gets its last piece,
    // though it may be empty.
    if (!line.chars.empty() || line.continued) return finish(false);
    return false;
}

Reader::Reader(Source& source) : state_(std::make_unique<State>(source)) {
    State& s = *state_;
    Layout& layout = s.layout;
    layout.size = source.size();
    if (layout.size < kHeaderSize) {
        s.addProblem(true, layout.size,
                     "the file is " + std::to_string(layout.size) +
                         " bytes, shorter than the 1024-byte header block of a document");
        // No body to walk: next() returns false at once. `failed` stays false, because a short
        // file is a problem of the document and not of reading.
        s.pos = s.stop = 0;
        return;
    }
    std::string header(kHeaderSize, '\0');
    long long got = source.read(0, header.data(), header.size(), s.failure);
    if (got != static_cast<long long>(kHeaderSize)) {
        if (got >= 0) s.failure = "reading the document failed: the file is shorter than it was";
        s.failed = true;
        return;
    }
    layout.hasHeader = true;
    if (layout.size < kHeaderSize + kBlock) {
        s.addProblem(true, layout.size,
                     "the file is " + std::to_string(layout.size) +
                         " bytes; a document has at least 1536 (the header block and one 512-byte block)");
    }
    // The order matters: the checks need the header fields, checkPadding and checkEnds need the
    // bodyBytes set by findBodyExtent, and the walk needs openingOk and endMark from checkEnds.
    s.readHeader(header);
    s.checkNumbers();
    s.checkTypeMark();
    s.findBodyExtent();
    s.checkPadding();
    s.checkEnds();
    // One walk through the body finds the attribute bytes without their character.
    s.checking = true;
    // Constructing a Reader therefore reads the whole body once, and a read error anywhere in it
    // shows in failed() before the first line is asked for.
    s.startBody();
    Line scratch;
    while (s.next(scratch)) {
    }
    s.checking = false;
    // With four strays, the first is already listed and this line says "3 more".
    if (s.strays > 1) {
        s.addProblem(true, s.firstStray,
                     std::to_string(s.strays - 1) +
                                         (s.strays == 2 ? " more attribute byte stands without its character"
                                                        : " more attribute bytes stand without their character"));
    }
    // The checks do not run in file order. A stable sort keeps the summary of strays behind the
    // first stray, which has the same offset.
    std::stable_sort(layout.problems.begin(), layout.problems.end(),
                     [](const Problem& a, const Problem& c) { return a.offset < c.offset; });
    s.startBody();
}

Reader::~Reader() = default;

const Layout& Reader::layout() const { return state_->layout; }
bool Reader::next(Line& line) { return !state_->failed && state_->next(line); }
void Reader::rewind() {
    // Without a header the body bounds were never set, so there is nothing to go back to.
    if (state_->layout.hasHeader) state_->startBody();
}
bool Reader::failed() const { return state_->failed; }
const std::string& Reader::failure() const { return state_->failure; }

// True means that the file could be read, not that it is well formed; for that the caller has to
// look at document.layout.
bool readDocument(Source& source, Document& document, std::string& error, uint64_t largestBody) {
    Reader reader(source);
    if (reader.failed()) {
        error = reader.failure();
        return false;
    }
    document.layout = reader.layout();
    // Tested before any line is kept, so memory stays bounded. The layout is already filled in by
    // then, the lines are left as they were.
    if (document.layout.bodyBytes > largestBody) {
        error = "the body of " + std::to_string(document.layout.bodyBytes) + " bytes is too long to be held whole (" +
                std::to_string(largestBody) + " bytes at most)";
        return false;
    }
    document.lines.clear();
    Line line;
    while (reader.next(line)) document.lines.push_back(line);
    // next() returns false for a failed read as well as at the end, so without this test a
    // document cut short would pass as whole.
    if (reader.failed()) {
        error = reader.failure();
        return false;
    }
    return true;
}

}  // namespace mrxt::reader
