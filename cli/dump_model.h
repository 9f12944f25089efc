// What `mrxt dump` reads out of a document file: the header block fields, the
// body line by line with attributed characters decoded, and every way in
// which the file departs from a well-formed document.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace mrxt::cli {

struct Problem {
    bool error = true;   // false: a warning, the file is still well-formed
    size_t offset = 0;   // file offset the reason refers to
    std::string reason;
};

struct TextField {
    int length = 0;    // the length byte as stored
    std::string text;  // the meaningful characters (at most the area's size)
};

struct TabStop {
    int column = 0;
    int code = 0;
};

struct HeaderView {
    int16_t pageLength = 0;
    int16_t pageSetting2 = 0;  // the page setting at 0x002
    int16_t pageSetting4 = 0;  // the page setting at 0x004
    uint16_t lineCount = 0;
    uint16_t bodyLength = 0;
    int16_t leftMargin = 0;
    int16_t rightMargin = 0;
    int16_t tabCount = 0;
    std::vector<TabStop> tabs;  // the entries in use (the count, held to the table)
    TextField headerLines[2];
    TextField footerLines[2];
    int16_t headerNumber = 0;
    int16_t footerNumber = 0;
    TextField typeMark;
    TextField version;
    TextField deviceName;
};

// Consecutive characters under the same attribute flags (0: none). Plain
// pieces hold the body bytes as they stand, control bytes included.
struct Piece {
    uint8_t flags = 0;
    std::string text;
};

struct BodyLine {
    size_t offset = 0;
    std::vector<Piece> pieces;
    bool command = false;       // a command line: plain characters from "*" to "*"
    bool ended = false;         // ended by the line-end byte 13
    bool afterEndMark = false;  // stands behind the end-of-text byte
};

struct DocumentView {
    size_t size = 0;
    bool hasHeader = false;
    HeaderView header;
    size_t bodyOffset = 1024;
    size_t bodyBytes = 0;      // the body as found: the length field plus uncounted bytes
    size_t markBytes = 0;      // bytes of unknown-command marks, not counted in the length
    bool openingOk = false;    // the body begins with 12, 13
    std::vector<uint8_t> opening;
    std::vector<BodyLine> lines;
    long long endMark = -1;    // offset of the end-of-text byte, -1 when there is none
    size_t paddingOffset = 0;
    size_t paddingLength = 0;
    std::vector<Problem> problems;
};

// Reads a document's bytes into a view; never fails, problems are recorded.
DocumentView inspectDocument(const std::string& bytes);

// The flags of an attribute byte as the list "1+4" ("" for none).
std::string flagList(uint8_t flags);

std::string renderText(const DocumentView& view, const std::string& name);
std::string renderJson(const DocumentView& view, const std::string& name);

}  // namespace mrxt::cli
