// Decoding a stream into the notation and encoding the notation back.
//
// A command's bytes after its name fall into parts: each part up to a US is a
// field, written after '|'; the part that the RS ends (or the end of the
// stream, for a command cut off) is written after ':' when it holds anything.
// Since '|' stands before a field whose end the decoder meets only later, the
// decoder first finds how every part ends, then writes.
#include <algorithm>
#include <cstdio>

#include "mrxt/notation.h"
#include "stream_bytes.h"

namespace mrxt::notation {

namespace {

enum class PartEnd : uint8_t { field, last, emptyLast };

// A command starts at i: ESC, GS and three name bytes.
bool commandAt(std::string_view s, size_t i) {
    return s[i] == kEsc && i + 5 <= s.size() && static_cast<uint8_t>(s[i + 1]) == kGs;
}

// How each part of each command ends, in the order in which the parts begin.
std::vector<PartEnd> findPartEnds(std::string_view s) {
    std::vector<PartEnd> ends;
    struct Open {
        size_t part;
        size_t start;
    };
    std::vector<Open> open;
    size_t i = 0;
    while (i < s.size()) {
        if (commandAt(s, i)) {
            open.push_back({ends.size(), i + 5});
            ends.push_back(PartEnd::emptyLast);
            i += 5;
            continue;
        }
        if (!open.empty()) {
            const auto c = static_cast<uint8_t>(s[i]);
            if (c == kUs) {
                ends[open.back().part] = PartEnd::field;
                open.back() = {ends.size(), i + 1};
                ends.push_back(PartEnd::emptyLast);
            } else if (c == kRs) {
                ends[open.back().part] = i == open.back().start ? PartEnd::emptyLast : PartEnd::last;
                open.pop_back();
            }
        }
        ++i;
    }
    for (const Open& o : open) ends[o.part] = s.size() == o.start ? PartEnd::emptyLast : PartEnd::last;
    return ends;
}

void appendHex(std::string& out, uint8_t c) {
    char buffer[5];
    std::snprintf(buffer, sizeof buffer, "\\x%02X", c);
    out += buffer;
}

// One byte as text (inCommand: inside a command's parts, where '|' and ':'
// are marks too).
void appendByte(std::string& out, uint8_t c, bool inCommand) {
    switch (c) {
        case '{':
        case '}':
        case '\\':
            out += '\\';
            out += static_cast<char>(c);
            return;
        case '|':
        case ':':
            if (inCommand) out += '\\';
            out += static_cast<char>(c);
            return;
        case '\n':
            out += "\\n";
            return;
        case '\r':
            out += "\\r";
            return;
        case '\t':
            out += "\\t";
            return;
        default:
            break;
    }
    if (c < 32 || c > 126) {
        appendHex(out, c);
    } else {
        out += static_cast<char>(c);
    }
}

// A name byte: printable characters other than the marks stand as they are.
void appendNameByte(std::string& out, uint8_t c) {
    if (c > 32 && c < 127 && c != '{' && c != '}' && c != '|' && c != ':' && c != '\\') {
        out += static_cast<char>(c);
    } else {
        appendHex(out, c);
    }
}

void openPart(std::string& out, PartEnd end) {
    if (end == PartEnd::field) out += '|';
    if (end == PartEnd::last) out += ':';
}

}  // namespace

std::string decode(std::string_view s) {
    const std::vector<PartEnd> ends = findPartEnds(s);
    std::string out;
    out.reserve(s.size() + s.size() / 4);
    std::vector<TokenCode> open;  // codes of the commands open at this point
    size_t part = 0;
    size_t i = 0;
    while (i < s.size()) {
        if (commandAt(s, i)) {
            out += '{';
            for (size_t k = 2; k < 5; ++k) appendNameByte(out, static_cast<uint8_t>(s[i + k]));
            open.push_back(packToken(static_cast<uint8_t>(s[i + 2]), static_cast<uint8_t>(s[i + 3]),
                                     static_cast<uint8_t>(s[i + 4])));
            openPart(out, ends[part++]);
            i += 5;
            continue;
        }
        const auto c = static_cast<uint8_t>(s[i]);
        if (!open.empty() && c == kUs) {
            openPart(out, ends[part++]);
        } else if (!open.empty() && c == kRs) {
            out += '}';
            const TokenCode code = open.back();
            open.pop_back();
            if (open.empty()) {
                const CommandSpec* spec = findCommand(code);
                if (spec != nullptr && spec->endsLine) out += '\n';
            }
        } else {
            appendByte(out, c, !open.empty());
        }
        ++i;
    }
    return out;
}

static std::vector<size_t> lineStartsOf(std::string_view text) {
    std::vector<size_t> starts(1, 0);
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n') starts.push_back(i + 1);
    }
    return starts;
}

Place SourceMap::placeOfNotation(size_t notationOffset) const {
    if (lineStarts.empty()) return {};
    auto after = std::upper_bound(lineStarts.begin(), lineStarts.end(), notationOffset);
    const size_t line = static_cast<size_t>(after - lineStarts.begin());  // >= 1: lineStarts[0] is 0
    return {line, notationOffset - lineStarts[line - 1] + 1};
}

Place SourceMap::placeOf(size_t streamOffset) const {
    if (origin.empty()) return placeOfNotation(0);
    return placeOfNotation(origin[std::min(streamOffset, origin.size() - 1)]);
}

namespace {

enum class InCommand : uint8_t { afterName, field, last };

class Encoder {
public:
    Encoder(std::string_view text, std::string& out, SourceMap* map) : text_(text), out_(out), map_(map) {}

