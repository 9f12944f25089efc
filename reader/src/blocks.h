// The reading exports' view of the body (Markdown and HTML): lines gathered
// into paragraphs, centred lines, tables of tab-stop columns and page breaks,
// handed to a writer block by block.
#pragma once

#include <string>
#include <vector>

#include "mrxt/export.h"

namespace mrxt::reader {

// The exported UTF-8 of characters [from, to) of a line.
std::string decodedText(const Line& line, const CodePage& page, size_t from, size_t to);

// Characters under one set of flags, as UTF-8. A plain space between two
// characters under the same flags belongs to their span (the filter writes
// spaces without attributes), so a span neither begins nor ends with one.
struct Span {
    uint8_t flags = 0;
    std::string text;
};
using SpanLine = std::vector<Span>;

struct ParagraphLine {
    SpanLine spans;
    bool hardBreak = false;  // the line ended where the writer ended it, not by the wrap
};

// One item of a list: its marker as the body has it ("-", "*", "+", or a
// number with "." or ")"), how far in it stands (0 for an outermost item,
// one more for each list it stands in) and its lines.
struct ListItem {
    std::string marker;
    bool ordered = false;
    int depth = 0;
    bool blankBefore = false;  // a blank line parts it from the item before (a loose list)
    std::vector<ParagraphLine> lines;
};

class BlockWriter {
public:
    virtual ~BlockWriter() = default;
    virtual void begin(const Layout& layout) = 0;
    virtual void paragraph(const std::vector<ParagraphLine>& lines) = 0;
    virtual void centred(const std::vector<SpanLine>& lines) = 0;
    // Rows of cells; every row has the same number of cells, at least 2.
    virtual void table(const std::vector<std::vector<SpanLine>>& rows) = 0;
    // Items one after the other; the first has depth 0, and each is at most
    // one deeper than the one before it.
    virtual void list(const std::vector<ListItem>& items) = 0;
    virtual void pageBreak() = 0;
    virtual void end() = 0;
};

// Reads the lines twice: once to measure the text's width, once to hand out
// the blocks. False when a read fails.
bool writeBlocks(Reader& reader, BlockWriter& writer, const CodePage& page);
bool writeBlocks(Reader& reader, std::ostream& out, const ExportOptions& options, const CodePage& page);

std::unique_ptr<BlockWriter> markdownWriter(std::ostream& out);
std::unique_ptr<BlockWriter> htmlWriter(std::ostream& out, const ExportOptions& options, const CodePage& page);

}  // namespace mrxt::reader
