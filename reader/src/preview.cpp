// The page preview: the document's pages laid out by the Pager and drawn as
// HTML sheets on a grid of columns and lines.
//
// Every line is placed absolutely at its row and first column; inside it the
// characters follow one another, each one column wide: the font's own advance
// is corrected to a column by the letter spacing, and a character that may
// come from another font (anything outside ASCII) gets a box one column wide
// of its own, so no line drifts off the grid whatever fonts the browser has.
#include "mrxt/preview.h"

#include <algorithm>
#include <cstdio>
#include <string_view>
#include <vector>

namespace mrxt::reader {

namespace {

constexpr int kPaperColumns = 85;  // 8.5 inches at 10 characters to the inch
constexpr int kDefaultTextLines = 54;  // of a default page: 66 lines, 6 above and 6 below the text
constexpr double kPointsPerColumn = 7.2;
constexpr double kPointsPerLine = 12;

// One printed line of a sheet: a body line or a page header or footer line.
struct Placed {
    int row = 0;
    int column = 0;
    const std::vector<Char>* chars = nullptr;  // a body line
    std::string text;                           // a page line (when chars is nullptr)
};

// Command lines that stand between two printed lines (before `row`).
struct Mark {
    int row = 0;
    std::vector<std::string> texts;
};

struct Sheet {
    std::vector<Placed> lines;
    std::vector<Mark> marks;
};

struct Plan {
    PageGeometry geometry;
    std::vector<Sheet> sheets;
    int columns = kPaperColumns;
    int lines = 66;        // of a sheet
    size_t behindEnd = 0;  // lines after the end-of-text byte, not drawn
};


// A centred page line stands in the middle of the columns from the left to
// the right margin, both included (as in the text export's pages).
int pageLineColumn(const PageGeometry& g, Alignment alignment, size_t length) {
    int left = std::max(0, g.leftMargin);
    if (alignment == Alignment::left) return left;
    int room = g.rightMargin - g.leftMargin + 1 - static_cast<int>(length);
    return left + std::max(0, room / 2);
}

// The page header or footer lines in use (geometry's count of them) from
// `firstRow` on.
void addPageLines(Sheet& sheet, const PageGeometry& g, const TextField (&fields)[2], int count, int16_t number,
                  int firstRow, int page) {
    for (int i = 0; i < count && i < 2; ++i) {
        Placed p;
        p.text = pageLineText(fields[i], page);
        p.row = firstRow + i;
        p.column = pageLineColumn(g, pageLineAlignment(number), p.text.size());
        sheet.lines.push_back(std::move(p));
    }
}

Plan plan(const Document& document) {
    Plan out;
    const Header& h = document.layout.header;
    out.geometry = pageGeometry(h);
    PageGeometry& g = out.geometry;
    // A header whose numbers leave no line for the text (drawn only when the
    // caller draws broken documents): the pages get the text lines of a
    // default page, between the lines the header keeps above and below.
    if (g.textLines < 1) {
        g.textLines = kDefaultTextLines;
        g.length = g.top + g.textLines + g.bottom;
    }
    out.lines = g.length;
    Pager pager(g.textLines);
    out.sheets.emplace_back();
    int rowsOnPage = 0;
    for (const Line& line : document.lines) {
        if (line.afterEndMark) {
            ++out.behindEnd;
            continue;
        }
        Pager::Place where;
        if (!pager.place(line, where)) {
            if (!line.isCommand()) continue;
            Sheet& sheet = out.sheets.back();
            int row = g.top + rowsOnPage;
            if (sheet.marks.empty() || sheet.marks.back().row != row) sheet.marks.push_back({row, {}});
            sheet.marks.back().texts.push_back(line.bytes());
            continue;
        }
        while (static_cast<int>(out.sheets.size()) < where.page) out.sheets.emplace_back();
        Sheet& sheet = out.sheets.back();
        if (line.continued && !sheet.lines.empty() && sheet.lines.back().chars) {
            // The rest of a line too long for one piece: it goes on where its
            // start ends.
            Placed p = sheet.lines.back();
            p.column += static_cast<int>(p.chars->size());
            p.chars = &line.chars;
            sheet.lines.push_back(p);
            continue;
        }
        rowsOnPage = where.row + 1;
        Placed p;
        p.row = g.top + where.row;
        p.column = std::max(0, g.leftMargin);
        p.chars = &line.chars;
        sheet.lines.push_back(p);
    }
    while (static_cast<int>(out.sheets.size()) < pager.pages()) out.sheets.emplace_back();
    for (size_t i = 0; i < out.sheets.size(); ++i) {
        int page = static_cast<int>(i) + 1;
        addPageLines(out.sheets[i], g, h.headerLines, g.headerLines, h.headerNumber, 0, page);
        addPageLines(out.sheets[i], g, h.footerLines, g.footerLines, h.footerNumber, out.lines - g.footerLines, page);
    }
    for (Sheet& sheet : out.sheets) {
        // In the order of the rows, so that the text reads from the top down
        // (to a screen reader, and when copied).
        std::stable_sort(sheet.lines.begin(), sheet.lines.end(),
                         [](const Placed& a, const Placed& b) { return a.row < b.row; });
        for (const Placed& p : sheet.lines) {
            size_t width = p.chars ? p.chars->size() : p.text.size();
            out.columns = std::max<int>(out.columns, p.column + static_cast<int>(width));
        }
    }
    return out;
}

// --- writing HTML -----------------------------------------------------------

void escapeInto(std::string& out, std::string_view text) {
    for (char ch : text) {
        switch (ch) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&#39;"; break;
        default: out += ch;
        }
    }
}

void appendCodePoint(std::string& out, unsigned cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// Text of unknown origin (a file name) as valid UTF-8 without control
// characters: each byte that does not begin a well-formed sequence becomes
// U+FFFD, and so does each control character.
std::string cleanText(std::string_view text) {
    std::string out;
    size_t i = 0;
    auto byte = [&](size_t at) { return static_cast<unsigned char>(text[at]); };
    while (i < text.size()) {
        unsigned b = byte(i);
        size_t n = b < 0x80 ? 1 : (b & 0xE0) == 0xC0 ? 2 : (b & 0xF0) == 0xE0 ? 3 : (b & 0xF8) == 0xF0 ? 4 : 0;
        unsigned cp = n == 1 ? b : n == 2 ? (b & 0x1F) : n == 3 ? (b & 0x0F) : (b & 0x07);
        bool ok = n > 0 && i + n <= text.size();
        for (size_t k = 1; ok && k < n; ++k) {
            ok = (byte(i + k) & 0xC0) == 0x80;
            cp = (cp << 6) | (byte(i + k) & 0x3F);
        }
        static constexpr unsigned kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
        ok = ok && cp >= kLeast[n] && cp <= 0x10FFFF && (cp < 0xD800 || cp > 0xDFFF);
        if (!ok) {
            appendCodePoint(out, 0xFFFD);
            ++i;
            continue;
        }
        if (cp < 0x20 || (cp >= 0x7F && cp < 0xA0)) {
            appendCodePoint(out, 0xFFFD);
        } else {
            escapeInto(out, text.substr(i, n));
        }
        i += n;
    }
    return out;
}

// What one body or page-line byte looks like on the sheet. Control bytes,
// which reach the body only through commands that copy bytes, are drawn as
// their control pictures, faintly, so that every byte keeps its column.
void appendByte(std::string& out, uint8_t b, const CodePage& codePage) {
    if (b < 0x20) {
        out += "<i class=\"w c\">";
        appendCodePoint(out, 0x2400 + b);
        out += "</i>";
    } else if (b == 0x7F) {
        out += "<i class=\"w c\">\u2421</i>";
    } else if (b < 0x80) {
        escapeInto(out, std::string_view(reinterpret_cast<const char*>(&b), 1));
    } else {
        out += "<i class=\"w\">";
        escapeInto(out, codePage.utf8(b));
        out += "</i>";
    }
}

std::string flagClasses(uint8_t flags) {
    std::string out;
    for (uint8_t bit = 1; bit <= 8; bit <<= 1) {
        if ((flags & bit) == 0) continue;
        if (!out.empty()) out += ' ';
        out += 'f';
        out += static_cast<char>('0' + bit);
    }
    return out;
}

void appendChars(std::string& out, const std::vector<Char>& chars, const CodePage& codePage) {
    size_t i = 0;
    while (i < chars.size()) {
        uint8_t flags = chars[i].flags;
        bool open = flags != 0;
        if (open) out += "<span class=\"" + flagClasses(flags) + "\">";
        for (; i < chars.size() && chars[i].flags == flags; ++i) {
            const Char& c = chars[i];
            if (c.stray) {
                out += "<i class=\"w bad\" title=\"an attribute byte without its character\">\uFFFD</i>";
            } else {
                appendByte(out, c.byte, codePage);
            }
        }
        if (open) out += "</span>";
    }
}

void appendPageText(std::string& out, std::string_view text, const CodePage& codePage) {
    for (char ch : text) appendByte(out, static_cast<uint8_t>(ch), codePage);
}

// Bytes as plain text (for a command mark and its title): the characters of
// the code page, control bytes as their control pictures.
std::string plainText(std::string_view bytes, const CodePage& codePage) {
    std::string out;
    for (char ch : bytes) {
        auto b = static_cast<uint8_t>(ch);
        if (b < 0x20) {
            appendCodePoint(out, 0x2400 + b);
        } else if (b == 0x7F) {
            appendCodePoint(out, 0x2421);
        } else if (b < 0x80) {
            escapeInto(out, std::string_view(&ch, 1));
        } else {
            escapeInto(out, codePage.utf8(b));
        }
    }
    return out;
}

std::string number(double v) {
    char s[32];
    std::snprintf(s, sizeof s, "%.10g", v);
    return s;
}

const char kStyle[] = R"css(
:root { --col: 7.2pt; --row: 12pt; }
* { box-sizing: border-box; }
html { background: #d9d6cf; color: #111; }
body { margin: 0; font: 14px/1.4 system-ui, sans-serif; }
.bar { position: sticky; top: 0; z-index: 2; display: flex; flex-wrap: wrap; gap: 0.4em 1.4em; align-items: baseline;
  padding: 0.5em 1em; background: #f4f2ee; border-bottom: 1px solid #b9b5ab; }
.bar h1 { font-size: 1em; margin: 0; }
.bar .legend > span { margin-right: 0.8em; }
.bar label { cursor: pointer; }
.problems { margin: 0; padding: 0.5em 2.5em; background: #fbe9e7; color: #8a1c0f; border-bottom: 1px solid #e0b4ad; }
main { padding: 24px 0; }
.sheet { position: relative; margin: 0 auto 24px; width: calc(var(--cols) * var(--col)); height: calc(var(--lines) * var(--row));
  background: #fff; box-shadow: 0 1px 3px rgba(0, 0, 0, 0.35); overflow: hidden; }
.ln { position: absolute; top: calc(var(--r) * var(--row)); left: calc(var(--c) * var(--col)); height: var(--row);
  margin: 0; white-space: pre;
  font-family: "Liberation Mono", "Cousine", "Courier New", "DejaVu Sans Mono", monospace; font-size: 12pt; line-height: var(--row); }
.ln, .ln span { letter-spacing: calc(var(--col) - 1ch); }
.ln .w { display: inline-block; width: var(--col); letter-spacing: 0; text-align: center; font-style: inherit; }
.ln .c { color: #8c8c8c; }
.ln .bad { color: #c62828; background: #fde0dc; }
.f1 { text-decoration: underline; }
.f2 { font-weight: bold; }
.f4 { font-style: italic; }
.f8 { position: relative; top: -0.3em; font-size: 75%; }
.f4.f8 { font-style: normal; top: 0.2em; }
.cmd { position: absolute; top: calc(var(--r) * var(--row)); left: 0; width: calc(var(--cmdcols) * var(--col));
  transform: translateY(-50%); padding-right: 0.6em; display: flex; justify-content: flex-end; gap: 0.8em;
  white-space: nowrap; overflow: hidden; font: 7pt/1 "DejaVu Sans Mono", monospace; color: #9a9a9a; }
.cmd span { flex: none; }
body:has(#show-commands:not(:checked)) .cmd { display: none; }
@media print {
  html, body { background: none; }
  .bar, .problems, .cmd { display: none; }
  main { padding: 0; }
  .sheet { margin: 0; box-shadow: none; }
  .sheet + .sheet { break-before: page; }
}
)css";

// What the attributes are, as the commands that set them are spelt: BUL
// underline, BBT bold, ITO italic, SPS superscript, and SBS, which sets the
// italic and the superscript flag together, subscript.
struct FlagLook {
    uint8_t flags;
    const char* name;
};
constexpr FlagLook kFlagLooks[] = {
    {1, "underlined"}, {2, "bold"}, {4, "italic"}, {8, "superscript"}, {4 | 8, "subscript"}};

void appendBar(std::string& out, const Plan& p, const Document& document, const CodePage& codePage,
               const std::string& title) {
    const PageGeometry& g = p.geometry;
    size_t pages = p.sheets.size();
    out += "<header class=\"bar\"><h1>" + title + "</h1>";
    out += "<span>" + std::to_string(pages) + (pages == 1 ? " page" : " pages") + " of " +
           std::to_string(g.length) + " lines, text from column " + std::to_string(g.leftMargin) + " to " +
           std::to_string(g.rightMargin) + ", code page " + std::to_string(codePage.number()) + "</span>";
    out += "<span class=\"legend\">";
    for (const FlagLook& f : kFlagLooks) {
        std::string list = flagList(f.flags);
        out += "<span>" + list + " <span class=\"" + flagClasses(f.flags) + "\">" + f.name + "</span></span>";
    }
    out += "</span>";
    out += "<label><input type=\"checkbox\" id=\"show-commands\" checked> show command lines</label>";
    if (p.behindEnd > 0) {
        out += "<span>" + std::to_string(p.behindEnd) +
               (p.behindEnd == 1 ? " line stands" : " lines stand") + " behind the end of the text, not shown</span>";
    }
    out += "</header>\n";
    const std::vector<Problem>& problems = document.layout.problems;
    if (!problems.empty()) {
        out += "<ul class=\"problems\">\n";
        for (const Problem& pr : problems) {
            out += "<li>offset " + std::to_string(pr.offset) + ": " + (pr.error ? "" : "warning: ") +
                   cleanText(pr.reason) + "</li>\n";
        }
        out += "</ul>\n";
    }
}

}  // namespace

PreviewShape previewShape(const Document& document) {
    Plan p = plan(document);
    PreviewShape shape;
    shape.sheet.columns = p.columns;
    shape.sheet.lines = p.lines;
    shape.sheets = static_cast<int>(p.sheets.size());
    return shape;
}

std::string renderPreview(const Document& document, const PreviewOptions& options) {
    const CodePage& codePage = options.codePage ? *options.codePage : CodePage::standard();
    Plan p = plan(document);
    const PageGeometry& g = p.geometry;
    std::string title = cleanText(options.title.empty() ? std::string("document") : options.title);
    std::string out;
    out.reserve(4096 + document.lines.size() * 96);
    out += "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n";
    out += "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n";
    out += "<meta name=\"generator\" content=\"mrxt preview\">\n";
    out += "<title>" + title + " (preview)</title>\n<style>\n";
    out += "@page { size: " + number(p.columns * kPointsPerColumn) + "pt " + number(p.lines * kPointsPerLine) +
           "pt; margin: 0; }";
    out += kStyle;
    out += "</style>\n</head>\n<body>\n";

    size_t pages = p.sheets.size();
    if (options.sheetLimit > 0) pages = std::min(pages, static_cast<size_t>(options.sheetLimit));
    if (!options.sheetsOnly) appendBar(out, p, document, codePage, title);
    int cmdColumns = std::max(g.leftMargin, 1);  // the marks stand in the left margin
    out += "<main style=\"--cols:" + std::to_string(p.columns) + ";--lines:" + std::to_string(p.lines) +
           ";--cmdcols:" + std::to_string(cmdColumns) + "\">\n";
    for (size_t i = 0; i < pages; ++i) {
        const Sheet& sheet = p.sheets[i];
        std::string n = std::to_string(i + 1);
        out += "<section class=\"sheet\" id=\"page-" + n + "\" aria-label=\"Page " + n + "\">\n";
        for (const Placed& line : sheet.lines) {
            out += "<p class=\"ln\" style=\"--r:" + std::to_string(line.row) + ";--c:" + std::to_string(line.column) +
                   "\">";
            if (line.chars) {
                appendChars(out, *line.chars, codePage);
            } else {
                appendPageText(out, line.text, codePage);
            }
            out += "</p>\n";
        }
        for (const Mark& mark : sheet.marks) {
            out += "<div class=\"cmd\" style=\"--r:" + std::to_string(mark.row) + "\" title=\"";
            for (size_t k = 0; k < mark.texts.size(); ++k) {
                if (k) out += ' ';
                out += plainText(mark.texts[k], codePage);
            }
            out += "\">";
            for (const std::string& t : mark.texts) out += "<span>" + plainText(t, codePage) + "</span>";
            out += "</div>\n";
        }
        out += "</section>\n";
    }
    out += "</main>\n</body>\n</html>\n";
    return out;
}

}  // namespace mrxt::reader
