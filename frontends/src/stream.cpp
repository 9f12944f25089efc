#include "stream.h"

#include <algorithm>

namespace mrxt::frontends::detail {

namespace {
constexpr char kEsc = 27, kGs = 29, kUs = 31, kRs = 30;
}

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
    // sequence starts one.
    int column = 1;
    for (size_t i = start; i < at; ++i) {
        if ((static_cast<uint8_t>(text_[i]) & 0xC0) != 0x80) ++column;
    }
    m.column = column;
    return m;
}

}  // namespace mrxt::frontends::detail
