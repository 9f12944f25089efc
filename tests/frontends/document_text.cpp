#include "document_text.h"

#include "dump_model.h"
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
    cli::DocumentView view = cli::inspectDocument(r.document);
    c.wellFormed = true;
    for (const cli::Problem& p : view.problems) {
        if (p.error) c.wellFormed = false;
    }
    c.unknownMarks = view.markBytes;
    for (const cli::BodyLine& line : view.lines) {
        if (line.afterEndMark) continue;
        std::string marked, plain;
        for (const cli::Piece& piece : line.pieces) {
            plain += piece.text;
            marked += piece.flags == 0 ? piece.text : "[" + cli::flagList(piece.flags) + ":" + piece.text + "]";
        }
        c.lines.push_back(marked);
        c.plain.push_back(plain);
    }
    // The last line stands before the end mark: a lone space there is the
    // format's closing, not text.
    if (!c.plain.empty() && c.plain.back() == " ") {
        c.plain.pop_back();
        c.lines.pop_back();
    }
    c.headerLine = view.header.headerLines[0].text.substr(0, static_cast<size_t>(view.header.headerLines[0].length));
    c.footerLine = view.header.footerLines[0].text.substr(0, static_cast<size_t>(view.header.footerLines[0].length));
    c.pageLength = view.header.pageLength;
    c.leftMargin = view.header.leftMargin;
    c.rightMargin = view.header.rightMargin;
    for (const cli::TabStop& t : view.header.tabs) c.tabColumns.push_back(t.column);
    return c;
}

}  // namespace mrxt::frontends::test
