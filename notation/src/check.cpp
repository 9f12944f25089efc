// The stream checker: reads a stream the way the filter does and says, one
// finding a place, what would go wrong or be dropped.
#include <algorithm>
#include <cstdio>

#include "mrxt/notation.h"
#include "stream_bytes.h"

namespace mrxt::notation {

namespace {

// The findings spell 78, 70 and 500 out as text, and tabStops() and tabCodes() test the number of
// stops against a literal 78, so changing one of these constants leaves those places as they are.
constexpr int kMaxLineWidth = 78;
constexpr int kPageLineLimit = 70;
constexpr size_t kCollectionBlock = 500;

// Four characters and the closing zero, as in \x1E, fit the buffer with room to spare.
std::string hexByte(uint8_t c) {
    char buffer[8];
    std::snprintf(buffer, sizeof buffer, "\\x%02X", c);
    return buffer;
}

// Quotes a piece of the stream for a message. Bytes outside 32 to 126 are written as \xHH, so a US
// or RS inside a field stays visible and a finding keeps to one line. Byte 127 is escaped here
// although run() accepts it as text.
std::string shown(std::string_view text) {
    std::string out = "\"";
    for (char ch : text) {
        const auto c = static_cast<uint8_t>(ch);
        if (c < 32 || c > 126) {
            out += hexByte(c);
        } else {
            out += ch;
        }
    }
    return out + "\"";
}

// Takes up to three name bytes and stops at the end of the stream, so it can be called for a
// command cut off in its name; it then gives a shorter or an empty name. A space is written as
// \x20, since a bare one would be lost in the message.
std::string nameOf(std::string_view s, size_t at) {
    std::string name;
    for (size_t k = at; k < at + 3 && k < s.size(); ++k) {
        const auto c = static_cast<uint8_t>(s[k]);
        name += c > 32 && c < 127 ? std::string(1, s[k]) : hexByte(c);
    }
    return name;
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isHexDigit(char c) { return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
// Expects a byte that isHexDigit() accepts; whatever is neither a digit nor a lower case letter is
// computed as an upper case one.
int digitValue(char c) {
    if (isDigit(c)) return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return c - 'A' + 10;
}

// A command's bytes up to its first RS, split as the field readers see them.
struct Parts {
    // The fields and the tail are views into the stream, not copies, so they are valid only as
    // long as its bytes are.
    std::vector<std::string_view> fields;  // each ended by US
    std::string_view last;                 // what the RS (or the end) ends
    size_t end = 0;                        // the RS's offset, or the stream's size
    // No RS was found, and end is the stream's size rather than an RS's offset.
    bool cut = false;
    // An ESC stands before the first RS. That RS then belongs to the inner command, yet the split
    // still ends there, because the filter does the same.
    bool nested = false;
    // An empty tail is not a field: "1 US 2 US RS" and "1 US 2 RS" both give 2. Empty fields ended
    // by US do count.
    size_t given() const { return fields.size() + (last.empty() ? 0 : 1); }
};

// A field as readDecimalField or readHexField gives it.
struct FieldValue {
    bool present = false;
    bool number = false;   // only digits, at least one
    bool tooLarge = false; // beyond 16 bits (decimal: beyond 32767)
    long long written = 0; // the digits' value
    int value = -1;        // what the filter reads
    std::string_view text;
};

// Reads field k, counted from 0, in two ways at once: the value the filter arrives at, and what
// was really written, so that number() can tell where the two part. The tail counts as field k
// only when k is the number of US-ended fields and the tail is not empty; otherwise the field is
// missing and stays at -1.
FieldValue readField(const Parts& p, size_t k, bool hex) {
    FieldValue f;
    const bool byUs = k < p.fields.size();
    if (!byUs && (k > p.fields.size() || p.last.empty())) return f;  // missing: -1
    f.present = true;
    f.text = byUs ? p.fields[k] : p.last;
    // value wraps at 16 bits as the filter's does, while full keeps the written number. "40000"
    // gives full 40000, which sets tooLarge, and value 40000 - 65536 = -25536.
    int16_t value = 0;
    long long full = 0;
    // Spaces around the digits change nothing: the filter skips them.
    std::string_view digitsText = f.text;
    while (!digitsText.empty() && digitsText.front() == ' ') digitsText.remove_prefix(1);
    while (!digitsText.empty() && digitsText.back() == ' ') digitsText.remove_suffix(1);
    bool digits = !digitsText.empty();
    for (char c : digitsText) {
        const bool ok = hex ? isHexDigit(c) : isDigit(c);
        // A byte that is no digit marks the field as not a number but does not end the reading:
        // "1x2" still gives 12. The same goes for a space between digits.
        if (!ok) {
            digits = false;
            continue;
        }
        const int d = digitValue(c);
        value = static_cast<int16_t>(static_cast<uint16_t>(value * (hex ? 16 : 10) + d));
        // Once full reaches 2^40 it takes no further digits. It is far beyond both limits by then,
        // and a long row of digits cannot overflow it.
        if (full < (1LL << 40)) full = full * (hex ? 16 : 10) + d;
    }
    f.number = digits;
    f.written = full;
    f.tooLarge = full > (hex ? 0xFFFF : 32767);
    // How the field ends matters: "0" ended by US reads as 0, but "0" ended by the RS reads as -1,
    // as does a value that wrapped to a negative one there.
    f.value = byUs ? value : (value > 0 ? value : -1);
    return f;
}

// Walks the stream once, keeping the layout state that later commands are judged against. It holds
// a view of the stream and a pointer to the map without owning either, and run() moves the result
// out, so one object serves for one run.
class Checker {
public:
    Checker(std::string_view s, const SourceMap* map) : s_(s), map_(map) {}
    CheckResult run();

private:
    void add(Severity severity, size_t offset, std::string command, std::string message) {
        (severity == Severity::error ? result_.errors : result_.warnings) += 1;
        // The counters above go on rising after the list is full, so errors and warnings can add
        // up to more than the findings kept.
        if (result_.findings.size() >= kMaxFindings) return;
        Finding f;
        f.severity = severity;
        f.offset = offset;
        f.command = std::move(command);
        f.message = std::move(message);
        result_.findings.push_back(std::move(f));
    }
    void error(size_t at, const std::string& command, std::string message) {
        add(Severity::error, at, command, std::move(message));
    }
    void warning(size_t at, const std::string& command, std::string message) {
        add(Severity::warning, at, command, std::move(message));
    }
    // Makes the byte unsigned, so that comparisons such as > 127 work where char is signed. There
    // is no range check: callers test the offset first.
    uint8_t at(size_t i) const { return static_cast<uint8_t>(s_[i]); }
    // Gives the stream's size, not npos, when the byte is not found. Callers rely on this: they
    // compare with s_.size() to see a cut and pass the result straight to substr().
    size_t findByte(size_t from, uint8_t byte) const {
        const size_t found = s_.find(static_cast<char>(byte), from);
        return found == std::string_view::npos ? s_.size() : found;
    }
    // The end of a command skipped with its nested commands: after the RS
    // that closes it.
    size_t skipNested(size_t from) const;
    Parts partsFrom(size_t body) const;
    // This and the methods below that return size_t give the offset where reading goes on.
    size_t droppedBytes(size_t i);
    size_t command(size_t i);
    size_t known(const CommandSpec& spec, size_t start, size_t body);
    size_t pageText(const CommandSpec& spec, size_t start, size_t body);
    void fieldCount(const CommandSpec& spec, const Parts& p, size_t start, size_t reads);
    // A decimal field that must be a number in [low, high]; false when it is
    // no usable value (and said so).
    bool number(const std::string& name, const Parts& p, size_t k, size_t start, int low, int high, int* value,
                bool hex = false);
    void margins(const std::string& name, const Parts& p, size_t start);
    void tabStops(const CommandSpec& spec, const Parts& p, size_t start);
    size_t tabCodes(const std::string& name, size_t start, size_t body);
    void alignment(const CommandSpec& spec, const Parts& p, size_t start);

    std::string_view s_;
    const SourceMap* map_;
    CheckResult result_;
    // Set where the filter's run would end early. run() then leaves its loop and says nothing
    // about an attribute still on, since the end of the stream is not reached.
    bool stopped_ = false;
    // The layout as the filter keeps it: the document's margins, the offset
    // of SPO, and the right margin lines are laid out to.
    int headerLeft_ = 10;
    // Both header margins already include marginOffset_. Tab stops are measured against this one,
    // indents against rightMargin_.
    int headerRight_ = 70;
    // The offset now contained in headerLeft_ and headerRight_; it has to be taken out before
    // another is put in.
    int marginOffset_ = 0;
    int rightMargin_ = 70;
    // The attributes now on, as the low four bits of the commands' output characters. The next two
    // members give the place and name of the latest command that turned one on, for the warning at
    // the end of the stream.
    int attribute_ = 0;
    size_t attributeAt_ = 0;
    std::string attributeName_;
    bool ended_ = false;  // EOD was met
    // Limits the warning about text behind the end mark to the first such character.
    bool textAfterEndSaid_ = false;
    // Text characters other than spaces and line ends, each written to the
    // body at least once: a lower bound of the body's length, so that a body
    // too long for its 16-bit length field is said only where it surely is.
    size_t bodyBytes_ = 0;
    void countBody(size_t at);
};

// What the document's 16-bit body length field holds.
constexpr size_t kLongestBody = 65535;

// Starts at depth 1 for the command whose body begins at from. In "a ESC b RS c RS" the depth goes
// 1, 2, 1, 0 and the second RS closes. The stream's size comes back both when the closing RS is
// the last byte and when there is none, which is why callers also look at the last byte.
size_t Checker::skipNested(size_t from) const {
    int depth = 1;
    for (size_t i = from; i < s_.size(); ++i) {
        if (at(i) == kEsc) ++depth;
        if (at(i) == kRs && --depth == 0) return i + 1;
    }
    return s_.size();
}

// Splits at each US up to the first RS. What follows the last US becomes the tail, which is empty
// when a US stands right before the RS.
Parts Checker::partsFrom(size_t body) const {
    Parts p;
    p.end = findByte(body, kRs);
    // findByte() gives the size only when there is no RS, so equality is proof of a cut.
    p.cut = p.end == s_.size();
    size_t fieldStart = body;
    for (size_t i = body; i < p.end; ++i) {
        if (at(i) == kEsc) p.nested = true;
        if (at(i) == kUs) {
            p.fields.push_back(s_.substr(fieldStart, i - fieldStart));
            fieldStart = i + 1;
        }
    }
    p.last = s_.substr(fieldStart, p.end - fieldStart);
    return p;
}

// Reports a run of dropped bytes as one finding and returns the offset after it. The byte at i
// must itself be one that is dropped, that is a control byte other than ESC or one above 127;
// otherwise the offset would not advance and the caller would loop for ever.
size_t Checker::droppedBytes(size_t i) {
    // A run holds one kind of byte, since the two kinds get different advice: a line feed followed
    // by a byte above 127 gives two findings.
    const bool high = at(i) > 127;
    size_t j = i;
    while (j < s_.size() && at(j) != kEsc && ((at(j) > 127) == high) && (at(j) < 32 || at(j) > 127)) ++j;
    const size_t count = j - i;
    std::string what = count == 1 ? "the byte " + hexByte(at(i)) : std::to_string(count) + " bytes from " +
                                                                         hexByte(at(i)) + " on";
    if (high) {
        warning(i, "", what + (count == 1 ? " is" : " are") +
                           " above 127 and dropped from the text (the run ends with status 12); give such a "
                           "character as its code page byte with {WWW:\\xHH}");
    } else {
        // The hint goes by the first byte of the run alone, so CR and LF together get the one
        // about line ends.
        std::string hint;
        if (at(i) == '\n' || at(i) == '\r') hint = "; end a line with {HNL}";
        if (at(i) == '\t') hint = "; tab with {TAB}";
        if (at(i) == kUs || at(i) == kRs) hint = "; a US or RS outside a command ends nothing";
        warning(i, "", what + (count == 1 ? " is a control byte" : " are control bytes") +
                           " and dropped from the text (the run ends with status 12)" + hint);
    }
    return j;
}

// Goes through the stream command by command and character by character, then adds the findings
// that need the whole stream or the source map, and last puts them in stream order.
CheckResult Checker::run() {
    size_t i = 0;
    // A setup command that opens the stream is consumed with its nested commands.
    if (s_.size() >= 5 && at(0) == kEsc && packToken(at(2), at(3), at(4)) == 0x1124) i = skipNested(5);
    // Each branch moves i forward: command() goes past the name at least, droppedBytes() past one
    // byte or more.
    while (i < s_.size() && !stopped_) {
        const uint8_t c = at(i);
        if (c == kEsc) {
            i = command(i);
        } else if (c >= 32 && c <= 127) {
            // Spaces behind the end mark are let pass.
            if (ended_ && !textAfterEndSaid_ && c != ' ') {
                warning(i, "", "text after {EOD} stands behind the end of the text");
                textAfterEndSaid_ = true;
            }
            if (c != ' ') countBody(i);
            ++i;
        } else {
            i = droppedBytes(i);
        }
    }
    if (attribute_ != 0 && !stopped_) {
        warning(attributeAt_, attributeName_, "the attribute it turns on is still on at the end of the stream");
    }
    if (map_ != nullptr) {
        for (size_t join : map_->joins) {
            // origin is searched as an ascending list that gives, for each stream byte, its offset
            // in the notation. A line end leaves no stream byte, so the finding is put on the
            // first byte that comes from its place or later: with origins 0, 1, 4, 5 and a join at
            // 3 that is stream offset 2.
            auto first = std::lower_bound(map_->origin.begin(), map_->origin.end(), join);
            Finding f;
            f.severity = Severity::warning;
            f.offset = static_cast<size_t>(first - map_->origin.begin());
            f.message = "this line end joins the text before and after it, as line ends of the notation are not "
                        "text; end the line with a space to keep two words apart";
            // Counted here as add() would do it, with the same limit on the list. The command
            // stays empty, which the loop below uses to know these findings again.
            result_.warnings += 1;
            if (result_.findings.size() < kMaxFindings) result_.findings.push_back(std::move(f));
        }
        // The offsets are turned into places of the notation here; without a map, place keeps its
        // default and formatFinding() goes by the byte offset.
        for (Finding& f : result_.findings) f.place = map_->placeOf(f.offset);
        // A joining line end's place is the line end itself.
        size_t k = 0;
        // The join findings were appended in the order of joins, so the k-th one met belongs to
        // the k-th join. They are recognised by the start of their message, so rewording it means
        // changing the prefix here too, and this loop has to run before the sort.
        for (Finding& f : result_.findings) {
            if (f.command.empty() && f.message.rfind("this line end", 0) == 0 && k < map_->joins.size()) {
                f.place = map_->placeOfNotation(map_->joins[k++]);
            }
        }
    }
    // Stable, so that findings at the same offset stay in the order in which they were made.
    std::stable_sort(result_.findings.begin(), result_.findings.end(),
                     [](const Finding& a, const Finding& b) { return a.offset < b.offset; });
    return std::move(result_);
}

// Speaks up once, when the count reaches 65536, the first length that 16 bits cannot hold. Behind
// the end mark nothing is counted.
void Checker::countBody(size_t i) {
    if (ended_ || ++bodyBytes_ != kLongestBody + 1) return;
    warning(i, "", "by here the document's body is longer than the " + std::to_string(kLongestBody) +
                       " bytes its length field holds; the field keeps the low 16 bits (the run ends with "
                       "status 12)");
}

// Handles the command whose ESC is at i and returns the offset after it. Errors in the opening
// bytes stop the whole check, because the filter's run ends there and nothing later would be
// converted.
size_t Checker::command(size_t i) {
    if (i + 1 >= s_.size()) {
        error(i, "", "an ESC at the end of the stream: the run ends with status 5");
        stopped_ = true;
        return s_.size();
    }
    if (at(i + 1) != kGs) {
        error(i, "", "an ESC without GS after it: the run ends here with status 5; nothing after it is converted");
        stopped_ = true;
        return s_.size();
    }
    // ESC, GS and three name bytes make five, so the body begins at i + 5.
    if (i + 5 > s_.size()) {
        error(i, nameOf(s_, i + 2), "a command cut off in its name: the run ends with status 5");
        stopped_ = true;
        return s_.size();
    }
    const TokenCode code = packToken(at(i + 2), at(i + 3), at(i + 4));
    const std::string name = nameOf(s_, i + 2);
    const CommandSpec* spec = findCommand(code);
    // A line end writes at least its byte 13.
    if (spec != nullptr && spec->behaviour == Behaviour::lineBreak) countBody(i);
    // Commands with a row are checked field by field in known(). Others found in the table are
    // passed over up to their first RS, except the page number mark, which is treated as unknown
    // here.
    if (spec != nullptr && spec->row >= 0) return known(*spec, i, i + 5);
    if (spec != nullptr && spec->behaviour != Behaviour::pageNumberMark) {
        // Consumed up to the first RS.
        const size_t end = findByte(i + 5, kRs);
        if (spec->behaviour == Behaviour::pageTextEnd) {
            warning(i, name, "ends page header or footer text; outside it, it has no effect");
        }
        if (end == s_.size()) error(i, name, "cut off: the stream ends before its RS");
        // Without an RS, end is the stream's size and end + 1 would lie beyond it; min() keeps the
        // offset at the size.
        return std::min(end + 1, s_.size());
    }
    char code_text[16];
    std::snprintf(code_text, sizeof code_text, "0x%04X", code);
    error(i, name,
          std::string("unknown command (code ") + code_text + "): the filter skips it, nested commands included" +
              (spec != nullptr ? "; it is known in page header and footer text only" : ""));
    // An unknown command is skipped to its own RS, counting nested ones, whereas a command with a
    // row mostly ends at the first RS.
    const size_t end = skipNested(i + 5);
    if (end == s_.size() && (s_.empty() || at(s_.size() - 1) != kRs)) {
        error(i, name, "cut off: the stream ends before its RS");
    }
    return end;
}

// Reports surplus fields, not missing ones: those are found where number() or tabStops() reads
// them. reads is how far the filter reads, including fields whose content is not checked.
void Checker::fieldCount(const CommandSpec& spec, const Parts& p, size_t start, size_t reads) {
    const size_t given = p.given();
    if (given > reads) {
        warning(start, spec.name,
                reads == 0 ? "takes no fields; the " + std::to_string(given) + " given are ignored"
                           : "has " + std::to_string(given) + " fields and reads " + std::to_string(reads) +
                                 "; the rest are ignored");
    }
}

// Makes at most one finding per call, from the first test that fails, so the order of the tests
// decides the wording. *value is set even when the result is false, to what the filter would go on
// with. k counts from 0, the message from 1.
bool Checker::number(const std::string& name, const Parts& p, size_t k, size_t start, int low, int high,
                     int* value, bool hex) {
    const FieldValue f = readField(p, k, hex);
    *value = f.value;
    const std::string which = "field " + std::to_string(k + 1);
    if (!f.present) {
        error(start, name,
              which + " is missing; it reads as -1 (" + std::to_string(p.given()) + " fields given)");
        return false;
    }
    if (!f.number) {
        error(start, name,
              which + " is " + shown(f.text) + ", not a " + (hex ? "hexadecimal " : "") +
                  "number; the filter skips what is not a digit and reads " + std::to_string(f.value));
        return false;
    }
    if (f.tooLarge) {
        error(start, name, which + " is " + std::string(f.text) + ", beyond " + (hex ? "FFFF" : "32767") +
                               "; the filter reads " + std::to_string(f.value));
        return false;
    }
    // The digits are all zero and yet the value is -1, which happens only when the RS ends the
    // field. Testing written as well keeps a hexadecimal FFFF, whose 16 bits also mean -1, out of
    // this case.
    if (f.value == -1 && f.written == 0) {
        error(start, name, which + " is " + shown(f.text) +
                               " and ends at the RS, which makes it read as -1; end it with US (write '|' "
                               "before '}')");
        return false;
    }
    // A low above high turns the range test off.
    if (low <= high && (f.value < low || f.value > high)) {
        error(start, name,
              which + " is " + std::to_string(f.value) + "; it must lie from " + std::to_string(low) + " to " +
                  std::to_string(high));
        return false;
    }
    return true;
}

// Works in two stages. The first switch takes the commands that find their own end, mostly because
// an RS can be part of their data. The rest share the split at the first RS and are judged by
// their fields in the second switch.
size_t Checker::known(const CommandSpec& spec, size_t start, size_t body) {
    const std::string name = spec.name;
    switch (spec.behaviour) {
        case Behaviour::literalCharacter: {
            if (body >= s_.size()) {
                error(start, name, "cut off: the stream ends before its character (status 5)");
                return s_.size();
            }
            // The byte after the name is taken whatever it is, so an RS there does not close the
            // command and the search for the end starts one byte later.
            if (at(body) == kRs) {
                error(start, name,
                      "carries no character: the RS is taken as the character, and what follows up to the next "
                      "RS is skipped");
                const size_t end = findByte(body + 1, kRs);
                return std::min(end + 1, s_.size());
            }
            const size_t end = findByte(body + 1, kRs);
            // The bytes between the character and the RS. A single US there is an ordinary field
            // end and passes without a word; for "AB" and an RS, rest is 1 and the byte is B, so
            // the warning comes.
            const size_t rest = end - (body + 1);
            if (rest > 1 || (rest == 1 && at(body + 1) != kUs)) {
                warning(start, name,
                        "only its first byte, " + shown(s_.substr(body, 1)) + ", is written; " +
                            shown(s_.substr(body + 1, rest)) + " up to the RS is skipped");
            }
            if (end == s_.size()) error(start, name, "cut off: the stream ends before its RS (status 5)");
            return std::min(end + 1, s_.size());
        }
        case Behaviour::pageHeader:
        case Behaviour::pageFooter:
            return pageText(spec, start, body);
        case Behaviour::tabCodes:
            return tabCodes(name, start, body);
        case Behaviour::hexPairs: {
            size_t j = body;
            bool bad = false;
            bool odd = false;
            while (j < s_.size() && at(j) != kRs) {
                // One byte is left and has no partner, so the RS can no longer come: this is
                // reported as a cut below.
                if (j + 1 >= s_.size()) {
                    j = s_.size();
                    break;
                }
                // An RS as second byte is left to the test for an odd number, which gives the
                // better message.
                if (!isHexDigit(s_[j]) || (!isHexDigit(s_[j + 1]) && at(j + 1) != kRs)) bad = true;
                // An RS closes the command only where a pair would begin. With "ABC" and an RS the
                // pairs are AB and C with the RS, and reading goes on behind it, as the filter's
                // does, up to an RS that falls on the start of a pair.
                if (at(j + 1) == kRs && !odd) {
                    odd = true;
                    error(start, name,
                          "an odd number of digits: the RS is read as the last digit, and the reading goes on "
                          "past the command");
                }
                j += 2;
            }
            // After an odd number the bytes read belong to what follows the command, so calling
            // them bad digits would mislead.
            if (bad && !odd) warning(start, name, "holds bytes that are not hexadecimal digits");
            if (j >= s_.size()) {
                error(start, name, "cut off: the stream ends before its RS (status 5)");
                return s_.size();
            }
            return j + 1;
        }
        case Behaviour::shiftMargins: {
            const Parts p = partsFrom(body);
            int v = 0;
            if (number(name, p, 0, start, 0, 32767, &v)) {
                // With the right margin at 70 the limit is 65: offset 64 is taken, 65 is ignored
                // and leaves the layout as it was.
                if (!(headerRight_ - 5 > v)) {
                    warning(start, name,
                            "offset " + std::to_string(v) + " is ignored: it must be less than the right margin (" +
                                std::to_string(headerRight_) + ") minus 5");
                } else {
                    // The old offset is taken out before the new one goes in, so offsets replace
                    // each other instead of adding up. From margins 10 and 70, offset 5 gives 15
                    // and 75, and offset 8 after it gives 18 and 78.
                    const int left = headerLeft_ - marginOffset_ + v;
                    const int right = headerRight_ - marginOffset_ + v;
                    headerLeft_ = left;
                    headerRight_ = right;
                    rightMargin_ = right;
                    marginOffset_ = v;
                    // The margin is kept as computed here; margins() is the place that cuts it to
                    // the widest line.
                    if (right > kMaxLineWidth) {
                        warning(start, name, "moves the right margin to " + std::to_string(right) +
                                                 ", beyond the widest line (78)");
                    }
                }
            }
            fieldCount(spec, p, start, 1);
            // The value is read from what stands before the first RS, but the command ends at its
            // own RS, with nested commands skipped.
            const size_t end = skipNested(body);
            if (end == s_.size() && (s_.empty() || at(s_.size() - 1) != kRs)) {
                error(start, name, "cut off: the stream ends before its RS");
            }
            return end;
        }
        default:
            break;
    }

    const Parts p = partsFrom(body);
    if (p.cut) {
        // Its fields are cut off too: that is all there is to say.
        const bool endsItself = spec.behaviour == Behaviour::pageBreak || spec.behaviour == Behaviour::align ||
                                spec.behaviour == Behaviour::fieldLine || spec.behaviour == Behaviour::yesNoLine ||
                                spec.behaviour == Behaviour::printerLine ||
                                spec.behaviour == Behaviour::ignoreAfterNumber;
        // The behaviours listed in endsItself are reported without status 5.
        error(start, name,
              std::string("cut off: the stream ends before its RS") + (endsItself ? "" : " (status 5)"));
        return s_.size();
    }
    // The fields are still checked as split at that RS, and the offset returned lies right behind
    // it, so run() reads the remainder as text just as the filter does.
    if (p.nested) {
        warning(start, name,
                "holds a command in its fields: the filter ends " + name +
                    " at the first RS it meets, and reads what follows as text");
    }
    switch (spec.behaviour) {
        case Behaviour::lineBreak:
        case Behaviour::space:
        case Behaviour::tab:
        case Behaviour::resetIndent:
        case Behaviour::alignEnd:
        case Behaviour::attributeOn:
        case Behaviour::attributeOff:
        case Behaviour::endMark:
        case Behaviour::hyphenBreak:
        case Behaviour::characterThenIgnore:
        case Behaviour::yesNoLine:
            fieldCount(spec, p, start, 0);
            // Attributes are bits and can overlap: with 1 and 2 both on the state is 3, and
            // turning 1 off leaves 2, which is then still reported at the end of the stream.
            if (spec.behaviour == Behaviour::attributeOn) {
                attribute_ |= spec.outputCharacter & 0x0F;
                attributeAt_ = start;
                attributeName_ = name;
            }
            if (spec.behaviour == Behaviour::attributeOff) attribute_ &= ~(spec.outputCharacter & 0x0F);
            // From here on countBody() counts nothing and run() warns about text.
            if (spec.behaviour == Behaviour::endMark) ended_ = true;
            break;
        case Behaviour::pageBreak:
            fieldCount(spec, p, start, 0);
            break;
        case Behaviour::pageSetting2: {
            int v = 0;
            // Only the second field has to be a number; the first is counted but not judged. v is
            // not used further: the call is made for its findings, as in the two cases below.
            number(name, p, 1, start, 0, 32767, &v);
            fieldCount(spec, p, start, 2);
            break;
        }
        case Behaviour::pageSetting4: {
            int v = 0;
            number(name, p, 0, start, 0, 32767, &v);
            fieldCount(spec, p, start, 1);
            break;
        }
        case Behaviour::pageLength: {
            int v = 0;
            number(name, p, 2, start, 1, 32767, &v);
            fieldCount(spec, p, start, 3);
            break;
        }
        case Behaviour::indent: {
            int v = 0;
            // The column is compared only when the field gave a usable value, so a bad field does
            // not bring a second finding. With the right margin at 70, column 69 passes and 70
            // warns.
            if (number(name, p, 1, start, 0, 32767, &v) && v >= rightMargin_) {
                warning(start, name,
                        "indents to column " + std::to_string(v) + ", at or beyond the right margin (" +
                            std::to_string(rightMargin_) + ")");
            }
            fieldCount(spec, p, start, 2);
            break;
        }
        case Behaviour::align:
            alignment(spec, p, start);
            break;
        case Behaviour::margins:
            margins(name, p, start);
            fieldCount(spec, p, start, 4);
            break;
        case Behaviour::tabStops:
            tabStops(spec, p, start);
            break;
        // Behaviours without a case here are passed over with their fields unchecked.
        default:
            break;
    }
    return p.end + 1;
}

// Follows the filter's arithmetic for fields 3 and 4 so that later tab stops and indents are
// measured against the margins really in force.
void Checker::margins(const std::string& name, const Parts& p, size_t start) {
    int left = 0;
    int right = 0;
    // Both fields are read before either result is looked at, so two bad fields give two findings.
    // The layout then stays as it was.
    const bool haveLeft = number(name, p, 2, start, 0, 32767, &left);
    const bool haveRight = number(name, p, 3, start, 0, 32767, &right);
    if (!haveLeft || !haveRight) return;
    if (left >= right) {
        error(start, name,
              "the left margin " + std::to_string(left) + " is not left of the right margin " +
                  std::to_string(right));
    }
    if (left >= kMaxLineWidth) {
        error(start, name, "the left margin " + std::to_string(left) + " lies at or beyond the widest line (78)");
    }
    // A left margin of 0 becomes 1 and the right one moves along, which keeps the width.
    if (left == 0) {
        ++right;
        left = 1;
    }
    // The offset is contained in both values and cancels out. With 10 and 70 in force the width is
    // 60; a request for 20 and 60 is only 40 wide, so the right margin becomes 20 + 60 = 80, which
    // the last step then cuts to 78.
    const int width = headerRight_ - headerLeft_;
    if (width > right - left) {
        warning(start, name,
                "the text never gets narrower than the width in force (" + std::to_string(width) +
                    "): the right margin becomes " + std::to_string(left + width));
        right = left + width;
    }
    // The header margins take the offset in again, so that the next shift can remove it.
    headerLeft_ = left + marginOffset_;
    headerRight_ = right + marginOffset_;
    rightMargin_ = right;
    if (right > kMaxLineWidth) {
        warning(start, name, "the right margin " + std::to_string(right) + " is cut to 78, the widest line");
        rightMargin_ = kMaxLineWidth;
        headerRight_ = kMaxLineWidth;
    }
}

// Turns the map bytes into a list of columns, one bit for each column, and compares it with the
// right margin.
void Checker::tabStops(const CommandSpec& spec, const Parts& p, size_t start) {
    const bool skipped = spec.code == 0x0A93;
    // The command with this code has 20 fields in front of its map, which are counted but not
    // looked at, and 20 map bytes, for 160 columns. Otherwise the map starts at the first field
    // and has 32 bytes, for 256 columns.
    const size_t first = skipped ? 20 : 0;
    const size_t mapBytes = skipped ? 20 : 32;
    const size_t reads = first + mapBytes;
    const std::string name = spec.name;
    if (p.given() < reads) {
        error(start, name,
              "reads " + std::to_string(reads) + " fields and has " + std::to_string(p.given()) +
                  ": each missing map byte reads as FF, a stop at each of its eight columns");
    }
    fieldCount(spec, p, start, reads);
    std::vector<int> stops;
    bool shift = false;
    bool said = false;
    for (size_t i = 0; i < mapBytes; ++i) {
        const FieldValue f = readField(p, first + i, true);
        // One finding for the first bad map byte is enough. Missing fields are left out, as the
        // count above has already reported them.
        if (f.present && !said && (!f.number || f.written > 0xFF)) {
            error(start, name,
                  "field " + std::to_string(first + i + 1) + " is " + shown(f.text) +
                      ", not a map byte of two hexadecimal digits");
            said = true;
        }
        // A missing field is -1, whose low eight bits are FF; a last field of 00 ended by the RS
        // reads the same way.
        const int byte = f.value & 0xFF;
        for (int j = 0; j < 8; ++j) {
            // The highest bit is the leftmost column of its byte: 40 in the second map byte has j
            // = 1 and gives column 8 + 1 = 9.
            if ((byte & (0x80 >> j)) == 0) continue;
            const int c = static_cast<int>(8 * i) + j;
            // Column 0 is the first one looked at, so shift is set before a stop is stored and
            // applies to the whole list.
            if (c == 0) shift = true;
            stops.push_back(c + (shift ? 1 : 0));
        }
    }
    if (shift) warning(start, name, "sets column 0, which moves every stop one column right");
    if (stops.size() > 78) {
        error(start, name, "sets " + std::to_string(stops.size()) + " stops; only the first 78 are kept");
        return;
    }
    // The stops were built in ascending order, so the first is the smallest: if it is beyond the
    // margin, so are the rest.
    if (!stops.empty() && stops.front() >= headerRight_) {
        error(start, name,
              "every stop lies at or beyond the right margin (" + std::to_string(headerRight_) + ")");
        return;
    }
    for (int stop : stops) {
        if (stop >= headerRight_) {
            error(start, name,
                  "the tab stop at column " + std::to_string(stop) + " lies at or beyond the right margin (" +
                      std::to_string(headerRight_) + "); it and the stops after it are dropped");
            // The stops after this one are larger still, and the message covers them.
            break;
        }
    }
}

// Reads a count and then that many codes. For "2 US 0A US 14 US RS" the loop takes two fields and
// j ends on the RS; bytes between j and the RS mean more fields than the count says.
size_t Checker::tabCodes(const std::string& name, size_t start, size_t body) {
    // Every field is read up to its US; an RS there is field text, and the
    // command runs on past it.
    bool rsSaid = false;
    // Puts the field into text and returns the offset of its US, or the stream's size when there
    // is none, which the callers treat as a cut. An RS inside is reported once, for the first
    // field that holds one.
    auto field = [&](size_t from, std::string_view& text) {
        const size_t us = findByte(from, kUs);
        text = s_.substr(from, us - from);
        if (!rsSaid && text.find(static_cast<char>(kRs)) != std::string_view::npos) {
            error(start, name,
                  "its fields must each end with US: the RS at byte " +
                      std::to_string(from + text.find(static_cast<char>(kRs))) +
                      " is read as field text, and the command runs on past it");
            rsSaid = true;
        }
        return us;
    };
    auto cut = [&]() {
        error(start, name, "cut off: the stream ends before its RS (status 5)");
        stopped_ = true;
        return s_.size();
    };
    std::string_view text;
    size_t j = field(body, text);
    if (j >= s_.size()) return cut();
    // The count as parseNumberText reads it: spaces, a sign, digits.
    size_t k = 0;
    while (k < text.size() && (text[k] == ' ' || text[k] == '\t')) ++k;
    bool negative = false;
    if (k < text.size() && (text[k] == '+' || text[k] == '-')) negative = text[k++] == '-';
    long long count = 0;
    size_t digits = 0;
    while (k < text.size() && isDigit(text[k])) {
        // Further digits are passed over once the count has reached 100000, so it cannot overflow
        // and still lies well above the limit of 78.
        if (count < 100000) count = count * 10 + (text[k] - '0');
        ++k;
        ++digits;
    }
    // Left out after an RS was reported, because the text then runs past the command and is no
    // sensible thing to quote.
    if (!rsSaid && (digits == 0 || k != text.size())) {
        error(start, name, "field 1, the count, is " + shown(text) + ", not a number");
    }
    // A negative count makes the loop below take no fields.
    if (negative) count = -count;
    // Reading goes on with the count as given, so the loop still uses up that many fields and
    // finds the end of the command behind them.
    if (count > 78) error(start, name, "field 1, the count, is " + std::to_string(count) + "; at most 78 stops");
    ++j;
    bool codeSaid = false;
    for (long long i = 0; i < count; ++i) {
        const size_t from = j;
        j = field(from, text);
        if (j >= s_.size()) return cut();
        if (!rsSaid && !codeSaid && (text.size() != 2 || !isHexDigit(text[0]) || !isHexDigit(text[1]))) {
            error(start, name,
                  "field " + std::to_string(i + 2) + " is " + shown(text) + ", not a code of two hexadecimal digits");
            codeSaid = true;
        }
        ++j;
    }
    const size_t end = findByte(j, kRs);
    if (end == s_.size()) return cut();
    if (end > j && !rsSaid) warning(start, name, "has more fields than its count; they are ignored");
    return end + 1;
}

// Checks the one field the mode makes use of, or, for the remaining modes, looks ahead for the
// command that closes the text. Looking ahead does not move the reading offset: known() returns
// the end of this command, and run() checks the text afterwards.
void Checker::alignment(const CommandSpec& spec, const Parts& p, size_t start) {
    const std::string name = spec.name;
    const bool centre = spec.code == 0x6283;
    const FieldValue mode = readField(p, 0, false);
    if (mode.present && !mode.number) {
        error(start, name, "field 1, the mode, is " + shown(mode.text) + ", not a number");
    }
    const int m = mode.value;
    // Called for its findings only. It returns nothing, so "return count(1)" checks field 2 and
    // ends the method.
    auto count = [&](size_t k) {
        int v = 0;
        number(name, p, k, start, 0, 32767, &v);
    };
    fieldCount(spec, p, start, 3);
    // Which field counts depends on both command and mode: mode 1 uses field 2 when centring and
    // field 3 otherwise, mode 44 the other way round, mode 46 field 3 in both. A missing mode is
    // -1 and falls through to the search.
    if (centre && m == 1) return count(1);
    if (centre && (m == 44 || m == 46)) return count(2);
    if (!centre && m == 1) return count(2);
    if (!centre && m == 44) return count(1);
    if (!centre && m == 46) return count(2);
    // The text up to the closing command, as the filter collects it.
    size_t j = p.end + 1;
    size_t collected = 0;
    while (true) {
        // Looks for GS rather than ESC, so the ESC before it counts towards the 500 bytes as part
        // of the text.
        while (j < s_.size() && collected < kCollectionBlock && at(j) != kGs) {
            ++j;
            ++collected;
        }
        if (j >= s_.size() || collected >= kCollectionBlock) break;
        const size_t gs = j++;
        ++collected;
        while (j < s_.size() && collected < kCollectionBlock && at(j) != kRs) {
            ++j;
            ++collected;
        }
        if (j >= s_.size()) break;
        ++j;
        ++collected;
        // j stands behind the RS here, so the length is j - gs - 2: with GS at 10 and the RS at
        // 14, j is 15 and three bytes remain. They must equal the name exactly, so a closing
        // command with fields does not match.
        const std::string_view token = s_.substr(gs + 1, j - gs - 2);
        if (token == "ECT" || token == "EAT" || (!centre && token == "HNL")) return;
        if (collected >= kCollectionBlock) break;
    }
    warning(start, name,
            std::string("no closing ") + (centre ? "{ECT} or {EAT}" : "{EAT}, {ECT} or {HNL}") +
                (j >= s_.size() ? " before the end of the stream" : " within the 500 bytes the filter looks at") +
                ": nothing is " + (centre ? "centred" : "aligned"));
}

// Checks the five fields in front, skips to the RS, and then reads the header or footer text
// itself up to its closing command, because other rules hold there than in the body: short lines,
// at most two of them, and few commands that work.
size_t Checker::pageText(const CommandSpec& spec, size_t start, size_t body) {
    const std::string name = spec.name;
    const char* kind = spec.behaviour == Behaviour::pageHeader ? "page header" : "page footer";
    size_t j = body;
    std::string_view numberText;
    for (int k = 0; k < 5; ++k) {
        const size_t us = findByte(j, kUs);
        const std::string_view field = s_.substr(j, us - j);
        const size_t rs = field.find(static_cast<char>(kRs));
        // An RS inside a field is reported, but reading goes on to the US as the filter's does.
        // Only a missing US ends the check.
        if (us >= s_.size() || rs != std::string_view::npos) {
            error(start, name,
                  "reads five fields, each ended by US, and field " + std::to_string(k + 1) +
                      " is not: the filter reads on past the command's RS");
            if (us >= s_.size()) {
                stopped_ = true;
                return s_.size();
            }
        }
        if (k == 4) numberText = field;
        j = us + 1;
    }
    // The number is a run of digits with spaces, tabs and one sign allowed before it; something
    // left over after the digits makes it bad.
    size_t k = 0;
    while (k < numberText.size() && (numberText[k] == ' ' || numberText[k] == '\t')) ++k;
    if (k < numberText.size() && (numberText[k] == '+' || numberText[k] == '-')) ++k;
    const size_t digitsFrom = k;
    while (k < numberText.size() && isDigit(numberText[k])) ++k;
    if (k == digitsFrom || k != numberText.size()) {
        error(start, name, "field 5, the number, is " + shown(numberText) + ", not a number");
    }
    j = findByte(j, kRs);
    if (j >= s_.size()) {
        error(start, name, "cut off: the stream ends before its RS");
        stopped_ = true;
        return s_.size();
    }
    ++j;
    // The text, one line at a time.
    int line = 1;
    // What the current line holds so far, counted as the filter stores it; fullSaid goes with it,
    // and both start afresh at a line end.
    int stored = 0;
    bool fullSaid = false;
    while (true) {
        if (j >= s_.size()) {
            error(start, name,
                  std::string("the ") + kind + " text has no closing {HFX}: the run ends with status 5");
            stopped_ = true;
            return s_.size();
        }
        const uint8_t c = at(j);
        if (c != kEsc && (c < 32 || c > 127)) {
            j = droppedBytes(j);
            continue;
        }
        if (c != kEsc) {
            // The test comes before the character is added, so a '#' met at 69 brings the count to
            // 72 and the character after it is the first one dropped.
            if (stored >= kPageLineLimit) {
                if (!fullSaid) {
                    warning(j, name,
                            "line " + std::to_string(line) + " of the " + kind +
                                " is longer than 70 characters; the rest up to the next command is dropped");
                    fullSaid = true;
                }
                ++j;
                continue;
            }
            // A '#' takes the room of three characters, as the command with code 0x3A10 does
            // below.
            stored += c == '#' ? 3 : 1;
            ++j;
            continue;
        }
        // Unlike in the body, this ends the text and not the run, so stopped_ stays unset and
        // run() goes on behind the next RS.
        if (j + 1 >= s_.size() || at(j + 1) != kGs) {
            warning(j, name,
                    std::string("an ESC without GS in the ") + kind +
                        " text ends it: what follows up to the next RS is dropped (the run ends with status 12)");
            const size_t end = findByte(j + 1, kRs);
            return std::min(end + 1, s_.size());
        }
        if (j + 5 > s_.size()) {
            error(j, nameOf(s_, j + 2), "a command cut off in its name: the run ends with status 5");
            stopped_ = true;
            return s_.size();
        }
        const TokenCode code = packToken(at(j + 2), at(j + 3), at(j + 4));
        const std::string inner = nameOf(s_, j + 2);
        const size_t commandAt = j;
        j += 5;
        // These two codes end a line. An empty line does not move the line number on. The warning
        // comes when a second line with text is ended, since what follows would overwrite it; line
        // stays at 2.
        if (code == 0x31C8 || code == 0x31D3) {
            if (line == 1 && stored > 0) {
                line = 2;
            } else if (line == 2 && stored > 0) {
                warning(commandAt, inner,
                        std::string("a third line of the ") + kind + " takes the place of the second");
            }
            stored = 0;
            fullSaid = false;
            // j may now be one past the stream's size; the test at the head of the loop covers
            // that.
            ++j;  // the filter takes one byte as the command's RS
            continue;
        }
        if (code == 0x60C8) {
            const size_t end = findByte(j, kRs);
            return std::min(end + 1, s_.size());
        }
        if (code == 0x3A10) {
            stored += 3;
            // Nested commands are skipped along with this one, while the commands below end at the
            // first RS.
            j = skipNested(j);
            continue;
        }
        if (code == 0x5EF7) {
            ++stored;
            // The byte at j is the character itself, so the search starts behind it and an RS in
            // that position is not taken for the end, as with the literal character in known().
            j = std::min(findByte(j + 1, kRs) + 1, s_.size());
            continue;
        }
        if (code == 0x6283) {
            warning(commandAt, inner, std::string("in the ") + kind + " text sets its number to 0");
        } else {
            warning(commandAt, inner, std::string("has no effect in the ") + kind + " text; it is dropped");
        }
        // Commands without effect here are passed over to their first RS, and the line keeps its
        // count.
        j = std::min(findByte(j, kRs) + 1, s_.size());
    }
}

}  // namespace

// Makes a new Checker for each call, so no layout or count carries over from one stream to the
// next. map may be null, and the findings then have no place in the notation and joining line ends
// are not reported.
CheckResult check(std::string_view stream, const SourceMap* map) { return Checker(stream, map).run(); }

// Gives one line such as "mrxt: a.txt:3:5: byte 17: error: ..." and leaves out line and column
// when the place has no line above 0, and the command when the finding names none.
std::string formatFinding(const Finding& f, std::string_view file) {
    std::string out = "mrxt: ";
    out += file;
    if (f.place.line > 0) out += ":" + std::to_string(f.place.line) + ":" + std::to_string(f.place.column);
    out += ": byte " + std::to_string(f.offset);
    out += f.severity == Severity::error ? ": error: " : ": warning: ";
    if (!f.command.empty()) out += f.command + ": ";
    out += f.message;
    return out;
}

}  // namespace mrxt::notation
