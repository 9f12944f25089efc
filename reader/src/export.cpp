// The exports' common part (formats, characters, the pass that measures the
// text) and the plain text export, line by line or laid out on pages.
#include <algorithm>

#include "blocks.h"
#include "mrxt/export.h"

namespace mrxt::reader {

namespace {

// The pictures a PC's screen showed for the control bytes 1 to 31 and 127.
constexpr const char* kPictures[32] = {
    "\xEF\xBF\xBD", "\xE2\x98\xBA", "\xE2\x98\xBB", "\xE2\x99\xA5", "\xE2\x99\xA6", "\xE2\x99\xA3", "\xE2\x99\xA0",
    "\xE2\x80\xA2", "\xE2\x97\x98", "\t",           "\xE2\x97\x99", "\xE2\x99\x82", "\xE2\x99\x80", "\xE2\x99\xAA",
    "\xE2\x99\xAB", "\xE2\x98\xBC", "\xE2\x96\xBA", "\xE2\x97\x84", "\xE2\x86\x95", "\xE2\x80\xBC", "\xC2\xB6",
    "\xC2\xA7",     "\xE2\x96\xAC", "\xE2\x86\xA8", "\xE2\x86\x91", "\xE2\x86\x93", "\xE2\x86\x92", "\xE2\x86\x90",
    "\xE2\x88\x9F", "\xE2\x86\x94", "\xE2\x96\xB2", "\xE2\x96\xBC",
};
constexpr const char* kHousePicture = "\xE2\x8C\x82";  // 127
constexpr const char* kReplacement = "\xEF\xBF\xBD";

std::string suffixOf(std::string_view path) {
    size_t slash = path.rfind('/');
    size_t dot = path.rfind('.');
    if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash)) return "";
    std::string s(path.substr(dot + 1));
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// The characters of a line up to its last one that is not a plain space:
// the filter writes an empty line as one space, and spaces at a line's end
// are no text. A line that goes on in the next piece keeps them.
size_t textEnd(const Line& line) {
    size_t end = line.chars.size();
    if (line.cut) return end;
    while (end > 0 && line.chars[end - 1].byte == ' ' && line.chars[end - 1].flags == 0 && !line.chars[end - 1].stray) {
        --end;
    }
    return end;
}

// The plain text, line by line: a page break becomes a form feed in front
// of the next line, other command lines are left out.
bool writeText(Reader& reader, std::ostream& out, const CodePage& page) {
    Line line;
    while (reader.next(line)) {
        if (line.afterEndMark || line.closingSpace()) continue;
        if (line.command == Command::pageBreak) {
            out << '\f';
            continue;
        }
        if (line.isCommand()) continue;
        out << decodedText(line, page, 0, textEnd(line));
        if (!line.cut) out << '\n';
    }
    return !reader.failed();
}

std::string spaces(int n) { return std::string(static_cast<size_t>(std::max(0, n)), ' '); }

// The printed pages: each page has its page length in lines, the page header
// at the top and the footer at the bottom with the page number in place,
// the text indented by the left margin; pages are parted by form feeds.
class PageWriter {
public:
    PageWriter(std::ostream& out, const Header& header, const CodePage& page, bool lenient)
        : out_(out), header_(header), page_(page), g_(pageGeometry(header)) {
        if (lenient && (g_.length < 1 || g_.textLines < 1)) {
            Header standard = header;
            standard.pageLength = 66;
            standard.pageSetting2 = 6;
            standard.pageSetting4 = 6;
            g_ = pageGeometry(standard);
        }
        g_.rightMargin = std::max(g_.rightMargin, 0);
        g_.leftMargin = std::clamp(g_.leftMargin, 0, g_.rightMargin);
    }

