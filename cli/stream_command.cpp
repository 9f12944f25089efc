// `mrxt stream decode|encode`, `mrxt check` and `mrxt commands`: the stream
// in its readable notation, the stream checker and the command catalogue.
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cctype>
#include <cstring>
#include <iostream>

#include "exit_codes.h"
#include "files.h"
#include "mrxt/notation.h"
#include "notation_commands.h"
#include "quoting.h"
#include "system_calls.h"

namespace mrxt::cli {

namespace {

namespace nt = mrxt::notation;

// Reads a whole input into memory, turns a stream into notation or back, checks it, or prints the
// command catalogue, and answers with an exit status. addNotationCommands ties the options to one
// NotationArgs, which has to outlive the parsing; runNotationCommands then looks at which
// subcommand was parsed and runs it. The usual path is readWhole, then the notation library, then
// writeOutput or a list of findings. stageNotation and checkBeforeConverting offer the same steps
// to a conversion. A failure is either printed where it is found or handed back in `error` for the
// caller to print.
std::string errnoText(int err) { return std::strerror(err); }

// A name quoted for a message: an escape sequence in it never reaches the terminal.
std::string shownName(const std::string& input) { return input == "-" ? "standard input" : quoteName(input); }

// The whole of a file, or of standard input for "-"; more than `maxSize`
// bytes sets `tooLarge` and is a failure. With `interrupt`, a pipe or a
// terminal is waited on so that Ctrl-C ends the read (a failure too).
bool readWhole(const std::string& input, std::string& bytes, std::string& error, long long maxSize = LLONG_MAX,
               bool* tooLarge = nullptr, const Interrupt* interrupt = nullptr) {
    // Descriptor 0 stands for standard input, which belongs to the process; that is why each close
    // below is skipped for it.
    const int fd = input == "-" ? 0 : sys::open(input.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        error = "cannot read it: " + errnoText(errno);
        return false;
    }
    // Zeroed so that a failed fstat leaves a mode that is no regular file: the input then counts
    // as one that may block.
    struct stat facts {};
    if (::fstat(fd, &facts) == 0 && S_ISDIR(facts.st_mode)) {
        if (fd != 0) ::close(fd);
        error = "is a directory";
        return false;
    }
    bytes.clear();
    char buffer[65536];
    const bool mayBlock = !S_ISREG(facts.st_mode);
    while (true) {
        // The wait comes before each read, because a read already blocked on a silent pipe would
        // not look at the interrupt. A regular file does not need it.
        if (interrupt != nullptr && mayBlock && !waitReady(fd, POLLIN, *interrupt)) {
            error = "cancelled";
            if (fd != 0) ::close(fd);
            return false;
        }
        const ssize_t got = sys::read(fd, buffer, sizeof buffer);
        // A signal that arrives before any data is no error; the read is simply tried again.
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            error = "cannot read it: " + errnoText(errno);
            if (fd != 0) ::close(fd);
            return false;
        }
        if (got == 0) break;
        // Tested before the append, so `bytes` does not grow past the limit: with maxSize 10 and 8
        // bytes held, 2 more are accepted and 3 more are refused. The default limit, LLONG_MAX,
        // amounts to none.
        if (static_cast<long long>(bytes.size()) + got > maxSize) {
            error = "the input is longer than " + std::to_string(maxSize) +
                    " bytes, the most a notation input may have (see --max-input-size)";
            // Set for this cause alone, so that a caller can tell an input that is too long from
            // one that cannot be read.
            if (tooLarge != nullptr) *tooLarge = true;
            if (fd != 0) ::close(fd);
            return false;
        }
        bytes.append(buffer, static_cast<size_t>(got));
    }
    if (fd != 0) ::close(fd);
    return true;
}

// A pipe or a device may take fewer bytes than offered, so the rest is offered again until nothing
// is left. A write that takes 0 bytes counts as a failure, since repeating it could loop for ever.
// Empty input succeeds without a write.
bool writeAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t put = sys::write(fd, bytes.data(), bytes.size());
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) return false;
        bytes.remove_prefix(static_cast<size_t>(put));
    }
    return true;
}

