// Exports of a document: its text as plain text (line by line, or laid out
// on printed pages), as Markdown, and as one self-contained HTML file. Each
// is written as the reader hands out the lines (Markdown and HTML hold one
// paragraph at a time), so memory does not grow with the document.
#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <string_view>

#include "mrxt/reader.h"

namespace mrxt::reader {

enum class Format { text, markdown, html };

// "text", "markdown" (or "md"), "html"; nothing for another name.
std::optional<Format> formatNamed(std::string_view name);
// By a file name's suffix: .txt, .md or .markdown, .html or .htm.
std::optional<Format> formatOfPath(std::string_view path);

// What the attribute flags stand for, as the commands that set them are
// named: BUL underline, BBT bold, ITO italic, SPS superscript; SBS sets the
// italic and the superscript flag together and means subscript.
inline constexpr uint8_t kUnderline = 0x01;
inline constexpr uint8_t kBold = 0x02;
inline constexpr uint8_t kItalic = 0x04;
inline constexpr uint8_t kSuperscript = 0x08;
inline constexpr uint8_t kSubscript = kItalic | kSuperscript;

struct ExportOptions {
    Format format = Format::text;
    const CodePage* codePage = nullptr;  // nullptr: code page 437
    bool pages = false;    // text: the printed pages (margins, page header and footer, form feeds)
    bool lenient = false;  // mark what cannot be read instead of refusing (the caller refuses)
    std::string title;     // html: the page's title
};

// Writes the document from the reader's next line on. False with a message
// when a read fails. A document with errors is written as far as it can be
// read; a character that stands for none (an attribute byte without its
// character) is written as U+FFFD. Lines behind the end-of-text byte are not
// part of the text and are left out.
bool exportDocument(Reader& reader, std::ostream& out, const ExportOptions& options, std::string& error);

// The UTF-8 of a body character in the exports: the code page's character
// for a byte above 127, the code page's picture for a control byte other
// than the tab (the screen showed those), U+FFFD for a stray byte.
std::string_view exportedCharacter(const Char& c, const CodePage& page);

}  // namespace mrxt::reader
