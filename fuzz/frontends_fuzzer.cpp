// Fuzz target over the front ends. The first byte chooses the front end
// (Markdown or plain text), the code page and a page set-up (the format's
// own, the widest text with tab stops, or a narrow one with a page header
// and footer); the rest is the input. The
// front end either refuses the input with an error that names its place, or
// gives a stream that the checker finds no error in and that the filter
// converts with status 0 or 12, into a well-formed document that holds no
// mark of an unknown command.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

#include "entry/entry_point.h"
#include "fuzz_files.h"
#include "mrxt/frontends.h"
#include "mrxt/notation.h"
#include "mrxt/reader.h"

namespace {

using mrxt::fuzz::readAll;

namespace fe = mrxt::frontends;

[[noreturn]] void fail(const char* what, const std::string& detail = {}) {
    std::fprintf(stderr, "%s%s%s\n", what, detail.empty() ? "" : ": ", detail.c_str());
    std::abort();
}

const std::string& workDirectory() {
    static const std::string dir = [] {
        char templ[] = "/tmp/mrxt-fuzz-fe-XXXXXX";
        if (::mkdtemp(templ) == nullptr) std::abort();
        return std::string(templ);
    }();
    return dir;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const fe::InputKind kind = (data[0] & 1) != 0 ? fe::InputKind::text : fe::InputKind::markdown;
    fe::Options options;
    options.codepage = (data[0] & 2) != 0 ? 850 : 437;
    std::string setupError;
    switch ((data[0] >> 2) % 3) {
        case 1:
            fe::setPageKey(options.page, "margins", "0,78", setupError);
            fe::setPageKey(options.page, "tabs", "4,12,40,77", setupError);
            break;
        case 2:
            fe::setPageKey(options.page, "margins", "20,30", setupError);
            fe::setPageKey(options.page, "page-length", "13", setupError);
            fe::setPageKey(options.page, "header", "Notes {page} {page}", setupError);
            fe::setPageKey(options.page, "footer", "- {page} -", setupError);
            break;
        default:
            break;
    }
    if (!setupError.empty()) fail("a page set-up of the target was refused", setupError);
    const std::string_view input(reinterpret_cast<const char*>(data + 1), size - 1);

    const fe::Result r = fe::convert(kind, input, options);
    if (!r.ok) {
        if (!r.stream.empty()) fail("a refused input left a stream");
        bool named = false;
        for (const fe::Message& m : r.messages) {
            if (m.error && !m.text.empty()) named = true;
        }
        if (!named) fail("an input refused without an error");
        return 0;
    }
    for (const fe::Message& m : r.messages) {
        if (m.error) fail("an error in a stream that was given", m.text);
        if (m.line < 0 || m.offset > input.size()) fail("a warning placed outside the input", m.text);
    }

    const mrxt::notation::CheckResult checked = mrxt::notation::check(r.stream);
    if (checked.errors != 0) {
        fail("the checker found an error in the stream",
             checked.findings.empty() ? std::string() : mrxt::notation::formatFinding(checked.findings[0], "stream"));
    }

    const std::string& dir = workDirectory();
    const std::string in = dir + "/in.tmp";
    const std::string out = dir + "/out.doc";
    FILE* f = std::fopen(in.c_str(), "wb");
    if (f == nullptr) std::abort();
    std::fwrite(r.stream.data(), 1, r.stream.size(), f);
    std::fclose(f);
    mrxt::RunSettings settings;
    mrxt::RunReport report;
    // Unknown commands are marked in the text, so that the reader counts them.
    const int16_t status = mrxt::runEntry(in.c_str(), out.c_str(), "", "/PC", settings, &report);
    ::unlink(in.c_str());
    if (status != 0 && status != 12) fail("the filter did not take the stream", std::to_string(status));
    std::unique_ptr<mrxt::reader::Source> source = mrxt::reader::bytesSource(readAll(out));
    ::unlink(out.c_str());
    mrxt::reader::Document doc;
    std::string error;
    if (!mrxt::reader::readDocument(*source, doc, error)) fail("the document cannot be read back", error);
    if (doc.layout.markBytes != 0) fail("the document holds an unknown command");
    if (!doc.layout.wellFormed()) {
        const mrxt::reader::Problem* p = doc.layout.firstError();
        fail("the document is not well formed", p != nullptr ? p->reason : std::string());
    }
    return 0;
}
