// Reading a document file: the named fields of the 1024-byte header block,
// the layout checks (body length, end-of-text byte, padding, block size) and
// the body split into lines with attributed characters decoded.
#include <algorithm>
#include <cstdio>

#include "dump_model.h"

namespace mrxt::cli {

namespace {

constexpr size_t kHeaderSize = 1024;
constexpr size_t kBlock = 512;
// Codes and columns are separate tables of two-byte entries. 78 codes from 0x010 take 156 bytes
// and end at 0x0AC, just where the columns begin.
constexpr size_t kTabEntries = 78;
// Characters of a page header or footer line, behind its length byte. The first header line thus
// ends before 0x190, clear of the second at 0x192.
constexpr size_t kLineArea = 71;
constexpr size_t kMarkSize = 6;            // "<", three token characters, ">", space
constexpr size_t kWrap = 65536;            // the body length field keeps 16 bits
// Compared with the unsigned length field; 32768 itself still counts as small.
constexpr unsigned kLargestSmallBody = 32768;  // longer bodies carry the type mark "TYPE 2"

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

// Gives the byte as 0 to 255 whatever the sign of char, which the comparisons with 0x80 and the
// shifts in wordAt rely on. The offset is not checked here; callers keep it inside the file.
uint8_t byteAt(const std::string& b, size_t at) { return static_cast<uint8_t>(b[at]); }

// Reads a signed 16-bit word, low byte first: the bytes 0x48 0x00 give 72, and 0xFF 0xFF give -1.
int16_t wordAt(const std::string& b, size_t at) {
    return static_cast<int16_t>(byteAt(b, at) | (byteAt(b, at + 1) << 8));
}

std::string hexByte(uint8_t v) {
    char s[8];
    std::snprintf(s, sizeof s, "0x%02X", v);
    return s;
}

void addProblem(DocumentView& view, bool error, size_t offset, std::string reason) {
    view.problems.push_back({error, offset, std::move(reason)});
}

// Reads a length byte at `at` and the characters behind it. A length beyond the area is a warning:
// the stored value is kept in `length`, but the text is cut to the area so that it does not run
// into the next field.
TextField textField(const std::string& b, size_t at, size_t area, DocumentView& view, const char* what) {
    TextField f;
    f.length = byteAt(b, at);
    size_t shown = std::min<size_t>(static_cast<size_t>(f.length), area);
    if (static_cast<size_t>(f.length) > area) {
        addProblem(view, false, at,
                   std::string(what) + ": length " + std::to_string(f.length) + " exceeds its " +
                       std::to_string(area) + "-byte area");
    }
    f.text = b.substr(at + 1, shown);
    return f;
}

// Needs the whole header block to be present, which inspectDocument makes sure of before the call.
void readHeader(const std::string& b, DocumentView& view) {
    HeaderView& h = view.header;
    h.pageLength = wordAt(b, kPageLength);
    h.pageSetting2 = wordAt(b, kPageSetting2);
    h.pageSetting4 = wordAt(b, kPageSetting4);
    h.lineCount = static_cast<uint16_t>(wordAt(b, kLineCount));
    // Taken as unsigned, since lengths above 32767 are valid: 0x9C40 is 40000 here, not -25536.
    h.bodyLength = static_cast<uint16_t>(wordAt(b, kBodyLength));
    h.leftMargin = wordAt(b, kLeftMargin);
    h.rightMargin = wordAt(b, kRightMargin);
    h.tabCount = wordAt(b, kTabCount);
    if (h.tabCount < 0 || static_cast<size_t>(h.tabCount) > kTabEntries) {
        addProblem(view, false, kTabCount,
                   "tab count " + std::to_string(h.tabCount) + " lies outside the table of 78 stops");
    }
    // Holds the count to the table: -1 reads no stops and 200 reads 78, while tabCount keeps the
    // stored value.
    size_t stops = static_cast<size_t>(std::clamp<int>(h.tabCount, 0, static_cast<int>(kTabEntries)));
    for (size_t i = 0; i < stops; ++i) {
        // A stop's column and code share an index in the two tables. The column is a full word; of
        // the code's entry the first byte is read.
        h.tabs.push_back({wordAt(b, kTabColumns + 2 * i), byteAt(b, kTabCodes + 2 * i)});
    }
    h.headerLines[0] = textField(b, kHeaderLine1, kLineArea, view, "page header line 1");
    h.headerLines[1] = textField(b, kHeaderLine2, kLineArea, view, "page header line 2");
    h.footerLines[0] = textField(b, kFooterLine1, kLineArea, view, "page footer line 1");
    h.footerLines[1] = textField(b, kFooterLine2, kLineArea, view, "page footer line 2");
    h.headerNumber = wordAt(b, kHeaderNumber);
    h.footerNumber = wordAt(b, kFooterNumber);
    h.typeMark = textField(b, kTypeMark, 6, view, "type mark");
    h.version = textField(b, kVersion, 4, view, "version");
    h.deviceName = textField(b, kDeviceName, 80, view, "device name");
}

// Finds where the body ends: the length field, plus the uncounted bytes that
// marks of unknown commands add (6 each), or whole 64 KiB wraps of the field.
void findBodyExtent(const std::string& b, DocumentView& view) {
    // Cannot wrap below zero, because inspectDocument turns away files shorter than the header
    // block.
    size_t available = b.size() - kHeaderSize;
    size_t length = view.header.bodyLength;
    if (length > available) {
        addProblem(view, true, kBodyLength,
                   "the body length " + std::to_string(length) + " reaches beyond the end of the file (the body " +
                       "would end at offset " + std::to_string(kHeaderSize + length) + ")");
        // The body is held to what the file has, so the later checks and splitLines stay inside
        // the bytes.
        view.bodyBytes = available;
        return;
    }
    // Padding is 1 to 512 bytes, never none: a body of 1000 bytes gets 24, and one of 512 bytes
    // gets a whole block more.
    size_t padding = kBlock - length % kBlock;
    view.bodyBytes = length;
    if (length + padding > available) {
        addProblem(view, true, b.size(),
                   "the file ends inside the padding: a body of " + std::to_string(length) + " bytes needs " +
                       std::to_string(padding) + " bytes of padding, " + std::to_string(available - length) +
                       " follow it");
        return;
    }
    // Bytes that neither the length field nor its padding explains; the test above keeps this from
    // going below zero.
    size_t extra = available - length - padding;
    bool typeTwo = view.header.typeMark.text == "TYPE 2";
    if (extra == 0) return;
    // Tested before the marks, because some wraps also divide by 6: three of them are 196608
    // bytes, or 32768 marks. With "TYPE 2", a field of 4464 and 65536 extra bytes, the body is
    // 70000 bytes. The padding worked out from the field still holds, as 65536 is a multiple of
    // 512.
    if (extra % kWrap == 0 && typeTwo) {
        view.bodyBytes = length + extra;
        addProblem(view, false, kBodyLength,
                   "the body length field holds the low 16 bits of the body's " + std::to_string(length + extra) +
                       " bytes");
    } else if (extra % kMarkSize == 0) {
        view.bodyBytes = length + extra;
        // For 12 extra bytes this records two marks, and the body is taken as 12 bytes longer than
        // the field says.
        view.markBytes = extra;
        addProblem(view, false, b.size(),
                   "the file is " + std::to_string(extra) + " bytes longer than its body length says: " +
                       std::to_string(extra / kMarkSize) +
                       " marks of unknown commands (6 bytes each, not counted in the length) stand in the body");
    } else if (available % kBlock != 0) {
        // In this case and the next the body keeps the length of the field, so checkPadding treats
        // all the rest of the file as padding.
        addProblem(view, true, b.size(),
                   "the file size " + std::to_string(b.size()) +
                       " is not 1024 plus a whole number of 512-byte blocks");
    } else {
        addProblem(view, true, kBodyLength,
                   "the body length " + std::to_string(length) + " and its " + std::to_string(padding) +
                       " bytes of padding do not fill the " + std::to_string(available) +
                       " bytes after the header block");
    }
}

// Takes the rest of the file after the body as padding, so findBodyExtent must have set bodyBytes.
// Reporting stops at the first wrong byte, which keeps a misjudged body end from giving one
// problem per byte.
void checkPadding(const std::string& b, DocumentView& view) {
    view.paddingOffset = kHeaderSize + view.bodyBytes;
    view.paddingLength = b.size() - view.paddingOffset;
    for (size_t at = view.paddingOffset; at < b.size(); ++at) {
        if (byteAt(b, at) != ' ') {
            addProblem(view, true, at,
                       "padding byte " + hexByte(byteAt(b, at)) + " is not a space (the body ends at offset " +
                           std::to_string(view.paddingOffset) + ")");
            return;
        }
    }
}

// Checks both ends of the body and sets openingOk and endMark, which splitLines depends on.
void checkEnds(const std::string& b, DocumentView& view) {
    size_t begin = kHeaderSize, end = kHeaderSize + view.bodyBytes;
    // The smaller bound keeps a body of one byte or none from taking padding or reading past the
    // file as its opening.
    view.opening.assign(b.begin() + static_cast<long>(begin),
                        b.begin() + static_cast<long>(std::min(end, begin + 2)));
    view.openingOk = view.opening.size() == 2 && view.opening[0] == kFirstBodyByte && view.opening[1] == kLineEnd;
    if (!view.openingOk) addProblem(view, true, begin, "the body does not begin with the bytes 12 and 13");
    if (end == begin) {
        addProblem(view, true, begin, "the body is empty: it has no end-of-text byte (14)");
        // Without this return, end - 1 below would be the last byte of the header block.
        return;
    }
    // A mark in the last place is taken at once, even if the same byte also occurs earlier.
    if (byteAt(b, end - 1) == kEndOfText) {
        view.endMark = static_cast<long long>(end - 1);
        return;
    }
    // Otherwise the first one behind the opening counts, as a warning. In a 100-byte body from
    // 1024 to 1123 with the byte at 1103, 20 bytes follow it.
    for (size_t at = begin + 2; at < end; ++at) {
        if (byteAt(b, at) == kEndOfText) {
            view.endMark = static_cast<long long>(at);
            addProblem(view, false, at,
                       "the end-of-text byte stands before the end of the body: " + std::to_string(end - at - 1) +
                           " bytes of text follow it");
            return;
        }
    }
    // endMark stays -1 here, so splitLines sets afterEndMark on no line.
    addProblem(view, true, end - 1,
               "no end-of-text byte (14) where the body length says: offset " + std::to_string(end - 1) +
                   " holds " + hexByte(byteAt(b, end - 1)));
}

void checkTypeMark(DocumentView& view) {
    const char* expected = view.header.bodyLength <= kLargestSmallBody ? "IBM   " : "TYPE 2";
    if (view.header.typeMark.text != expected) {
        addProblem(view, false, kTypeMark + 1,
                   "the type mark \"" + view.header.typeMark.text + "\" does not match the body length " +
                       std::to_string(view.header.bodyLength) + " (expected \"" + expected + "\")");
    }
}

// True for 0xC1 to 0xCF and 0xD1 to 0xDF: the top three bits are 110, bit 0x10 is free and at
// least one flag is set. 0xC0 and 0xD0 carry no flag and do not count.
bool isAttributeByte(uint8_t v) { return (v & 0xE0) == 0xC0 && (v & 0x0F) != 0; }

// Extends the last piece while the flags stay the same and starts a new one when they change, so
// neighbouring pieces differ in their flags.
void appendCharacter(BodyLine& line, uint8_t flags, char c) {
    if (line.pieces.empty() || line.pieces.back().flags != flags) line.pieces.push_back({flags, {}});
    line.pieces.back().text.push_back(c);
}

bool isCommandLine(const BodyLine& line) {
    if (line.pieces.size() != 1 || line.pieces[0].flags != 0) return false;
    const std::string& t = line.pieces[0].text;
    // The size test keeps a lone "*" from serving as both the first and the last star.
    return t.size() >= 2 && t.front() == '*' && t.back() == '*';
}

// Walks the body once, building up `line` and handing it to the view at each line end. It runs
// after checkEnds, whose results tell where to start and where the text ends.
void splitLines(const std::string& b, DocumentView& view) {
    // A correct opening is skipped, so the first line starts at 1026; a wrong one is shown as text
    // from 1024 on.
    size_t at = kHeaderSize + (view.openingOk ? 2 : 0), end = kHeaderSize + view.bodyBytes;
    bool afterEnd = false;
    BodyLine line;
    line.offset = at;
    // Completes the current line and starts an empty one at `next`. It sees afterEnd as it stands
    // at the call, so the value must be changed after the line before the mark is finished.
    auto finish = [&](bool ended, size_t next) {
        line.ended = ended;
        line.command = isCommandLine(line);
        line.afterEndMark = afterEnd;
        view.lines.push_back(std::move(line));
        line = BodyLine{};
        line.offset = next;
    };
    while (at < end) {
        uint8_t v = byteAt(b, at);
        if (v == kLineEnd) {
            // A line end closes the line even when it holds no characters, so empty lines are
            // kept.
            finish(true, at + 1);
            ++at;
        } else if (static_cast<long long>(at) == view.endMark) {
            // Text cut off by the mark becomes a line of its own that is not ended; with no text
            // pending, no line is added.
            if (!line.pieces.empty()) finish(false, at + 1);
            // Needed when finish was not called, since the offset would otherwise still point at
            // the mark.
            line.offset = at + 1;
            afterEnd = true;
            // The test against `end` keeps a high byte at the end of the body from pairing with a
            // padding byte.
            ++at;
        } else if (v >= 0x80 && at + 1 < end && isAttributeByte(byteAt(b, at + 1))) {
            // bit 0x10 of the attribute byte tells how the character was encoded
            uint8_t attribute = byteAt(b, at + 1);
            // The pair 0xC1 0xD1 has the bit set and gives 0x41, "A", with flag 1; the pair 0xB1
            // 0xC2 has it clear and gives 0x31, "1", with flag 2.
            uint8_t c = (attribute & 0x10) != 0 ? (v & 0x7F) : (v & 0x3F);
            appendCharacter(line, attribute & 0x0F, static_cast<char>(c));
            at += 2;
        } else {
            // A high byte with no attribute byte behind it also lands here and is kept unchanged.
            appendCharacter(line, 0, static_cast<char>(v));
            ++at;
        }
    }
    if (!line.pieces.empty()) finish(false, end);
}

}  // namespace

// The loop ends when the bit reaches 16, so the upper half of the byte is ignored.
std::string flagList(uint8_t flags) {
    std::string list;
    for (uint8_t bit = 1; bit <= 8; bit <<= 1) {
        if ((flags & bit) == 0) continue;
        if (!list.empty()) list += "+";
        list += std::to_string(bit);
    }
    return list;
}

// The order of the steps matters: readHeader supplies the length and type mark, findBodyExtent
// turns them into bodyBytes, and the checks and splitLines work from that.
DocumentView inspectDocument(const std::string& bytes) {
    DocumentView view;
    view.size = bytes.size();
    if (bytes.size() < kHeaderSize) {
        addProblem(view, true, bytes.size(),
                   "the file is " + std::to_string(bytes.size()) +
                       " bytes, shorter than the 1024-byte header block of a document");
        return view;
    }
    view.hasHeader = true;
    // Recorded without stopping: the header block is complete, so its fields and any body bytes
    // can still be shown.
    if (bytes.size() < kHeaderSize + kBlock) {
        addProblem(view, true, bytes.size(),
                   "the file is " + std::to_string(bytes.size()) +
                       " bytes; a document has at least 1536 (the header block and one 512-byte block)");
    }
    readHeader(bytes, view);
    checkTypeMark(view);
    findBodyExtent(bytes, view);
    checkPadding(bytes, view);
    checkEnds(bytes, view);
    splitLines(bytes, view);
    // The checks find problems out of file order. The stable sort puts them by offset and leaves
    // those at the same offset in the order they were found.
    std::stable_sort(view.problems.begin(), view.problems.end(),
                     [](const Problem& a, const Problem& c) { return a.offset < c.offset; });
    return view;
}

}  // namespace mrxt::cli
