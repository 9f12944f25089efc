/*
 * Turns the convert command's front end options into settings and stages a Markdown or text input
 * as a stream file. The parser fills a FrontEndArgs through addFrontEndOptions; resolveFrontEnd
 * then checks the values, so it has to run after parsing. For an input, inputKind picks the kind,
 * and stageThroughFrontEnd reads it whole, converts it in memory and creates the target only once
 * the conversion has succeeded. The outcome travels back as a FrontEndStage, while the front end's
 * own messages go straight to the console.
 */
#include "front_end_input.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "files.h"
#include "quoting.h"
#include "system_calls.h"

namespace mrxt::cli {

// The parser keeps references to the fields of `args`, so the object must stay in place until
// parsing is done.
void addFrontEndOptions(CLI::App* convert, FrontEndArgs& args) {
    const char* group = "Markdown and plain text";
    convert->add_option("--from", args.from,
                        "Kind of the inputs: markdown, text, notation or stream (default: by suffix, "
                        ".md/.markdown Markdown, .txt text, .mrxs notation, else stream; standard input is "
                        "a stream)")
        ->type_name("FORMAT")
        ->group(group);
    convert->add_option("--codepage", args.codepage,
                        "PC code page of the documents: 437 or 850 (what Markdown and text are written in, "
                        "and what an export reads)")
        ->type_name("N")
        ->capture_default_str()
        ->group(group);
    convert->add_option("--page-length", args.pageLength, "Lines a page (default 66)")
        ->type_name("LINES")
        ->group(group);
    convert->add_option("--margins", args.margins, "The text's left and right columns (default 0,70)")
        ->type_name("LEFT,RIGHT")
        ->group(group);
    convert->add_option("--tabs", args.tabs, "Tab stops as rising columns, e.g. 8,16,24 (default one at 15)")
        ->type_name("COLUMNS")
        ->group(group);
    // Keeping the option itself lets resolveFrontEnd tell an empty header that was asked for from
    // no --header at all.
    args.headerOption =
        convert->add_option("--header", args.header, "Page header line; {page} stands for the page number")
            ->type_name("TEXT")
            ->group(group);
    args.footerOption =
        convert->add_option("--footer", args.footer, "Page footer line; {page} stands for the page number")
            ->type_name("TEXT")
            ->group(group);
}

// Values are stored while they are checked, so on false `settings` may already be partly filled.
bool resolveFrontEnd(const FrontEndArgs& args, FrontEndSettings& settings, std::string& error) {
    if (args.from == "notation") {
        // The stream a notation spells, which no front end makes.
        settings.from = frontends::InputKind::stream;
        settings.notation = true;
    } else if (!args.from.empty()) {
        settings.from = frontends::kindFromWord(args.from);
        if (!settings.from) {
            error = "--from takes markdown, text, notation or stream, not \"" + args.from + "\"";
            return false;
        }
        // An explicit stream settles the question against a .mrxs suffix; Markdown and text leave
        // `notation` unset.
        if (*settings.from == frontends::InputKind::stream) settings.notation = false;
    }
    if (args.codepage != 437 && args.codepage != 850) {
        // Worded as the reader's code page option words it.
        error = "--codepage " + std::to_string(args.codepage) + " is not a code page mrxt knows (it knows 437, 850)";
        return false;
    }
    settings.options.codepage = args.codepage;
    frontends::PageSetup& page = settings.options.page;
    struct Key {
        const char* name;
        const std::string& value;
        bool given;
    };
    // An empty --page-length, --margins or --tabs counts as not given and keeps the default,
    // whereas --header "" is passed on because its count is 1.
    const Key keys[] = {
        {"page-length", args.pageLength, !args.pageLength.empty()},
        {"margins", args.margins, !args.margins.empty()},
        {"tabs", args.tabs, !args.tabs.empty()},
        {"header", args.header, args.headerOption != nullptr && args.headerOption->count() > 0},
        {"footer", args.footer, args.footerOption != nullptr && args.footerOption->count() > 0},
    };
    for (const Key& k : keys) {
        if (k.given && !frontends::setPageKey(page, k.name, k.value, error)) {
            error = "--" + error;
            return false;
        }
    }
    return true;
}

frontends::InputKind inputKind(const FrontEndSettings& settings, const std::string& input) {
    // Looked at first, so --from decides even for standard input, which has no suffix to go by.
    if (settings.from) return *settings.from;
    if (input == "-") return frontends::InputKind::stream;
    return frontends::kindFromName(input);
}

namespace {

// Owns a descriptor and closes it on every return path. A negative value means there is nothing to
// close; copying is deleted because two owners would close the same descriptor twice.
struct Fd {
    int fd;
    explicit Fd(int f) : fd(f) {}
    ~Fd() {
        if (fd >= 0) ::close(fd);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
};

}  // namespace

FrontEndStage stageThroughFrontEnd(const FrontEndSettings& settings, frontends::InputKind kind,
                                   const std::string& input, const std::string& name, const std::string& target,
                                   long long maxSize, const Interrupt& interrupt, Console& console,
                                   std::string& error) {
    bool fromStdin = input == "-";
    // Standard input is borrowed, not owned: `owned` holds -1 for it, so the destructor leaves
    // that descriptor open.
    Fd owned(fromStdin ? -1 : sys::open(input.c_str(), O_RDONLY | O_CLOEXEC));
    int source = fromStdin ? STDIN_FILENO : owned.fd;
    if (source < 0) {
        error = "cannot read the input: " + describeErrno(errno);
        return FrontEndStage::cannotRead;
    }
    struct stat st;
    if (::fstat(source, &st) != 0 || S_ISDIR(st.st_mode)) {
        error = S_ISDIR(st.st_mode) ? "cannot read the input: it is a directory"
                                    : "cannot read the input: " + describeErrno(errno);
        return FrontEndStage::cannotRead;
    }
    // The text is held whole in memory, so it is bounded wherever it comes
    // from: a regular file as much as a pipe or a device that never ends.
    const std::string tooLong = "the input is longer than " + std::to_string(maxSize) +
                                " bytes, the most a Markdown or text input may have (see --max-input-size)";
    // Refuses an oversized regular file before any of it is read. The check in the read loop is
    // still needed for pipes and for a file that grows meanwhile.
    if (S_ISREG(st.st_mode) && st.st_size > maxSize) {
        error = tooLong;
        return FrontEndStage::tooLarge;
    }
    std::string text;
    if (S_ISREG(st.st_mode) && st.st_size > 0) text.reserve(static_cast<size_t>(st.st_size));
    char buffer[1 << 16];
    for (;;) {
        if (interrupted(interrupt)) return FrontEndStage::interrupted;
        // A pipe or terminal may stay silent for long, so the wait takes the interrupt too; false
        // from it is reported as an interruption.
        if (!S_ISREG(st.st_mode) && !waitReady(source, POLLIN, interrupt)) return FrontEndStage::interrupted;
        ssize_t n = sys::read(source, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            error = "reading the input failed: " + describeErrno(errno);
            return FrontEndStage::cannotRead;
        }
        if (n == 0) break;
        // Tested before appending, so `text` never exceeds the limit. With maxSize 100000, reads
        // of 65536 and 34464 bytes reach exactly 100000 and pass; one more byte makes 100001 and
        // is refused.
        if (static_cast<long long>(text.size()) + n > maxSize) {
            error = tooLong;
            return FrontEndStage::tooLarge;
        }
        text.append(buffer, static_cast<size_t>(n));
    }

    frontends::Options options = settings.options;
    // The conversion watches the interrupt through this pointer, set in a local copy because
    // `settings` is const.
    options.stop = &interrupt.signal;
    frontends::Result result = frontends::convert(kind, text, options);
    // Comes before the message loop, so a cancelled conversion prints none of its messages.
    if (result.cancelled) return FrontEndStage::interrupted;
    for (const frontends::Message& m : result.messages) {
        if (m.error) {
            printError(console, name, frontends::describe(m));
        } else {
            printNote(console, name, frontends::describe(m));
        }
    }
    if (!result.ok) return FrontEndStage::refused;

    // O_EXCL makes the open fail if something already stands at `target`, and mode 0600 keeps the
    // document's content to its owner.
    Fd out(sys::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
    if (out.fd < 0) {
        error = "cannot make the temporary intermediate file " + quoteName(target) + ": " + describeErrno(errno);
        return FrontEndStage::ioError;
    }
    const char* p = result.stream.data();
    size_t left = result.stream.size();
    // A write may take fewer bytes than offered, so the loop moves on by what was taken. An empty
    // stream skips the loop and still leaves an empty file.
    while (left > 0) {
        ssize_t n = sys::write(out.fd, p, left);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            error = "cannot write the temporary intermediate file " + quoteName(target) + ": " + describeErrno(errno);
            return FrontEndStage::ioError;
        }
        p += n;
        left -= static_cast<size_t>(n);
    }
    return result.warnings() ? FrontEndStage::warnings : FrontEndStage::ok;
}

}  // namespace mrxt::cli
