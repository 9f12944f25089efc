// libFuzzer target over the document reader: the dump in both forms, the
// whole-document model, the three exports (text line by line and on pages,
// Markdown, HTML) and the preview, all with --lenient as a damaged file
// would get.
// Besides the sanitizers' faults it stops on output that breaks a promise:
// an export that is not valid UTF-8, a dump line count that differs from the
// reader's, a document read whole that differs from the lines read one by one.
#include <mrxt/dump.h>
#include <mrxt/export.h>
#include <mrxt/preview.h>
#include <mrxt/reader.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>

namespace {

using namespace mrxt::reader;

bool validUtf8(const std::string& s) {
    for (size_t i = 0; i < s.size();) {
        auto c = static_cast<unsigned char>(s[i]);
        size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
        if (n == 0 || i + n > s.size()) return false;
        for (size_t k = 1; k < n; ++k) {
            if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
        }
        i += n;
    }
    return true;
}

void fail(const char* what) {
    std::fprintf(stderr, "reader fuzzer: %s\n", what);
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    // The first byte picks the code page, the rest is the file.
    const CodePage& page = (size > 0 && (data[0] & 1)) ? *CodePage::find(850) : CodePage::standard();
    std::unique_ptr<Source> source = bytesSource(bytes);

    Reader reader(*source);
    size_t lines = 0;
    for (bool json : {false, true}) {
        reader.rewind();
        std::ostringstream out;
        std::unique_ptr<DumpWriter> writer = json ? jsonDumpWriter(out, page) : textDumpWriter(out, page);
        writer->begin(reader.layout(), "fuzz");
        Line line;
        size_t number = 0;
        while (reader.next(line)) writer->line(line, ++number);
        writer->end(reader.layout());
        if (json && number != lines) fail("the two dumps saw different lines");
        lines = number;
        if (!validUtf8(out.str()) && json) fail("the JSON dump is not valid UTF-8");
    }

    Document whole;
    std::string error;
    if (readDocument(*source, whole, error)) {
        if (whole.lines.size() != lines) fail("the whole document has other lines");
        // The preview draws every sheet: a header of thousands of lines a
        // page gives too much output to hold here.
        if (whole.layout.header.pageLength <= 300) {
            PreviewOptions preview;
            preview.codePage = &page;
            preview.title = bytes.substr(0, 8);
            if (!validUtf8(renderPreview(whole, preview))) fail("the preview is not valid UTF-8");
        }
    }

    ExportOptions options;
    options.codePage = &page;
    options.lenient = true;
    for (int kind = 0; kind < 4; ++kind) {
        // Pages of thousands of lines are drawn in full: too much output to hold here.
        if (kind == 1 && reader.layout().header.pageLength > 300) continue;
        options.format = kind == 0 || kind == 1 ? Format::text : kind == 2 ? Format::markdown : Format::html;
        options.pages = kind == 1;
        reader.rewind();
        std::ostringstream out;
        if (!exportDocument(reader, out, options, error)) fail("an export from memory failed");
        if (!validUtf8(out.str())) fail("an export is not valid UTF-8");
    }
    return 0;
}
