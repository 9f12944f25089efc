// Exports of document files through the reader, run by the batch in place of
// conversions.
#include "export_run.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ostream>
#include <streambuf>

#include "convert.h"
#include "document_input.h"
#include "exit_codes.h"
#include "quoting.h"
#include "system_calls.h"

namespace mrxt::cli {

namespace {

// The switch has no default, so a compiler can warn when a format is added without a suffix; the
// return after it serves values outside the enumeration.
const char* suffixFor(reader::Format format) {
    switch (format) {
        case reader::Format::text:
            return ".txt";
        case reader::Format::markdown:
            return ".md";
        case reader::Format::html:
            return ".html";
    }
    return ".txt";
}

// Output to a file descriptor through a buffer, remembering the first error.
class FdBuffer final : public std::streambuf {
public:
    // The whole array is the put area, so bytes reach the descriptor only through drain(). The
    // descriptor is not owned: exportOne closes it.
    explicit FdBuffer(int fd) : fd_(fd) { setp(buffer_, buffer_ + sizeof buffer_); }
    ~FdBuffer() override { sync(); }
    int error() const { return error_; }

protected:
    // Called when the buffer is full. The buffer is emptied first, then the character that did not
    // fit is stored at its start; an eof argument only empties it.
    int_type overflow(int_type c) override {
        if (!drain()) return traits_type::eof();
        if (!traits_type::eq_int_type(c, traits_type::eof())) {
            *pptr() = traits_type::to_char_type(c);
            pbump(1);
        }
        return traits_type::not_eof(c);
    }
    int sync() override { return drain() ? 0 : -1; }

private:
    // Writes out what is buffered, going on after a short write or an interrupted one. The first
    // error stays in error_: later calls write nothing and return false, so the errno reported is
    // that of the original failure.
    bool drain() {
        const char* from = pbase();
        while (from < pptr() && error_ == 0) {
            ssize_t n = sys::write(fd_, from, static_cast<size_t>(pptr() - from));
            if (n < 0) {
                if (errno == EINTR) continue;
                error_ = errno;
            } else {
                from += n;
            }
        }
        // Reset after a failure too: the unwritten bytes are dropped, and the buffer never runs
        // over.
        setp(buffer_, buffer_ + sizeof buffer_);
        return error_ == 0;
    }