// Writes bytes to fd and closes it; false when either fails, with errno
// telling the first cause.
bool writeAndClose(int fd, std::string_view bytes) {
    const bool written = writeAll(fd, bytes);
    // Kept because close may change errno, and the message should tell why the write failed.
    const int err = errno;
    // The close stands first in the condition so that it runs after a failed write too. Its own
    // failure counts, as some file systems report a lost write only then.
    if (::close(fd) != 0 || !written) {
        if (!written) errno = err;
        return false;
    }
    return true;
}

// Writes `bytes` to standard output, or to `output` through a temporary file
// beside it that is renamed into place: a failed write leaves an existing
// file as it was.
// Removes the temporary file of a failed write; one that stays is named.
void removeTemporary(const std::string& temp, Console& console) {
    // A file that is already gone needs no message; any other failure is reported with the name,
    // so the user can remove what stays behind.
    if (sys::unlink(temp.c_str()) != 0 && errno != ENOENT) {
        printError(console, temp, "cannot remove the temporary file: " + errnoText(errno));
    }
}

// Picks the way of writing by the kind of target: standard output for "" or "-", straight into a
// pipe or character device, and otherwise a temporary file that is moved into place. It prints its
// own error messages, so callers just pass the status on.
int writeOutput(const std::string& output, const std::string& input, std::string_view bytes, Console& console) {
    if (output.empty() || output == "-") {
        std::cout.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        std::cout.flush();
        // Looked at after the flush, because a full disk or a closed pipe may show only when the
        // buffered bytes are really written.
        if (!std::cout) {
            printError(console, "", "cannot write standard output");
            return kExitIoError;
        }
        return kExitOk;
    }
    // Comes before anything is opened or created, so a refusal leaves the file untouched.
    if (isTheInput(input, output)) {
        printError(console, output, "is the input itself; an input is never replaced");
        return kExitUsage;
    }
    // A pipe or a character device is written into, as standard output is;
    // replaced by a file it would be lost (a device node, a FIFO, the link
    // to one). A block device or a socket is no place for the stream.
    switch (examinePath(output)) {
        case PathKind::directory:
            printError(console, output, "is a directory");
            return kExitCannotCreate;
        case PathKind::special:
            printError(console, output, "is neither a file, a pipe nor a character device; nothing is written there");
            return kExitCannotCreate;
        case PathKind::stream: {
            // Neither O_CREAT nor O_TRUNC: the target was found to exist and is written into as it
            // is. O_NOCTTY keeps a terminal named as output from becoming the controlling terminal
            // of the process.
            const int fd = sys::open(output.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
            if (fd < 0) {
                printError(console, output, "cannot be written: " + errnoText(errno));
                return kExitCannotCreate;
            }
            if (!writeAndClose(fd, bytes)) {
                printError(console, output, "cannot be written: " + errnoText(errno));
                return kExitIoError;
            }
            return kExitOk;
        }
        // Both go on to the temporary file below: a name not yet taken, and whatever the cases
        // above did not claim.
        case PathKind::missing:
        case PathKind::other:
            break;
    }
    // Through a temporary file in a private directory beside the output,
    // synced and renamed into place: a failure leaves an existing file as it
    // was, and a name up to the longest path allowed has room.
    PrivateDir dir;
    dir.console = &console;
    std::string temp, error;
    if (!makeTempBeside(dir, output, temp, error)) {
        printError(console, output, error);
        return kExitCannotCreate;
    }
    // umask can be read only by setting it, so the old value is put back at once. It is a setting
    // of the whole process: a file made by another thread between the two calls would get the 022
    // mask.
    const mode_t mask = ::umask(022);
    ::umask(mask);
    // O_EXCL makes the open fail if the name exists already, even as a link, and mode 0600 keeps
    // the unfinished content to its owner.
    const int fd = sys::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
        printError(console, output, "cannot be written: " + errnoText(errno));
        return kExitCannotCreate;
    }
    // From here on a temporary file exists, so each failure path has to remove it after printing
    // the first error.
    if (!writeAndClose(fd, bytes)) {
        printError(console, output, "cannot be written: " + errnoText(errno));
        removeTemporary(temp, console);
        return kExitIoError;
    }
    // 0666 & ~mask is the mode an ordinary newly created file would get: a umask of 022 gives
    // 0644, one of 027 gives 0640.
    switch (commitDocument(temp, output, true, 0666 & ~mask, 0600, error)) {
        case CommitResult::ok:
            break;
        case CommitResult::exists:
        case CommitResult::failed:
            printError(console, output, error);
            removeTemporary(temp, console);
            return kExitCannotCreate;
    }
    return kExitOk;
}

