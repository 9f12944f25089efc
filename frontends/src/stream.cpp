/*
 * Frames commands as bytes and turns places in the input into messages with line, column and
 * offset. A Source scans its text once for line starts and looks places up in that table; it holds
 * only a view, so the text must outlive it. WarningBound sends the warnings it keeps through the
 * same Source, and close() has to follow the last warn() to report the rest.
 */
#include "stream.h"

#include <algorithm>

namespace mrxt::frontends::detail {

namespace {
constexpr char kEsc = 27, kGs = 29, kUs = 31, kRs = 30;
}

// US ends each field rather than parting two: SFL with 0, 0 and 60 gives ESC GS SFL 0 US 0 US 60
// US RS. With no fields RS comes straight after the name.
void command(std::string& out, std::string_view name, std::initializer_list<std::string_view> fields) {
    out += kEsc;
    out += kGs;
    out += name;
    for (std::string_view f : fields) {
        out += f;
        out += kUs;
    }
    out += kRs;
}

void command(std::string& out, std::string_view name, const std::vector<std::string>& fields) {
    out += kEsc;
    out += kGs;
    out += name;
    for (const std::string& f : fields) {
        out += f;
        out += kUs;
    }
    out += kRs;
}

Source::Source(std::string_view text, int firstLine) : text_(text), firstLine_(firstLine) {
    starts_.push_back(0);
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n') starts_.push_back(i + 1);
    }
}

Message Source::message(bool error, Place place, std::string text) const {
    Message m;
    m.error = error;
    m.text = std::move(text);
    int index = place.line - firstLine_;
    if (place.line <= 0 || index < 0 || static_cast<size_t>(index) >= starts_.size()) return m;
    m.line = place.line;
    size_t start = starts_[static_cast<size_t>(index)];
    size_t end = static_cast<size_t>(index) + 1 < starts_.size() ? starts_[static_cast<size_t>(index) + 1] : text_.size();
    size_t at = start + static_cast<size_t>(std::max(place.byteColumn, 1) - 1);
    at = std::min(at, end);
    m.offset = at;
    // The column in characters: every byte that does not continue a UTF-8
    // sequence starts one. A place further along the line than the last one
    // goes on from there.
    size_t from = start;
    int column = 1;
    if (lastIndex_ == static_cast<size_t>(index) && lastAt_ <= at) {
        from = lastAt_;
        column = lastColumn_;
    }
    for (size_t i = from; i < at; ++i) {
        // In a line of "a", a two-byte character and "b", byte column 4 has three bytes before it,
        // one of them a continuation byte, so the column is 3.
        if ((static_cast<uint8_t>(text_[i]) & 0xC0) != 0x80) ++column;
    }
    lastIndex_ = static_cast<size_t>(index);
    lastAt_ = at;
    lastColumn_ = column;
    m.column = column;
    return m;
}

void WarningBound::warn(const Source& source, Place place, std::string text, std::vector<Message>& messages) {
    if (kept_ < kKept) {
        ++kept_;
        messages.push_back(source.message(false, place, std::move(text)));
        return;
    }
    if (more_ == 0) firstMore_ = place;
    ++more_;
}

void WarningBound::close(const Source& source, std::string_view what, std::vector<Message>& messages) {
    if (more_ == 0) return;
    messages.push_back(
        source.message(false, firstMore_, std::to_string(more_) + " more like this (" + std::string(what) + ")"));
    more_ = 0;
}

}  // namespace mrxt::frontends::detail
