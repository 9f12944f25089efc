/*
 * Takes one input through the whole chain: front end to stream, filter to document in a temporary
 * directory, reader back to plain values that a test can compare. A stage that fails ends the
 * function early, so the fields of later stages keep their defaults and show how far the input
 * came.
 */
#include "document_text.h"

#include <algorithm>

#include "mrxt/reader.h"
#include "support/run_helpers.h"

namespace mrxt::frontends::test {

Converted convertAndRead(InputKind kind, const std::string& input, const Options& options) {
    Converted c;
    c.front = convert(kind, input, options);
    if (!c.front.ok) return c;
    mrxt::test::TempDir dir;
    mrxt::test::RunOptions run;
    run.extraOption = "/PC";
    mrxt::test::RunResult r = mrxt::test::runText(dir, c.front.stream, run);
    c.status = r.status;
    if (!r.documentExists) return c;
    reader::Document doc;
    std::string error;
    std::unique_ptr<reader::Source> source = reader::bytesSource(r.document);
    // A document the reader cannot take at all leaves wellFormed false and firstError empty.
    if (!reader::readDocument(*source, doc, error)) return c;
    const reader::Layout& layout = doc.layout;
    c.wellFormed = layout.wellFormed();
    if (const reader::Problem* p = layout.firstError()) c.firstError = p->reason;
    c.unknownMarks = layout.markBytes;
    for (const reader::Line& line : doc.lines) {
        if (line.afterEndMark) continue;
        std::string marked, plain;
        for (const reader::Run& run : line.runs()) {
            plain += run.bytes;
            // A bold table head Item comes out as [2:Item].
            marked += run.flags == 0 ? run.bytes : "[" + reader::flagList(run.flags) + ":" + run.bytes + "]";
        }
        c.lines.push_back(marked);
        c.plain.push_back(plain);
    }
    // The last line stands before the end mark: a lone space there is the
    // format's closing, not text.
    if (!c.plain.empty() && c.plain.back() == " ") {
        // Both lists were filled in step, so both lose the entry.
        c.plain.pop_back();
        c.lines.pop_back();
    }
    const reader::Header& h = layout.header;
    // Cast to size_t, a negative length would become a huge count and take the whole text; raised
    // to 0 it gives an empty line.
    c.headerLine = h.headerLines[0].text.substr(0, static_cast<size_t>(std::max(h.headerLines[0].length, 0)));
    c.footerLine = h.footerLines[0].text.substr(0, static_cast<size_t>(std::max(h.footerLines[0].length, 0)));
    c.pageLength = h.pageLength;
    c.leftMargin = h.leftMargin;
    c.rightMargin = h.rightMargin;
    for (const reader::TabStop& t : h.tabs) c.tabColumns.push_back(t.column);
    return c;
}

}  // namespace mrxt::frontends::test
