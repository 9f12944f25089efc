// The document reader: checks a document file (the 1024-byte header block,
// the body, the padding to 512-byte blocks) and gives a model of it.
//
// The model comes in two forms:
// - Reader reads the file through a Source and hands out the body one Line at
//   a time. Its memory is bounded whatever the file holds: the header, the
//   list of problems (held to a fixed number) and the line being read, which
//   itself is cut into pieces of at most kLongestLine body bytes.
// - readDocument builds on it and keeps every line, for documents of a
//   sensible size (its limit is a parameter).
// Every problem is found when the Reader is made, before the first line is
// read, so a caller can refuse a broken document before it writes anything.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace mrxt::reader {

// One way in which a file departs from a well-formed document.
struct Problem {
    bool error = true;    // false: a warning, the file is still well-formed
    uint64_t offset = 0;  // file offset the reason refers to
    std::string reason;   // one line, without the file's name
};

// A text field of the header block: its length byte and the meaningful bytes
// of its area, as stored (at most the area's size).
struct TextField {
    int length = 0;
    std::string text;
};

struct TabStop {
    int column = 0;
    int code = 0;  // the code byte of the tab code table
};

// The named fields of the header block, as stored.
struct Header {
    int16_t pageLength = 0;    // lines of a printed page
    int16_t pageSetting2 = 0;  // the page setting at 0x002
    int16_t pageSetting4 = 0;  // the page setting at 0x004
    uint16_t lineCount = 0;
    uint16_t bodyLength = 0;   // the low 16 bits of the body's length
    int16_t leftMargin = 0;    // columns
    int16_t rightMargin = 0;
    int16_t tabCount = 0;
    std::vector<TabStop> tabs;  // the entries in use (the count, held to the table of 78)
    TextField headerLines[2];   // the page header; "*1*" stands for the page number
    TextField footerLines[2];   // the page footer
    int16_t headerNumber = 0;   // 0: the page header is centred (see pageLineAlignment)
    int16_t footerNumber = 0;
    TextField typeMark;
    TextField version;
    TextField deviceName;
};

// Where the parts of the file lie, and what is wrong with it.
struct Layout {
    uint64_t size = 0;          // of the whole file
    bool hasHeader = false;     // the file holds at least the header block
    Header header;
    uint64_t bodyOffset = 1024;
    uint64_t bodyBytes = 0;     // the body as found: the length field plus uncounted bytes
    uint64_t markBytes = 0;     // bytes of unknown-command marks, not counted in the length
    bool openingOk = false;     // the body begins with 12, 13
    std::vector<uint8_t> opening;  // the first (up to 2) body bytes
    int64_t endMark = -1;       // offset of the end-of-text byte, -1 when there is none
    uint64_t paddingOffset = 0;
    uint64_t paddingLength = 0;
    std::vector<Problem> problems;  // in the order of their offsets

    // No problem is an error.
    bool wellFormed() const;
    // The first error, or nullptr.
    const Problem* firstError() const;
};

// At most this many problems are listed one by one; a last one says how many
// more there were.
inline constexpr size_t kListedProblems = 100;

// One character of a body line.
struct Char {
    uint8_t byte = 0;     // the character: the body byte, or for an attributed pair the character it encodes
    uint8_t flags = 0;    // attribute flags 1, 2, 4, 8 (0: plain); an attributed character took two bytes
    bool stray = false;   // an attribute byte standing without its character (a problem of the file)
    uint64_t offset = 0;  // file offset of its first byte
};

// Consecutive characters under the same flags.
struct Run {
    uint8_t flags = 0;
    std::string bytes;
};

// What a command line of the word processor asks for. A command line is a
// line of plain characters from "*" to "*".
enum class Command : uint8_t {
    none,       // a line of text
    pageBreak,  // "*N*"
    yesNo,      // "*JY YES*", "*JY NO*"
    field,      // "*J ...*", "*G ...*"
    printer,    // "*PRINTER ...*"
    other,      // any other line from "*" to "*"
};

// The longest piece of one line that a Line holds, in body bytes; a longer
// line comes as several Lines, each but the last marked `cut`.
inline constexpr size_t kLongestLine = 65536;

struct Line {
    uint64_t offset = 0;  // file offset of its first byte
    uint64_t end = 0;     // offset just past it, its line end included
    std::vector<Char> chars;
    Command command = Command::none;
    bool ended = false;         // ended by the line-end byte 13
    bool afterEndMark = false;  // stands behind the end-of-text byte
    bool cut = false;           // the line goes on in the next Line
    bool continued = false;     // the rest of the line before

