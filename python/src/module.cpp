// mrxt._mrxt: the library, the front ends and the reader for Python, through
// their public headers only. The Python package (mrxt/__init__.py) gives the
// friendly API; this module does the work that needs C++: a run of the filter
// with the interpreter's lock released, the front ends, and the reader's model
// turned into Python objects.
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <exception>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "mrxt/mrxt.h"
#include "mrxt/export.h"
#include "mrxt/reader.h"
#if MRXT_PYTHON_FRONTENDS
#include "mrxt/frontends.h"
#endif

namespace py = pybind11;

namespace {

// What one run of the filter is asked to do.
struct FilterRun {
    std::string version;      // "" for the library's default
    std::string option;       // the extra option string, "" for none
    std::string spillDir;     // "" for a private directory
    size_t heapBudget = 0;    // bytes of the filter's heap, 0 for the default
    std::string documentName; // the document's name in the exception list, "" for the library's
    py::object progress;      // None, or a callable(percent) -> bool | None
};

// Carries the Python progress callback through the filter's C callback. The
// filter runs without the interpreter's lock; a report takes it for the call.
// An answer of None goes on; any other answer is taken as Python takes a
// condition, so False (or 0) cancels. An exception raised by the callback,
// or by the answer's truth test, cancels the run and is raised again when
// the run has ended: nothing may unwind through the library, which would
// leave the run's files and memory behind.
// Once the run is cancelled the callback hears no more: the filter goes on
// counting to 100 as it winds down, which would read as work still done.
struct ProgressBridge {
    py::object callback;
    std::exception_ptr raised;
    bool cancelled = false;

    int report(int percent) {
        if (cancelled) return -1;
        py::gil_scoped_acquire hold;
        try {
            py::object answer = callback(percent);
            if (!answer.is_none()) {
                int truth = PyObject_IsTrue(answer.ptr());
                if (truth < 0) throw py::error_already_set();
                if (truth == 0) cancelled = true;
            }
        } catch (...) {
            raised = std::current_exception();
            cancelled = true;
        }
        return cancelled ? -1 : 0;
    }