    int fd_;
    int error_ = 0;
    char buffer_[64 * 1024];
};

std::string inputName(const ConvertJob& job) { return job.input == "-" ? "standard input" : quoteName(job.input); }
std::string outputName(const ConvertJob& job) { return job.output == "-" ? "standard output" : quoteName(job.output); }

// Joins the message and the failed result, so that a return through here cannot give a status
// without its cause being printed.
ConvertResult failure(Console& console, const std::string& what, const std::string& cause, int exitCode) {
    printError(console, what, cause);
    return {Outcome::failed, exitCode};
}

// Removes the temporary export unless it was moved into place.
struct TemporaryExport {
    // Empty while there is no file of this run's to remove.
    std::string path;
    bool kept = false;
    ~TemporaryExport() {
        if (!kept && !path.empty()) sys::unlink(path.c_str());
    }
};

}  // namespace

// The command is kept in args because decideExport later looks up --codepage on it.
void addExportOptions(CLI::App* convert, ExportArgs& args) {
    const char* group = "Documents to text, Markdown and HTML";
    args.convert = convert;
    convert->add_option("--to", args.to,
                        "Export document files as text, markdown or html (default: by the suffix of -o or "
                        "--suffix: .txt, .md, .html)")
        ->type_name("FORMAT")
        ->group(group);
    convert->add_flag("--pages", args.pages,
                      "Text export: the printed pages, with the margins, the page header and footer "
                      "and a form feed between pages")
        ->group(group);
    convert->add_flag("--lenient", args.lenient,
                      "Export a damaged document as far as it can be read, marking what cannot "
                      "(without it, such a document is refused with status 65)")
        ->group(group);
    // CLI11 throws when a name is added twice, so an option that is there already is shared; this
    // is why the other options have to be added first.
    if (convert->get_option_no_throw("--codepage") == nullptr) {
        convert->add_option("--codepage", args.codepage, "PC code page of the documents: 437 or 850")
            ->type_name("N")
            ->capture_default_str()
            ->group(group);
    }
}

// Needs the first 1026 bytes: the type mark at 0x280 and the two bytes at 1024 that open the body.
// A shorter file is no document, even with a type mark. Standard input is not looked at, since
// reading it would take bytes from the conversion.
bool looksLikeDocument(const std::string& path) {
    if (path == "-") return false;
    // O_NONBLOCK keeps the open from waiting on a pipe without a writer. The pread below fails on
    // a pipe, so nothing is taken out of it.
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return false;
    char head[1026];
    size_t have = 0;
    while (have < sizeof head) {
        ssize_t n = ::pread(fd, head + have, sizeof head - have, static_cast<off_t>(have));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        have += static_cast<size_t>(n);
    }
    ::close(fd);
    if (have < sizeof head) return false;
    bool typeMark = head[0x280] == 6 &&
                    (std::memcmp(head + 0x281, "IBM   ", 6) == 0 || std::memcmp(head + 0x281, "TYPE 2", 6) == 0);
    bool opening = head[1024] == 12 && head[1025] == 13;
    // Either sign is enough, so a file with another type mark still counts by its body's opening.
    return typeMark || opening;
}

// Picks the format from --to, then from a named -o, and from the suffix only when there is no -o:
// "a.md" with the suffix ".html" gives Markdown. With -o - and no --to there is no format, and the
// run converts.
ExportDecision decideExport(const ExportArgs& args, const std::vector<std::string>& inputs, const std::string& output,
                            std::string& suffix, ExportSettings& settings, std::string& error) {
    std::optional<reader::Format> format;
    if (!args.to.empty()) {
        format = reader::formatNamed(args.to);
        if (!format) {
            error = "--to takes text, markdown or html, not \"" + args.to + "\"";
            return ExportDecision::usageError;
        }
    } else if (!output.empty() && output != "-") {
        format = reader::formatOfPath(output);
    } else if (output.empty()) {
        format = reader::formatOfPath(suffix);
    }
    if (!format) {
        // A document given to be converted: there is no format to write it in. Only
        // the first input of a batch is looked at, to keep a batch of streams quick.
        for (const std::string& input : inputs) {
            if (looksLikeDocument(input)) {
                error = input + " is a document file already; give --to text, markdown or html (or an -o "
                                "ending .txt, .md or .html) to export it";
                return ExportDecision::usageError;
            }
            // With an -o the loop goes on through the inputs; without one it ends after the first.
            if (!output.empty()) continue;
            break;
        }
        // A conversion would take no notice of these flags, so they are refused; with both given,
        // --pages is the one named.
        if (args.pages || args.lenient) {
            error = std::string(args.pages ? "--pages" : "--lenient") + " applies to exports of documents only";
            return ExportDecision::usageError;
        }
        return ExportDecision::convert;
    }
    if (args.pages && *format != reader::Format::text) {
        error = "--pages applies to the text export only";
        return ExportDecision::usageError;
    }
    int codepage = args.codepage;
    // When another part of the command added --codepage, its value never reaches args.codepage,
    // which stays at 437. The option itself is asked, and only when the user gave it.
    if (CLI::Option* given = args.convert != nullptr ? args.convert->get_option_no_throw("--codepage") : nullptr;
        given != nullptr && given->count() > 0) {
        codepage = given->as<int>();
    }
    settings.options.codePage = codePageOption(codepage, error);
    if (settings.options.codePage == nullptr) return ExportDecision::usageError;
    settings.options.format = *format;
    settings.options.pages = args.pages;
    settings.options.lenient = args.lenient;
    // A suffix the user set to something else is kept; ".doc" becomes ".html" for an HTML export,
    // for example.
    if (suffix == ".doc") suffix = suffixFor(*format);
    return ExportDecision::exportDocuments;
}

// Checks the destination before opening the input, and writes the export whole into a temporary
// file before anything reaches the destination. A failure up to that point leaves an existing file
// as it was. settings.interrupt and settings.exporting must be set, as both are used unchecked.
ConvertResult exportOne(const ConvertSettings& settings, Console& console, const ConvertJob& job, size_t slot,
                        PrivateDir& dir, FinishedDocument* handOver) {
    const Interrupt& interrupt = *settings.interrupt;
    const bool toStdout = job.output == "-";
    // The slot's progress ends when the export has been written, as a conversion's does.
    auto done = [](ConvertResult r) { return r; };
    if (interrupted(interrupt)) {
        printError(console, inputName(job), "cancelled; nothing was written");
        return done({Outcome::cancelled, kExitSignalBase + interrupt.signal.load()});
    }
    // A pipe or a character device is written into, as standard output is;
    // it is never replaced by a file, nor is a block device or a socket.
    bool toStream = false;
    if (!toStdout) {
        // A caller that has examined the destination already passes the answer along and saves a
        // second look.
        PathKind destination = job.destinationKnown ? job.destination : examinePath(job.output);
        if (destination == PathKind::directory) {
            return done(failure(console, outputName(job), "is a directory", kExitCannotCreate));
        }
        if (destination == PathKind::special) {
            return done(failure(console, outputName(job),
                                "is neither a file, a pipe nor a character device; nothing is written there",
                                kExitCannotCreate));
        }
        toStream = destination == PathKind::stream;
        // This kind covers an existing file and a dangling link; a missing destination passes
        // without --force.
        if (destination == PathKind::other) {
            if (!settings.force) {
                return done(
                    failure(console, outputName(job), "exists already; give --force to replace it", kExitExists));
            }
            // Compares device and inode, so the input is recognised under another spelling or
            // through a link.
            if (isTheInput(job.input, job.output)) {
                return done(failure(console, outputName(job), "is the input itself; an input is never replaced",
                                    kExitUsage));
            }
        }
    }
    // Decides where the temporary file lies: in the private directory when its bytes will be
    // copied out, beside the destination when it will be linked or renamed there, which works only
    // within one file system.
    const bool copiedOut = toStdout || toStream;
    dir.console = &console;  // a directory that cannot be removed is named

    std::string error;
    std::unique_ptr<reader::Source> source = openDocument(job.input, dir, interrupt, error);
    if (!source) return done(failure(console, inputName(job), error, kExitNoInput));
    reader::Reader document(*source);
    if (document.failed()) return done(failure(console, inputName(job), document.failure(), kExitNoInput));
    const reader::Layout& layout = document.layout();
    const reader::ExportOptions& options = settings.exporting->options;
    const bool damaged = reportProblems(console, inputName(job), layout, options.lenient);
    // Without --lenient the damage ends the export with 65 before any file is made; with it, the
    // same answer becomes the warning status 12 at the end.
    if (damaged && !options.lenient) {
        return done({Outcome::failed, kExitDataError});
    }

    TemporaryExport temp;
    if (copiedOut) {
        // The directory may exist already. Making another would overwrite its path, and the first
        // would then not be removed.
        if (dir.path.empty() && !makePrivateDir(dir, error)) return done(failure(console, "", error, kExitOsError));
        temp.path = dir.path + "/export";
        // The name is fixed and the directory can serve several exports, so a leftover has to go
        // or O_EXCL below would fail. Usually there is none, and the result is not looked at.
        sys::unlink(temp.path.c_str());
    } else if (!makeTempBeside(dir, job.output, temp.path, error)) {
        return done(failure(console, outputName(job), error, kExitCannotCreate));
    }
    // The mode 0600 is what the later calls are told as the file's current mode; change them
    // together.
    int fd = sys::open(temp.path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
        // The file was not made here, so the destructor must not remove what bears that name.
        temp.path.clear();
        return done(failure(console, outputName(job),
                            "cannot create the temporary file: " + describeErrno(errno), kExitCannotCreate));
    }
    // A copy, because the settings are shared by the run while the title belongs to one input:
    // "docs/a.doc" gets the title "a.doc".
    reader::ExportOptions these = options;
    if (these.title.empty()) these.title = job.input == "-" ? "standard input" : baseName(job.input);
    int writeError = 0;
    bool read = false;
    {
        // The inner block ends the buffer before the descriptor is closed, since its destructor
        // still writes.
        FdBuffer buffer(fd);
        std::ostream out(&buffer);
        read = reader::exportDocument(document, out, these, error);
        // Flushed before error() is read; otherwise a failure on the last block, up to 64 KiB,
        // would go unseen.
        out.flush();
        writeError = buffer.error();
    }
    // A file system may report a failed write only at the close; an earlier error takes
    // precedence.
    if (::close(fd) != 0 && writeError == 0) writeError = errno;
    markFinished(console, slot);
    // When reading and writing both failed, the reading error is the one reported.
    if (!read) return done(failure(console, inputName(job), error, kExitNoInput));
    if (writeError != 0) {
        return done(failure(console, outputName(job), "writing failed: " + describeErrno(writeError), kExitIoError));
    }
    const bool warnings = damaged;
    if (copiedOut) {
        error.clear();
        switch (copyDocumentOut(temp.path, job.output, interrupt, error)) {
            case CopyOutResult::ok:
                break;
            case CopyOutResult::failed:
                return failure(console, toStdout ? std::string() : outputName(job), error, kExitIoError);
            case CopyOutResult::interrupted:
                // An empty error means that no byte had gone out; otherwise the text says that the
                // output is cut short.
                printError(console, inputName(job), error.empty() ? "cancelled; nothing was written" : error);
                return {Outcome::cancelled, kExitSignalBase + interrupt.signal.load()};
        }
    } else if (handOver != nullptr) {
        // The mode is set before the hand-over, so the file passed on is complete.
        if (!setDocumentMode(temp.path, settings.documentMode, 0600, error)) {
            return failure(console, outputName(job), error, kExitCannotCreate);
        }
        handOver->temp = temp.path;
        // The descriptor still belongs to dir, which closes it and removes its directory when it
        // turns to another destination directory or is destroyed. The file has to be put in place
        // before that.
        handOver->directory = dir.documentsFd;
        handOver->warnings = warnings;
        temp.kept = true;
        // The status here is not the final one: damage travels in handOver->warnings.
        return {Outcome::handedOver, 0};
    } else {
        // The name may have been taken since the check at the top, so the commit tests for it
        // again.
        switch (commitDocument(temp.path, job.output, settings.force, settings.documentMode, 0600, error)) {
            case CommitResult::ok:
                // Set on success only; after the other results the destructor removes the
                // temporary file.
                temp.kept = true;
                break;
            case CommitResult::exists:
                return failure(console, outputName(job), "exists already; give --force to replace it", kExitExists);
            case CommitResult::failed:
                return failure(console, outputName(job), error, kExitCannotCreate);
        }
    }
    if (warnings) return {Outcome::warnings, kExitWarnings};
    return {Outcome::converted, kExitOk};
}

}  // namespace mrxt::cli