// The stream a notation spells; false after saying where and why it does not.
bool encodeNotation(const std::string& name, const std::string& notation, std::string& stream, Console& console,
                    nt::SourceMap* map = nullptr) {
    nt::EncodeError error;
    if (nt::encode(notation, stream, &error, map)) return true;
    printError(console, shownName(name) + ":" + std::to_string(error.place.line) + ":" +
                            std::to_string(error.place.column),
               error.message);
    return false;
}

// Reads without a size limit or an interrupt, as the defaults of readWhole say. Decoding has no
// failure path of its own: the status tells of reading or writing only.
int runDecode(const NotationArgs& args, Console& console) {
    std::string bytes, error;
    if (!readWhole(args.input, bytes, error)) {
        printError(console, shownName(args.input), error);
        return kExitNoInput;
    }
    return writeOutput(args.output, args.input, nt::decode(bytes), console);
}

int runEncode(const NotationArgs& args, Console& console) {
    std::string notation, error, stream;
    if (!readWhole(args.input, notation, error)) {
        printError(console, shownName(args.input), error);
        return kExitNoInput;
    }
    // The notation is encoded in full before any output is touched, so a refused one leaves an
    // existing output file alone. It also comes before the terminal test, so a mistake in the
    // notation is reported first.
    if (!encodeNotation(args.input, notation, stream, console)) return kExitDataError;
    // A stream's control bytes would reach the terminal as commands of its own.
    if ((args.output.empty() || args.output == "-") && !args.force && ::isatty(STDOUT_FILENO) == 1) {
        std::cerr << "mrxt: standard output is a terminal, and a stream holds control bytes; redirect it (> FILE), "
                     "name a file with -o FILE, or give --force (see mrxt stream encode --help)\n";
        return kExitUsage;
    }
    return writeOutput(args.output, args.input, stream, console);
}

// What one input adds to the totals of a run. When `readable` is false both counts are 0, so a
// caller has to look at it as well as at `errors`.
struct Checked {
    size_t errors = 0;
    size_t warnings = 0;
    bool readable = true;
};

// Checks one input and prints its findings on `out`. With `frontEnd`, a
// Markdown or plain-text input is checked as the stream its front end makes
// of it, which is what gets converted; its findings then name that stream.
Checked checkOne(const std::string& input, bool asNotation, Console& console, std::ostream& out,
                 const FrontEndSettings* frontEnd = nullptr) {
    Checked result;
    std::string bytes, error;
    if (!readWhole(input, bytes, error)) {
        printError(console, shownName(input), error);
        result.readable = false;
        return result;
    }
    nt::CheckResult found;
    std::string name = shownName(input);
    const frontends::InputKind kind =
        frontEnd == nullptr ? frontends::InputKind::stream : inputKind(*frontEnd, input);
    // Three ways lead to `found`: the stream a front end makes, the stream a notation spells, or
    // the bytes as they were read. A front end's kind takes precedence over `asNotation`.
    if (kind != frontends::InputKind::stream) {
        // The front end's warnings come with the conversion; its refusal is
        // the error here.
        const frontends::Result made = frontends::convert(kind, bytes, frontEnd->options);
        if (!made.ok) {
            // Only messages marked as errors are printed and counted.
            for (const frontends::Message& m : made.messages) {
                if (!m.error) continue;
                printError(console, name, frontends::describe(m));
                ++result.errors;
            }
            // A refusal without any error message still counts as one error; otherwise the run
            // would end as if the input had passed.
            result.errors = std::max<size_t>(result.errors, 1);
            return result;
        }
        found = nt::check(made.stream);
        name += " (the stream made of it)";
    } else if (asNotation) {
        std::string stream;
        nt::SourceMap map;
        // The map is filled while encoding and handed to the check, which can then place a finding
        // by line and column in the notation and not just by its offset in the stream.
        if (!encodeNotation(input, bytes, stream, console, &map)) {
            // encodeNotation has already printed the reason, so it is only counted here.
            result.errors = 1;
            return result;
        }
        found = nt::check(stream, &map);
    } else {
        found = nt::check(bytes);
    }
    for (const nt::Finding& f : found.findings) out << nt::formatFinding(f, name) << '\n';
    const size_t shown = found.findings.size();
    // The counts cover everything found, while the list may be shorter: 120 errors and 10 warnings
    // with 100 findings listed give "30 more findings not shown".
    if (found.errors + found.warnings > shown) {
        out << "mrxt: " << name << ": " << (found.errors + found.warnings - shown)
            << " more findings not shown\n";
    }
    // Flushed for each input so that its findings come out before messages about the next one,
    // which go through the console.
    out.flush();
    result.errors = found.errors;
    result.warnings = found.warnings;
    return result;
}