    static int call(void* user, int percent) { return static_cast<ProgressBridge*>(user)->report(percent); }
};

mrxt_settings settingsFor(const FilterRun& run, ProgressBridge* bridge) {
    mrxt_settings s;
    mrxt_settings_init(&s);
    s.version_text = run.version.empty() ? nullptr : run.version.c_str();
    s.extra_option = run.option.empty() ? nullptr : run.option.c_str();
    s.keep_input = 1;
    s.spill_directory = run.spillDir.empty() ? nullptr : run.spillDir.c_str();
    s.heap_budget = run.heapBudget;
    s.document_name = run.documentName.empty() ? nullptr : run.documentName.c_str();
    if (bridge != nullptr) {
        s.progress = &ProgressBridge::call;
        s.progress_user = bridge;
    }
    return s;
}

void raiseFromCallback(ProgressBridge& bridge) {
    if (bridge.raised) std::rethrow_exception(bridge.raised);
}

// Converts the stream file `input` (kept as it is) to the document file
// `document`; the filter's status.
int convertFile(const std::string& input, const std::string& document, const FilterRun& run) {
    ProgressBridge bridge{run.progress, nullptr, false};
    mrxt_settings s = settingsFor(run, run.progress.is_none() ? nullptr : &bridge);
    int status;
    {
        py::gil_scoped_release free;
        status = mrxt_convert(input.c_str(), document.c_str(), &s);
    }
    raiseFromCallback(bridge);
    return status;
}

// Converts a stream in memory; the status and the document's bytes (empty
// when the run failed).
std::pair<int, py::bytes> convertBuffer(const std::string& stream, const FilterRun& run) {
    ProgressBridge bridge{run.progress, nullptr, false};
    mrxt_settings s = settingsFor(run, run.progress.is_none() ? nullptr : &bridge);
    int status;
    unsigned char* data = nullptr;
    size_t size = 0;
    {
        py::gil_scoped_release free;
        status = mrxt_convert_buffer(stream.data(), stream.size(), &data, &size, &s);
    }
    py::bytes document(reinterpret_cast<const char*>(data), data != nullptr ? size : 0);
    mrxt_free(data);
    raiseFromCallback(bridge);
    return {status, document};
}

// ---------------------------------------------------------------------------
// The front ends.

#if MRXT_PYTHON_FRONTENDS
using FrontEndMessage = std::pair<bool, std::string>;

// Markdown or plain text to a stream: (ok, stream, messages), each message as
// (error, "LINE:COLUMN: text" as the command prints it). `page` holds the page set-up keys with
// their values as the command line spells them.
std::tuple<bool, py::bytes, std::vector<FrontEndMessage>> frontEnd(const std::string& kind, const std::string& text,
                                                                   int codepage,
                                                                   const std::vector<std::pair<std::string, std::string>>& page) {
    std::optional<mrxt::frontends::InputKind> k = mrxt::frontends::kindFromWord(kind);
    if (!k || *k == mrxt::frontends::InputKind::stream) throw py::value_error("the front ends read markdown or text");
    mrxt::frontends::Options options;
    options.codepage = codepage;
    for (const auto& [key, value] : page) {
        std::string error;
        if (!mrxt::frontends::setPageKey(options.page, key, value, error)) throw py::value_error(error);
    }
    mrxt::frontends::Result result;
    {
        py::gil_scoped_release free;
        result = mrxt::frontends::convert(*k, text, options);
    }
    std::vector<FrontEndMessage> messages;
    for (const auto& m : result.messages) messages.emplace_back(m.error, mrxt::frontends::describe(m));
    return {result.ok, py::bytes(result.stream), messages};
}
#endif

// ---------------------------------------------------------------------------
// The reader's model, as Python sees it: bytes as bytes, texts decoded with
// the document's code page.

namespace reader = mrxt::reader;

std::string decode(const std::string& bytes, const reader::CodePage& page) {
    std::string text;
    for (unsigned char c : bytes) text += page.utf8(c);
    return text;
}

const char* commandName(reader::Command c) {
    switch (c) {
        case reader::Command::none: return "";
        case reader::Command::pageBreak: return "page-break";
        case reader::Command::yesNo: return "yes-no";
        case reader::Command::field: return "field";
        case reader::Command::printer: return "printer";
        case reader::Command::other: return "other";
    }
    return "other";
}

struct PyProblem {
    bool error;
    uint64_t offset;
    std::string reason;
};

struct PyLine {
    uint64_t offset, end;
    py::bytes data;
    std::string text;
    std::vector<std::pair<int, std::string>> runs;
    std::string command;
    bool ended, afterEndMark, cut, continued;
};

struct PyHeader {
    int pageLength, pageSetting2, pageSetting4, lineCount, bodyLength, leftMargin, rightMargin, tabCount;
    std::vector<std::pair<int, int>> tabs;
    std::pair<std::string, std::string> headerLines, footerLines;
    int headerNumber, footerNumber;
    std::string typeMark, version, deviceName;
};

struct PyDocument {
    uint64_t size, bodyOffset, bodyBytes, paddingOffset, paddingLength;
    int64_t endMark;
    bool hasHeader, wellFormed;
    int codepage;
    PyHeader header;
    std::vector<PyProblem> problems;
    std::vector<PyLine> lines;
    int pages;
};

PyHeader headerOf(const reader::Header& h, const reader::CodePage& page) {
    PyHeader out{h.pageLength, h.pageSetting2, h.pageSetting4, h.lineCount, h.bodyLength, h.leftMargin,
                 h.rightMargin, h.tabCount, {}, {}, {}, h.headerNumber, h.footerNumber, {}, {}, {}};
    for (const reader::TabStop& t : h.tabs) out.tabs.emplace_back(t.column, t.code);
    out.headerLines = {decode(h.headerLines[0].text, page), decode(h.headerLines[1].text, page)};
    out.footerLines = {decode(h.footerLines[0].text, page), decode(h.footerLines[1].text, page)};
    out.typeMark = decode(h.typeMark.text, page);
    out.version = decode(h.version.text, page);
    out.deviceName = decode(h.deviceName.text, page);
    return out;
}

PyDocument modelOf(const reader::Document& d, const reader::CodePage& page) {
    const reader::Layout& l = d.layout;
    PyDocument out{l.size, l.bodyOffset, l.bodyBytes, l.paddingOffset, l.paddingLength, l.endMark,
                   l.hasHeader, l.wellFormed(), page.number(), headerOf(l.header, page), {}, {}, 1};
    for (const reader::Problem& p : l.problems) out.problems.push_back({p.error, p.offset, p.reason});
    reader::Pager pager(reader::pageGeometry(l.header).textLines);
    for (const reader::Line& line : d.lines) {
        std::string bytes = line.bytes();
        PyLine pl{line.offset, line.end, py::bytes(bytes), decode(bytes, page), {}, commandName(line.command),
                  line.ended, line.afterEndMark, line.cut, line.continued};
        for (const reader::Run& r : line.runs()) pl.runs.emplace_back(r.flags, decode(r.bytes, page));
        out.lines.push_back(std::move(pl));
        reader::Pager::Place where;
        if (!line.afterEndMark) pager.place(line, where);
    }
    out.pages = pager.pages();
    return out;
}

// A document file, or the bytes of one, opened for reading; nullptr with
// `error` when the file cannot be opened.
std::unique_ptr<reader::Source> openSource(const py::object& source, std::string& error) {
    if (py::isinstance<py::bytes>(source)) return reader::bytesSource(source.cast<std::string>());
    return reader::fileSource(source.cast<std::string>(), error);
}

const reader::CodePage& codePageNumbered(int codepage) {
    const reader::CodePage* page = reader::CodePage::find(codepage);
    if (page == nullptr) {
        throw py::value_error("unknown code page " + std::to_string(codepage) + "; known: " +
                              reader::knownCodePages());
    }
    return *page;
}

// Reads a document file, or the bytes of one; (ok, model or None, message).
std::tuple<bool, std::optional<PyDocument>, std::string> readDocument(py::object source, int codepage,
                                                                      uint64_t largestBody) {
    const reader::CodePage* page = &codePageNumbered(codepage);
    std::string error;
    std::unique_ptr<reader::Source> input = openSource(source, error);
    if (!input) return {false, std::nullopt, error};
    reader::Document document;
    bool ok;
    {
        py::gil_scoped_release free;
        ok = reader::readDocument(*input, document, error, largestBody);
    }
    if (!ok) return {false, std::nullopt, error};
    return {true, modelOf(document, *page), ""};
}

// Exports a document as text, Markdown or HTML: (ok, text, problems,
// message). A document with errors is refused (ok false, no message) unless
// `lenient`; a read that fails gives the message.
std::tuple<bool, std::string, std::vector<PyProblem>, std::string> exportDocument(
    py::object source, const std::string& format, bool pages, bool lenient, int codepage, const std::string& title) {
    reader::ExportOptions options;
    std::optional<reader::Format> f = reader::formatNamed(format);
    if (!f) throw py::value_error("format takes text, markdown or html, not \"" + format + "\"");
    if (pages && *f != reader::Format::text) throw py::value_error("pages applies to the text export only");
    options.format = *f;
    options.codePage = &codePageNumbered(codepage);
    options.pages = pages;
    options.lenient = lenient;
    options.title = title;
    std::string error;
    std::unique_ptr<reader::Source> input = openSource(source, error);
    if (!input) return {false, "", {}, error};
    py::gil_scoped_release free;
    reader::Reader document(*input);
    if (document.failed()) return {false, "", {}, document.failure()};
    std::vector<PyProblem> problems;
    for (const reader::Problem& p : document.layout().problems) problems.push_back({p.error, p.offset, p.reason});
    if (!document.layout().wellFormed() && !lenient) return {false, "", problems, ""};
    std::ostringstream out;
    if (!reader::exportDocument(document, out, options, error)) return {false, "", problems, error};
    return {true, out.str(), problems, ""};
}

}  // namespace