    bool isCommand() const { return command != Command::none; }
    // The space the filter writes between a body's last line end and its
    // end-of-text byte: the one line without a line end, a plain space
    // alone. It is no line of the text.
    bool closingSpace() const;
    // The characters' bytes (attributed ones decoded to their character).
    std::string bytes() const;
    std::vector<Run> runs() const;
};

// Random access to a file's bytes.
class Source {
public:
    virtual ~Source() = default;
    virtual uint64_t size() const = 0;
    // Reads up to n bytes at offset; the count read (short only at the end),
    // or -1 with `error` set.
    virtual long long read(uint64_t offset, void* into, size_t n, std::string& error) = 0;
};

// The bytes held in memory.
std::unique_ptr<Source> bytesSource(std::string bytes);
// A regular file, read where it lies; nullptr with a message when it cannot
// be opened or is not a regular file (a directory, a pipe).
std::unique_ptr<Source> fileSource(const std::string& path, std::string& error);

class Reader {
public:
    // Reads the header block and checks the layout of the whole file. A
    // failing read is reported by failed().
    explicit Reader(Source& source);
    ~Reader();
    Reader(const Reader&) = delete;
    Reader& operator=(const Reader&) = delete;

    const Layout& layout() const;
    // The next line of the body (also those behind the end-of-text byte);
    // false at the end of the body or when a read failed.
    bool next(Line& line);
    // Starts the lines again from the first.
    void rewind();
    bool failed() const;
    const std::string& failure() const;  // why a read failed

private:
    struct State;
    std::unique_ptr<State> state_;
};

// A whole document in memory.
struct Document {
    Layout layout;
    std::vector<Line> lines;
};

// The longest body readDocument holds by default.
inline constexpr uint64_t kLargestWholeBody = 16u << 20;

// Reads the whole document; false with a message when a read fails or its
// body is longer than `largestBody` bytes. A document with problems is read
// all the same: they stand in layout.problems.
bool readDocument(Source& source, Document& document, std::string& error,
                  uint64_t largestBody = kLargestWholeBody);

// The flags of an attribute byte as the list "1+4" ("" for none).
std::string flagList(uint8_t flags);

// ---------------------------------------------------------------------------
// The printed page.

// A page of the document on paper. The page length counts its lines; the two
// page settings at 0x002 and 0x004 are taken as the lines above and below the
// text (negative values as 0). The page header stands at the top of those
// above the text, the page footer at the bottom of those below it; when they
// need more lines than the settings leave, they take them from the text.
struct PageGeometry {
    int length = 66;       // lines of a sheet
    int top = 6;           // lines above the text, the page header among them
    int bottom = 6;        // lines below the text, the page footer among them
    int textLines = 54;    // lines of body text on a page
    int leftMargin = 10;   // column of the first character of a line
    int rightMargin = 70;  // the last column of the text
    int headerLines = 0;   // lines of the page header in use (0 to 2)
    int footerLines = 0;
};
// The geometry of a header; sets `error` (and returns the geometry as far as
// it can be drawn) when the numbers make no sense.
PageGeometry pageGeometry(const Header& header);

enum class Alignment { left, centre };
// How a page header or footer line stands between the margins: centred when
// its number is 0, else from the left margin.
Alignment pageLineAlignment(int16_t number);

// A page header or footer line for page `page`: the page number in place of
// each "*1*".
std::string pageLineText(const TextField& line, int page);

// Places lines on pages. A text line takes the next line of the page; a page
// break command ends the page, the next text line starts a new one; other
// command lines do not print and take no place.
class Pager {
public:
    explicit Pager(int textLines);
    struct Place {
        int page = 1;       // from 1
        int row = 0;        // line of the page's text, from 0
        bool newPage = false;  // the line starts a page after the first
    };
    // false for a line that takes no place on paper.
    bool place(const Line& line, Place& where);
    int pages() const { return page_; }

private:
    int textLines_;
    int page_ = 1;
    int row_ = 0;
    bool breakPending_ = false;
};

// ---------------------------------------------------------------------------
// Characters.

// A PC code page: what a body byte above 127 means. The tables are ICU's
// converters' own, taken when the reader is built.
class CodePage {
public:
    // 437 or 850; nullptr for a code page the reader does not know.
    static const CodePage* find(int number);
    static const CodePage& standard();  // 437
    int number() const { return number_; }
    // UTF-8 of a byte: ASCII below 128, the code page's character above.
    std::string_view utf8(uint8_t byte) const { return table_[byte]; }

    CodePage(int number, const char* const* table) : number_(number), table_(table) {}

private:
    int number_;
    const char* const* table_;
};

// The code pages known, for messages ("437, 850").
std::string knownCodePages();

}  // namespace mrxt::reader