// An explicit --from decides for every input; without it the suffix of each name does.
bool notationFor(const std::string& from, const std::string& input) {
    if (from == "notation") return true;
    if (from == "stream") return false;
    return isNotationInput(input);
}

int runCheck(const NotationArgs& args, Console& console) {
    size_t errors = 0, warnings = 0;
    bool unreadable = false;
    // By the suffix, Markdown and plain text are checked as the stream that
    // mrxt convert makes of them; --from reads every file as it says.
    const FrontEndSettings bySuffix;
    // An unreadable input does not end the loop: the remaining ones are still checked, and the
    // failure is remembered for the exit status.
    for (const std::string& input : args.inputs) {
        const Checked c = checkOne(input, notationFor(args.from, input), console, std::cout,
                                   args.from.empty() ? &bySuffix : nullptr);
        errors += c.errors;
        warnings += c.warnings;
        unreadable = unreadable || !c.readable;
    }
    if (errors + warnings > 0) {
        printNote(console, "", std::to_string(errors) + (errors == 1 ? " error, " : " errors, ") +
                                   std::to_string(warnings) + (warnings == 1 ? " warning" : " warnings"));
    }
    // An unreadable input outranks errors found in others, because the check was then incomplete.
    // Warnings alone leave the status at kExitOk.
    if (unreadable) return kExitNoInput;
    return errors > 0 ? kExitDataError : kExitOk;
}

const char* typeText(nt::FieldType type) {
    switch (type) {
        case nt::FieldType::decimal:
            return "decimal";
        case nt::FieldType::hex:
            return "hexadecimal";
        case nt::FieldType::number:
            return "signed decimal";
        case nt::FieldType::text:
            return "text";
        case nt::FieldType::hexCode:
            return "two hex digits";
        case nt::FieldType::ignored:
            return "skipped";
    }
    // Reached only by a value that is none of the enumerators; the switch has no default, so a
    // compiler can warn when a new one is not handled.
    return "";
}

// At least four digits, padded with zeros: 0x1F gives 0x001F. With four digits the text takes 7 of
// the 8 bytes, the final NUL included.
std::string codeText(nt::TokenCode code) {
    char buffer[8];
    std::snprintf(buffer, sizeof buffer, "0x%04X", code);
    return buffer;
}

// A spec whose low bound lies above its high one has no range, and the empty text tells callers to
// leave it out.
std::string rangeText(const nt::FieldSpec& f) {
    if (f.low > f.high) return "";
    return std::to_string(f.low) + " to " + std::to_string(f.high);
}

// "field 3", "fields 1 to 32", "fields 2 on" for the fields a spec stands for.
std::string fieldsText(const nt::FieldSpec& f, size_t& next) {
    // `next` is the running field number, which the caller starts at 1 and passes on from spec to
    // spec in order. Counts of 1, 4 and 0 give "field 1", "fields 2 to 5" and "fields 6 on". A
    // count of 0 is open-ended and does not advance `next`, so such a spec has to be the last.
    const size_t first = next;
    if (f.count == 0) return "fields " + std::to_string(first) + " on";
    next += f.count;
    if (f.count == 1) return "field " + std::to_string(first);
    return "fields " + std::to_string(first) + " to " + std::to_string(next - 1);
}