    bool run(EncodeError* error);

private:
    bool fail(size_t at, std::string message) {
        failedAt_ = at;
        message_ = std::move(message);
        return false;
    }
    void put(uint8_t c, size_t from) {
        out_ += static_cast<char>(c);
        if (map_ != nullptr) map_->origin.push_back(static_cast<uint32_t>(from));
    }
    // One unit of text or of a name at i: a character or an escape. Sets
    // `c` and moves i past it.
    bool unit(size_t& i, uint8_t& c);
    bool name(size_t& i, size_t open);
    bool content(size_t at);  // a text unit may stand here

    std::string_view text_;
    std::string& out_;
    SourceMap* map_;
    std::vector<InCommand> open_;
    size_t failedAt_ = 0;
    std::string message_;
};

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool Encoder::unit(size_t& i, uint8_t& c) {
    if (text_[i] != '\\') {
        c = static_cast<uint8_t>(text_[i++]);
        return true;
    }
    if (i + 1 >= text_.size()) return fail(i, "a backslash at the end; write \\\\ for a backslash");
    const char e = text_[i + 1];
    switch (e) {
        case '{':
        case '}':
        case '\\':
        case '|':
        case ':':
            c = static_cast<uint8_t>(e);
            break;
        case 'n':
            c = '\n';
            break;
        case 'r':
            c = '\r';
            break;
        case 't':
            c = '\t';
            break;
        case 'x': {
            const int high = i + 2 < text_.size() ? hexValue(text_[i + 2]) : -1;
            const int low = i + 3 < text_.size() ? hexValue(text_[i + 3]) : -1;
            if (high < 0 || low < 0) return fail(i, "\\x takes two hexadecimal digits, as in \\x1B");
            c = static_cast<uint8_t>(high * 16 + low);
            i += 4;
            return true;
        }
        default: {
            std::string shown = e >= 33 && e < 127 ? std::string(1, e) : "that character";
            return fail(i, "unknown escape \\" + shown +
                               "; the escapes are \\{ \\} \\\\ \\| \\: \\n \\r \\t and \\xHH");
        }
    }
    i += 2;
    return true;
}

bool Encoder::name(size_t& i, size_t open) {
    uint8_t chars[3];
    for (uint8_t& c : chars) {
        if (i >= text_.size()) {
            // Cut off in the name: as the stream ends, so does the notation.
            return fail(open, "a command name has three characters; this one is cut off by the end");
        }
        const char at = text_[i];
        if (at == '{' || at == '}' || at == '|' || at == ':' || at == '\n' || at == '\r') {
            return fail(i, "a command name has three characters, as in {HNL}; write \\" +
                               std::string(1, at == '\n' ? 'n' : at == '\r' ? 'r' : at) + " for that one");
        }
        if (!unit(i, c)) return false;
    }
    put(kEsc, open);
    put(kGs, open);
    for (uint8_t c : chars) put(c, open);
    return true;
}

bool Encoder::content(size_t at) {
    if (!open_.empty() && open_.back() == InCommand::afterName) {
        return fail(at, "after a command's name comes '|' (a field), ':' (its last part) or '}'");
    }
    return true;
}

bool Encoder::run(EncodeError* error) {
    size_t i = 0;
    bool lastWasWord = false;  // outside commands, the last unit was text other than a space
    size_t pendingJoin = std::string_view::npos;
    auto result = [&](bool ok) {
        if (!ok && error != nullptr) {
            SourceMap lines;
            lines.lineStarts = lineStartsOf(text_);
            error->place = lines.placeOfNotation(failedAt_);
            error->message = message_;
        }
        return ok;
    };
    while (i < text_.size()) {
        const char at = text_[i];
        const size_t start = i;
        if (at == '\n' || at == '\r') {
            if (open_.empty() && lastWasWord && pendingJoin == std::string_view::npos) pendingJoin = i;
            ++i;
            continue;
        }
        const bool word = open_.empty() && at != '{' && at != '}' && at != ' ';
        if (pendingJoin != std::string_view::npos) {
            if (word && map_ != nullptr) map_->joins.push_back(pendingJoin);
            pendingJoin = std::string_view::npos;
        }
        lastWasWord = word;
        if (at == '{') {
            if (!content(i)) return result(false);
            ++i;
            if (!name(i, start)) return result(false);
            open_.push_back(InCommand::afterName);
            continue;
        }
        if (at == '}') {
            if (open_.empty()) return result(fail(i, "a '}' outside a command; write \\} for the character"));
            if (open_.back() == InCommand::field) put(kUs, i);
            put(kRs, i);
            open_.pop_back();
            ++i;
            continue;
        }
        if (!open_.empty() && (at == '|' || at == ':')) {
            InCommand& state = open_.back();
            if (state == InCommand::last) {
                return result(fail(i, std::string("the part after ':' is a command's last; write \\") + at +
                                          " for the character"));
            }
            if (state == InCommand::field) put(kUs, i);
            state = at == '|' ? InCommand::field : InCommand::last;
            ++i;
            continue;
        }
        if (!content(i)) return result(false);
        uint8_t c = 0;
        if (!unit(i, c)) return result(false);
        put(c, start);
    }
    // Commands the notation leaves open end with it, their open fields ended.
    for (auto it = open_.rbegin(); it != open_.rend(); ++it) {
        if (*it == InCommand::field) put(kUs, text_.size());
    }
    return result(true);
}

}  // namespace

bool encode(std::string_view notation, std::string& stream, EncodeError* error, SourceMap* map) {
    stream.clear();
    stream.reserve(notation.size());
    if (map != nullptr) *map = SourceMap{};
    Encoder encoder(notation, stream, map);
    if (!encoder.run(error)) return false;
    if (map != nullptr) map->lineStarts = lineStartsOf(notation);
    return true;
}

}  // namespace mrxt::notation