    bool write(Reader& reader) {
        Pager pager(g_.textLines);
        Line line;
        top(1);
        while (reader.next(line)) {
            Pager::Place where;
            if (!pager.place(line, where)) continue;
            if (line.continued) {
                out_ << decodedText(line, page_, 0, textEnd(line));
                lineOpen_ = line.cut;
                if (!line.cut) out_ << '\n';
                continue;
            }
            if (where.newPage) {
                finishPage();
                out_ << '\f';
                top(where.page);
            }
            // A line of spaces is an empty line: no margin in front of it.
            if (const size_t end = textEnd(line); end > 0) {
                out_ << spaces(g_.leftMargin) << decodedText(line, page_, 0, end);
            }
            ++rows_;
            lineOpen_ = line.cut;
            if (!line.cut) out_ << '\n';
        }
        if (reader.failed()) return false;
        finishPage();
        return true;
    }

private:
    std::string pageLine(const TextField& field, int16_t number) {
        std::string text;
        for (char c : pageLineText(field, pageNumber_)) {
            Char ch;
            ch.byte = static_cast<uint8_t>(c);
            text += exportedCharacter(ch, page_);
        }
        int width = g_.rightMargin - g_.leftMargin + 1;
        int length = static_cast<int>(pageLineText(field, pageNumber_).size());
        int indent = g_.leftMargin;
        if (pageLineAlignment(number) == Alignment::centre && length < width) indent += (width - length) / 2;
        return text.empty() ? "" : spaces(indent) + text;
    }

    void top(int number) {
        pageNumber_ = number;
        rows_ = 0;
        for (int i = 0; i < g_.top; ++i) {
            if (i < g_.headerLines) out_ << pageLine(header_.headerLines[i], header_.headerNumber);
            out_ << '\n';
        }
    }

    void finishPage() {
        if (lineOpen_) out_ << '\n';
        lineOpen_ = false;
        for (; rows_ < g_.textLines; ++rows_) out_ << '\n';
        for (int i = 0; i < g_.bottom; ++i) {
            int footer = i - (g_.bottom - g_.footerLines);
            if (footer >= 0) out_ << pageLine(header_.footerLines[footer], header_.footerNumber);
            out_ << '\n';
        }
    }

    std::ostream& out_;
    const Header& header_;
    const CodePage& page_;
    PageGeometry g_;
    int pageNumber_ = 1;
    int rows_ = 0;
    bool lineOpen_ = false;
};

}  // namespace

std::string_view exportedCharacter(const Char& c, const CodePage& page) {
    if (c.stray) return kReplacement;
    if (c.byte < 32) return kPictures[c.byte];
    if (c.byte == 127) return kHousePicture;
    return page.utf8(c.byte);
}

std::string decodedText(const Line& line, const CodePage& page, size_t from, size_t to) {
    std::string out;
    out.reserve(to - from);
    for (size_t i = from; i < to; ++i) out += exportedCharacter(line.chars[i], page);
    return out;
}

std::optional<Format> formatNamed(std::string_view name) {
    if (name == "text" || name == "txt" || name == "plain") return Format::text;
    if (name == "markdown" || name == "md") return Format::markdown;
    if (name == "html") return Format::html;
    return std::nullopt;
}

std::optional<Format> formatOfPath(std::string_view path) {
    std::string suffix = suffixOf(path);
    if (suffix == "txt" || suffix == "text") return Format::text;
    if (suffix == "md" || suffix == "markdown") return Format::markdown;
    if (suffix == "html" || suffix == "htm") return Format::html;
    return std::nullopt;
}

bool exportDocument(Reader& reader, std::ostream& out, const ExportOptions& options, std::string& error) {
    const CodePage& page = options.codePage != nullptr ? *options.codePage : CodePage::standard();
    bool ok = false;
    switch (options.format) {
        case Format::text:
            ok = options.pages ? PageWriter(out, reader.layout().header, page, options.lenient).write(reader)
                               : writeText(reader, out, page);
            break;
        case Format::markdown:
        case Format::html:
            ok = writeBlocks(reader, out, options, page);
            break;
    }
    if (!ok) error = reader.failure();
    return ok;
}

}  // namespace mrxt::reader
