// The printed page: the geometry a header gives, the page header and footer
// lines with their page numbers, and the placing of lines on pages.
#include <algorithm>

#include "mrxt/reader.h"

namespace mrxt::reader {

namespace {

int linesInUse(const TextField* lines) {
    if (lines[1].length > 0) return 2;
    return lines[0].length > 0 ? 1 : 0;
}

}  // namespace

PageGeometry pageGeometry(const Header& header) {
    PageGeometry g;
    g.length = header.pageLength;
    g.headerLines = linesInUse(header.headerLines);
    g.footerLines = linesInUse(header.footerLines);
    g.top = std::max<int>({0, header.pageSetting2, g.headerLines});
    g.bottom = std::max<int>({0, header.pageSetting4, g.footerLines});
    g.textLines = g.length - g.top - g.bottom;
    g.leftMargin = header.leftMargin;
    g.rightMargin = header.rightMargin;
    return g;
}

Alignment pageLineAlignment(int16_t number) { return number == 0 ? Alignment::centre : Alignment::left; }

std::string pageLineText(const TextField& line, int page) {
    static const std::string mark = "*1*";
    const std::string number = std::to_string(page);
    std::string out;
    size_t from = 0;
    for (size_t at; (at = line.text.find(mark, from)) != std::string::npos; from = at + mark.size()) {
        out.append(line.text, from, at - from);
        out += number;
    }
    out.append(line.text, from, std::string::npos);
    return out;
}

Pager::Pager(int textLines) : textLines_(std::max(1, textLines)) {}

bool Pager::place(const Line& line, Place& where) {
    if (line.afterEndMark) return false;
    if (line.continued) {
        where.page = page_;
        where.row = std::max(0, row_ - 1);
        where.newPage = false;
        return true;  // the rest of the line stands where its start stands
    }
    if (line.command == Command::pageBreak) {
        breakPending_ = true;
        return false;
    }
    if (line.isCommand()) return false;
    // The space that the filter writes between a last line end and the
    // end-of-text byte (the only line without a line end) is no line of the
    // text: after a closing page break it would make a page of its own.
    if (line.closingSpace()) return false;
    where.newPage = false;
    if (breakPending_ || row_ >= textLines_) {
        ++page_;
        row_ = 0;
        breakPending_ = false;
        where.newPage = true;
    }
    where.page = page_;
    where.row = row_++;
    return true;
}

}  // namespace mrxt::reader