PYBIND11_MODULE(_mrxt, m) {
    m.doc() = "The compiled part of the mrxt package; use the functions of mrxt itself.";

    py::class_<FilterRun>(m, "FilterRun")
        .def(py::init<>())
        .def_readwrite("version", &FilterRun::version)
        .def_readwrite("option", &FilterRun::option)
        .def_readwrite("spill_dir", &FilterRun::spillDir)
        .def_readwrite("heap_budget", &FilterRun::heapBudget)
        .def_readwrite("document_name", &FilterRun::documentName)
        .def_readwrite("progress", &FilterRun::progress);

    // The status codes as the public header names them.
    const std::pair<const char*, int> statuses[] = {
        {"STATUS_OK", MRXT_STATUS_OK},
        {"STATUS_CANNOT_CREATE_DOCUMENT", MRXT_STATUS_CANNOT_CREATE_DOCUMENT},
        {"STATUS_READ_ERROR", MRXT_STATUS_READ_ERROR},
        {"STATUS_CANNOT_OPEN_INPUT", MRXT_STATUS_CANNOT_OPEN_INPUT},
        {"STATUS_WRITE_ERROR", MRXT_STATUS_WRITE_ERROR},
        {"STATUS_BAD_INPUT", MRXT_STATUS_BAD_INPUT},
        {"STATUS_EXCEPTION_LIST_WRITE_ERROR", MRXT_STATUS_EXCEPTION_LIST_WRITE_ERROR},
        {"STATUS_NO_MEMORY", MRXT_STATUS_NO_MEMORY},
        {"STATUS_DISK_FULL", MRXT_STATUS_DISK_FULL},
        {"STATUS_WARNINGS", MRXT_STATUS_WARNINGS},
        {"STATUS_CANCELLED", MRXT_STATUS_CANCELLED},
        {"STATUS_INVALID_ARGUMENT", MRXT_STATUS_INVALID_ARGUMENT},
    };
    for (const auto& [name, code] : statuses) m.attr(name) = code;

    m.def("convert_file", &convertFile, py::arg("input"), py::arg("document"), py::arg("run"));
    m.def("convert_buffer", &convertBuffer, py::arg("stream"), py::arg("run"));
    m.def("status_text", [](int status) { return std::string(mrxt_status_text(status)); }, py::arg("status"));
    m.def("version", [] { return std::string(mrxt_version()); });
#if MRXT_PYTHON_FRONTENDS
    m.def("front_end", &frontEnd, py::arg("kind"), py::arg("text"), py::arg("codepage"), py::arg("page"));
    m.attr("has_front_ends") = true;
#else
    m.attr("has_front_ends") = false;
#endif

    py::class_<PyProblem>(m, "Problem", "One way in which a file departs from a well-formed document.")
        .def_readonly("error", &PyProblem::error, "False for a warning: the file is still well-formed.")
        .def_readonly("offset", &PyProblem::offset, "The file offset the reason refers to.")
        .def_readonly("reason", &PyProblem::reason)
        .def("__repr__", [](const PyProblem& p) {
            return std::string(p.error ? "<Problem error" : "<Problem warning") + " at " + std::to_string(p.offset) +
                   ": " + p.reason + ">";
        });

    py::class_<PyLine>(m, "Line", "One line of the body, or a piece of a long one.")
        .def_readonly("offset", &PyLine::offset, "File offset of its first byte.")
        .def_readonly("end", &PyLine::end, "File offset just past it, its line end included.")
        .def_readonly("data", &PyLine::data, "The characters' bytes, attributed ones decoded to their character.")
        .def_readonly("text", &PyLine::text, "The characters as text, read in the document's code page.")
        .def_readonly("runs", &PyLine::runs, "(flags, text) of consecutive characters under the same flags.")
        .def_readonly("command", &PyLine::command,
                      "'' for a line of text, else 'page-break', 'yes-no', 'field', 'printer' or 'other'.")
        .def_readonly("ended", &PyLine::ended, "Ended by the line-end byte.")
        .def_readonly("after_end_mark", &PyLine::afterEndMark, "Stands behind the end-of-text byte.")
        .def_readonly("cut", &PyLine::cut, "The line goes on in the next Line.")
        .def_readonly("continued", &PyLine::continued, "The rest of the line before.")
        .def("__repr__", [](const PyLine& l) { return "<Line at " + std::to_string(l.offset) + ">"; });

    py::class_<PyHeader>(m, "Header", "The named fields of the header block, as stored.")
        .def_readonly("page_length", &PyHeader::pageLength)
        .def_readonly("page_setting_2", &PyHeader::pageSetting2)
        .def_readonly("page_setting_4", &PyHeader::pageSetting4)
        .def_readonly("line_count", &PyHeader::lineCount)
        .def_readonly("body_length", &PyHeader::bodyLength, "The low 16 bits of the body's length.")
        .def_readonly("left_margin", &PyHeader::leftMargin)
        .def_readonly("right_margin", &PyHeader::rightMargin)
        .def_readonly("tab_count", &PyHeader::tabCount)
        .def_readonly("tabs", &PyHeader::tabs, "(column, code) of each tab stop in use.")
        .def_readonly("header_lines", &PyHeader::headerLines, "The page header; '*1*' stands for the page number.")
        .def_readonly("footer_lines", &PyHeader::footerLines)
        .def_readonly("header_number", &PyHeader::headerNumber)
        .def_readonly("footer_number", &PyHeader::footerNumber)
        .def_readonly("type_mark", &PyHeader::typeMark)
        .def_readonly("version", &PyHeader::version)
        .def_readonly("device_name", &PyHeader::deviceName);

    py::class_<PyDocument>(m, "Document", "A document file read whole: its layout, problems and lines.")
        .def_readonly("size", &PyDocument::size, "Bytes of the whole file.")
        .def_readonly("has_header", &PyDocument::hasHeader, "The file holds at least the header block.")
        .def_readonly("well_formed", &PyDocument::wellFormed, "No problem is an error.")
        .def_readonly("codepage", &PyDocument::codepage, "The code page the texts were read in.")
        .def_readonly("header", &PyDocument::header)
        .def_readonly("body_offset", &PyDocument::bodyOffset)
        .def_readonly("body_bytes", &PyDocument::bodyBytes)
        .def_readonly("end_mark", &PyDocument::endMark, "Offset of the end-of-text byte, -1 when there is none.")
        .def_readonly("padding_offset", &PyDocument::paddingOffset)
        .def_readonly("padding_length", &PyDocument::paddingLength)
        .def_readonly("problems", &PyDocument::problems, "In the order of their offsets.")
        .def_readonly("lines", &PyDocument::lines)
        .def_readonly("pages", &PyDocument::pages, "Pages the body fills on paper.")
        .def("__repr__", [](const PyDocument& d) {
            return "<Document " + std::to_string(d.size) + " bytes, " + std::to_string(d.lines.size()) + " lines, " +
                   (d.wellFormed ? "well-formed" : "with errors") + ">";
        });

    m.def("read", &readDocument, py::arg("source"), py::arg("codepage"), py::arg("largest_body"));
    m.def("export", &exportDocument, py::arg("source"), py::arg("format"), py::arg("pages"), py::arg("lenient"),
          py::arg("codepage"), py::arg("title"));
}