void describe(const nt::CommandSpec& c, std::ostream& out) {
    out << c.name << "  " << codeText(c.code) << "  " << c.summary << "\n  " << c.details << "\n";
    size_t next = 1;
    for (const nt::FieldSpec& f : c.fields) {
        // fieldsText is called for skipped fields too; without that, the numbers of the fields
        // after them would be too low.
        out << "  " << fieldsText(f, next) << ": " << f.name;
        if (f.type != nt::FieldType::ignored) {
            out << " (" << typeText(f.type) << "): " << f.meaning;
            // An empty `whenMissing` means there is no default to show. It is read through without
            // a test, so a spec must not leave it null.
            if (*f.whenMissing != 0) out << "; default " << f.whenMissing;
            if (!rangeText(f).empty()) out << "; " << rangeText(f);
        }
        out << "\n";
    }
    out << "  example: " << c.example << "\n";
}

// The catalogue as Markdown, for docs/commands.md.
void markdown(std::ostream& out) {
    out << "| Name | Code | What it does | Example |\n|---|---|---|---|\n";
    // Asterisks stand for themselves (the command lines *N*, *PRINTER);
    // in a table a bar would end the cell.
    auto prose = [](std::string_view text) {
        std::string escaped;
        for (char c : text) {
            if (c == '*') escaped += "\\";
            escaped += c;
        }
        return escaped;
    };
    // Bars are escaped after the asterisks, on the text prose returns: `*A|B` becomes `\*A\|B`.
    auto cell = [&prose](std::string_view text) {
        std::string escaped;
        for (char c : prose(text)) {
            if (c == '|') escaped += "\\";
            escaped += c;
        }
        return escaped;
    };
    // Inside backticks an asterisk is literal already and a backslash before it would show, so
    // only the bar is escaped, which ends a table cell even there.
    auto code = [](std::string_view text) {
        std::string escaped;
        for (char c : text) {
            if (c == '|') escaped += "\\";
            escaped += c;
        }
        return escaped;
    };
    for (const nt::CommandSpec& c : nt::catalogue()) {
        out << "| `" << c.name << "` | " << codeText(c.code) << " | " << cell(c.summary) << " | `"
            << code(c.example) << "` |\n";
    }
    // A second pass writes one section for each command that has an effect; the silent ones are
    // left for the list at the end.
    for (const nt::CommandSpec& c : nt::catalogue()) {
        if (c.behaviour == nt::Behaviour::silent) continue;
        out << "\n### " << c.name << " (" << codeText(c.code) << "): " << prose(c.summary) << "\n\n"
            << prose(c.details) << "\n\n";
        // A command without fields gets no table, as a heading row with nothing under it would
        // tell the reader nothing.
        if (!c.fields.empty()) {
            out << "| Field | Read as | Meaning | Default | Range |\n|---|---|---|---|---|\n";
            size_t next = 1;
            for (const nt::FieldSpec& f : c.fields) {
                out << "| " << fieldsText(f, next) << ": " << f.name << " | " << typeText(f.type) << " | "
                    << cell(f.meaning) << " | " << cell(f.whenMissing) << " | " << rangeText(f) << " |\n";
            }
            out << "\n";
        }
        // Outside a table a bar has no special meaning, so the example is written as it is, unlike
        // in the table at the top.
        out << "Example: `" << c.example << "`\n";
    }
    out << "\nConsumed without a trace, never reported as unknown:";
    for (const nt::CommandSpec& c : nt::catalogue()) {
        if (c.behaviour == nt::Behaviour::silent) out << " `" << c.name << "`";
    }
    out << ".\n";
}

int runCommands(const NotationArgs& args, Console& console) {
    // Refused before anything is printed, so that output redirected to a file does not receive
    // half a reference.
    if (args.markdown && !args.names.empty()) {
        std::cerr << "mrxt: --markdown prints the whole reference; give it without NAME (see mrxt commands --help)\n";
        return kExitUsage;
    }
    if (args.markdown) {
        markdown(std::cout);
        return kExitOk;
    }
    if (args.names.empty()) {
        for (const nt::CommandSpec& c : nt::catalogue()) {
            std::cout << c.name << "  " << codeText(c.code) << "  " << c.summary << "\n";
        }
        std::cout << "Run mrxt commands NAME for a command's fields and an example.\n";
        return kExitOk;
    }
    // An unknown name is reported and the others are still described; the status remembers that at
    // least one was wrong.
    int status = kExitOk;
    for (const std::string& name : args.names) {
        std::string upper = name;
        // The lookup uses an upper-case copy, so `rsm` is looked up as RSM, while a message shows
        // the name as it was typed. The cast to unsigned char is needed because toupper is
        // undefined for negative values other than EOF.
        for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        const nt::CommandSpec* spec = nt::findCommand(upper);
        if (spec == nullptr) {
            printError(console, quoteName(name), "no such command; mrxt commands lists them all");
            status = kExitUsage;
            continue;
        }
        describe(*spec, std::cout);
    }
    return status;
}

}  // namespace

