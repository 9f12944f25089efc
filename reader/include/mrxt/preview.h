// The page preview: a document drawn as it prints, as one self-contained
// UTF-8 HTML file.
//
// Every page of the document becomes a sheet of paper of the header's page
// length, on a grid of 10 characters to the inch and 6 lines to the inch (a
// typewriter page): the page header at the top and the page footer at the
// bottom of every sheet with the page number filled in, each body line at its
// row from the left margin on, character attributes drawn, and the command
// lines of the word processor, which do not print, as faint marks between the
// lines (a check box hides them). The browser's print dialog gives one printed
// page per sheet. The file holds no script and loads nothing.
#pragma once

#include <string>

#include "mrxt/reader.h"

namespace mrxt::reader {

struct PreviewOptions {
    std::string title;  // the document's name as the reader should see it (any bytes)
    const CodePage* codePage = nullptr;  // nullptr: the standard one
    bool sheetsOnly = false;  // leave out the bar above the sheets (for a picture)
    int sheetLimit = 0;       // draw at most this many sheets (0: all)
};

// The grid of one sheet, in columns and lines.
struct SheetSize {
    int columns = 85;  // 8.5 inches, wider when a line reaches further
    int lines = 66;
};

// The HTML of the preview. The document's problems, if any, are listed above
// the sheets, and a character that could not be read is drawn as a marked
// replacement character; whether to draw a broken document at all is the
// caller's choice.
std::string renderPreview(const Document& document, const PreviewOptions& options);

// The size of every sheet of the preview (all are alike) and their number.
struct PreviewShape {
    SheetSize sheet;
    int sheets = 1;
};
PreviewShape previewShape(const Document& document);

}  // namespace mrxt::reader