// True for a name with at least one character before the suffix: `a.mrxs` and `dir/a.mrxs` count,
// `.mrxs` and `dir/.mrxs` do not, being hidden files without a suffix. The size test comes first,
// as it keeps both index calculations from going below 0. Case matters, so `a.MRXS` does not
// count.
bool isNotationInput(const std::string& input) {
    return input.size() > 5 && input.compare(input.size() - 5, 5, ".mrxs") == 0 &&
           input[input.size() - 6] != '/';
}

// Input that a front end handles is ruled out first. After that an explicit setting wins whether
// it is true or false, and the suffix decides only when none was given.
bool readsNotation(const FrontEndSettings& settings, const std::string& input) {
    if (inputKind(settings, input) != frontends::InputKind::stream) return false;
    return settings.notation ? *settings.notation : isNotationInput(input);
}

// Reads a notation and leaves the stream it spells in the new file `target`, for the conversion to
// read in its place. `error` is filled for each failure except `refused`, whose message
// encodeNotation has already printed with its line and column.
NotationStage stageNotation(const std::string& input, const std::string& target, long long maxSize,
                            const Interrupt& interrupt, Console& console, std::string& error) {
    std::string notation, stream;
    bool tooLarge = false;
    if (!readWhole(input, notation, error, maxSize, &tooLarge, &interrupt)) {
        // readWhole returns false for every cause, so the interrupt is asked about first: a
        // cancelled read would otherwise be reported as a file that cannot be read.
        if (interrupted(interrupt)) return NotationStage::interrupted;
        return tooLarge ? NotationStage::tooLarge : NotationStage::cannotRead;
    }
    if (!encodeNotation(input, notation, stream, console)) return NotationStage::refused;
    // O_EXCL requires that `target` does not exist yet; one left from an earlier run makes the
    // staging fail and is not overwritten.
    const int fd = sys::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
        error = "cannot stage the input: " + errnoText(errno);
        return NotationStage::ioError;
    }
    if (!writeAndClose(fd, stream)) {
        error = "cannot stage the input: " + errnoText(errno);
        return NotationStage::ioError;
    }
    return NotationStage::ok;
}

// Returns -1 when the conversion may go ahead, and otherwise the exit status to end with. Errors
// are added up over all jobs before the decision, so the user sees the findings of every input at
// once, unless one is unreadable or is standard input, which ends the check there.
int checkBeforeConverting(const std::vector<ConvertJob>& jobs, const FrontEndSettings& frontEnd, Console& console) {
    size_t errors = 0;
    for (const ConvertJob& job : jobs) {
        if (job.input == "-") {
            printError(console, "", "--check reads each input before it is converted, and standard input "
                                    "can be read once only; check it with mrxt check - first");
            return kExitUsage;
        }
        // Standard output may carry the document: the findings go with the
        // other messages of the conversion.
        const Checked c = checkOne(job.input, readsNotation(frontEnd, job.input), console, std::cerr, &frontEnd);
        if (!c.readable) return kExitNoInput;
        // Warnings are printed but not counted here, so they do not hold back the conversion.
        errors += c.errors;
    }
    if (errors > 0) {
        printError(console, "", std::to_string(errors) + (errors == 1 ? " error" : " errors") +
                                    " found by --check; nothing was converted");
        return kExitDataError;
    }
    return -1;
}

// The library keeps references to the members of `args` and writes into them while parsing, so
// `args` must neither move nor die before that is done. The subcommand pointers stored here are
// what runNotationCommands uses to find out what was asked for.
void addNotationCommands(CLI::App& app, NotationArgs& args) {
    args.stream = app.add_subcommand("stream", "Show an intermediate stream in the readable notation, or write one");
    // Exactly one of decode and encode has to follow, which is why both can share `args.input` and
    // `args.output`.
    args.stream->require_subcommand(1);
    args.stream->footer(
        "The notation spells each command by its name: {RSM|0|0|10|70} is ESC GS RSM, four fields each ended by "
        "US, and RS. A ':' opens a last part that the RS ends without a US ({WWW:\\x82}). Text stands as it is; "
        "escapes: \\{ \\} \\\\ \\| \\: \\n \\r \\t and \\xHH. Line ends in the notation are layout only: "
        "end a line with a space to keep two words apart. docs/commands.md describes it, and mrxt commands "
        "lists every command.");
    args.decode = args.stream->add_subcommand("decode", "Print a stream in the notation");
    args.decode->add_option("FILE", args.input, "The stream; - reads standard input")->required();
    args.decode->add_option("-o,--output", args.output, "Write the notation to this file (default: standard output)")
        ->type_name("FILE");
    args.decode->footer("Decoding, then encoding, gives back the stream byte for byte, whatever it holds.\n\n"
                        "Example:\n  mrxt stream decode examples/letter.mrx");
    args.encode = args.stream->add_subcommand("encode", "Write the stream a notation spells");
    args.encode->add_option("FILE", args.input, "The notation; - reads standard input")->required();
    args.encode->add_option("-o,--output", args.output, "Write the stream to this file (default: standard output)")
        ->type_name("FILE");
    args.encode->add_flag("-f,--force", args.force, "Write the stream to standard output also when it is a terminal");
    args.encode->footer("A notation that spells no stream is refused with its line and column (exit 65); an "
                        "existing output is then left as it was.\n\n"
                        "Example:\n  mrxt stream encode examples/letter.mrxs -o letter.mrx");

    args.check = app.add_subcommand("check", "Check intermediate streams before converting them");
    // Goes into the list `inputs`, not the single `input` of decode and encode, so several files
    // can be checked in one run.
    args.check->add_option("FILE", args.inputs, "Streams, or notations (.mrxs); - reads standard input")->required();
    args.check->add_option("--from", args.from, "Read every FILE as a notation or as a stream (default: by suffix)")
        ->type_name("FORMAT")
        ->check(CLI::IsMember({"notation", "stream"}).description(""));
    args.check->footer(
        "Reads each stream as the filter does and prints one line for each unknown command, command cut off, "
        "field that is not a number or lies out of its range, and wrong count of fields, with its byte offset "
        "(and line and column in a notation) and the command's name; and, as warnings, what the filter drops "
        "(control bytes, bytes above 127), which makes a run end with status 12. Markdown (.md, .markdown) "
        "and plain text (.txt) are checked as the stream mrxt convert makes of them.\n\n"
        "Findings go to standard output. Exit status: 65 when an error was found, 66 when a file cannot be read, "
        "else 0.\n\n"
        "Examples:\n  mrxt check letter.mrx\n  mrxt check notes.mrxs\n  host-program | mrxt check -");

    args.commands = app.add_subcommand("commands", "List the commands of the intermediate stream");
    args.commands->add_option("NAME", args.names, "Describe these commands: their fields and an example");
    args.commands->add_flag("--markdown", args.markdown, "Print the whole reference in Markdown");
    args.commands->footer("Examples:\n  mrxt commands\n  mrxt commands RSM NTB");
}

// Returns -1 when none of these subcommands was parsed, so the caller can go on to other commands;
// any other value is an exit status. The null tests allow for arguments that addNotationCommands
// has not filled.
int runNotationCommands(const NotationArgs& args) {
    Console console;
    setUpConsole(console, false, 0);
    if (args.decode != nullptr && args.decode->parsed()) return runDecode(args, console);
    if (args.encode != nullptr && args.encode->parsed()) return runEncode(args, console);
    if (args.check != nullptr && args.check->parsed()) return runCheck(args, console);
    if (args.commands != nullptr && args.commands->parsed()) return runCommands(args, console);
    return -1;
}

}  // namespace mrxt::cli
