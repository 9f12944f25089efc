// `mrxt preview`: reads a document, draws its pages as an HTML page (see
// mrxt/preview.h) and writes it, opens it in the user's browser through
// xdg-open, or has a headless Chromium take a picture of it.
#include "preview_command.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iostream>

#include "console.h"
#include "document_input.h"
#include "exit_codes.h"
#include "files.h"
#include "mrxt/preview.h"
#include "mrxt/reader.h"
#include "quoting.h"
#include "system_calls.h"

// posix_spawnp takes the environment as an argument, so runProgram passes this one on; the browser
// and xdg-open thus see the same variables as the command itself.
extern char** environ;

namespace mrxt::cli {

namespace {

constexpr int kExitUnavailable = 69;  // the browser or xdg-open cannot be started

// The picture is cut after the last sheet that fits into this height: a
// browser draws taller pages slowly, and no viewer shows them well.
constexpr int kLargestPictureHeight = 32000;
// Pixels of the screen layout around the sheets (mrxt/preview.h's style: 24 px
// of padding above and below the sheets and between them); a CSS inch is 96 px.
constexpr double kPixelsPerColumn = 9.6;
// Six lines to the inch at 96 px give 16 px a line, as ten characters to the inch give 9.6 px a
// column.
constexpr double kPixelsPerLine = 16;
constexpr int kSheetGap = 24;
constexpr int kSideRoom = 48;

// The permissions a plainly created file would get: 0666 less the umask, so 022 gives 0644 and 077
// gives 0600. The umask can be read only by setting it, hence the second call that puts the old
// value back at once.
mode_t fileMode() {
    mode_t mask = ::umask(022);
    ::umask(mask);
    return 0666 & ~mask;
}

// Loops because a write may take only part of the bytes; `done` counts what has been taken so far.
// Empty input succeeds without a write. On a failed write errno is left for the caller to
// describe.
bool writeAll(int fd, const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = sys::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

// O_EXCL makes the call fail when the name exists already, even as a symbolic link, so nothing
// already there is opened or cut short. That also means the unlink after a failure removes only a
// file this call created itself.
bool writeNewFile(const std::string& path, const std::string& bytes, mode_t mode, std::string& error) {
    int fd = sys::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd < 0) {
        error = "cannot create the file: " + describeErrno(errno);
        return false;
    }
    bool ok = writeAll(fd, bytes);
    // Kept before close, which may overwrite errno. A failure of close counts only when the
    // writing went well, so that the message names the first cause.
    int err = errno;
    if (::close(fd) != 0 && ok) {
        ok = false;
        err = errno;
    }
    if (!ok) {
        error = "writing the file failed: " + describeErrno(err);
        sys::unlink(path.c_str());
    }
    return ok;
}

// Writes `bytes` to `destination` through a temporary file beside it, so
// that a failure leaves an existing file as it was. The exit status, 0 when
// it is in place.
int putFile(Console& console, const std::string& destination, const std::string& bytes, bool force) {
    // A pipe or a character device is written into, never replaced by a
    // file; a directory, a block device or a socket is refused.
    switch (examinePath(destination)) {
        case PathKind::directory:
            printError(console, quoteName(destination), "is a directory");
            return kExitCannotCreate;
        case PathKind::special:
            printError(console, quoteName(destination),
                       "is neither a file, a pipe nor a character device; nothing is written there");
            return kExitCannotCreate;
        // An existing pipe or device gets the bytes directly, with no temporary file, and --force
        // plays no part since nothing is replaced. O_NOCTTY keeps a terminal named here from
        // becoming the controlling one.
        case PathKind::stream: {
            int fd = sys::open(destination.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
            bool ok = fd >= 0 && writeAll(fd, bytes);
            int err = errno;
            if (fd >= 0 && ::close(fd) != 0 && ok) {
                ok = false;
                err = errno;
            }
            if (!ok) {
                printError(console, quoteName(destination), "writing failed: " + describeErrno(err));
                return kExitIoError;
            }
            return kExitOk;
        }
        case PathKind::missing:
        case PathKind::other:
            break;
    }
    // Asked early so that the usual refusal comes before any temporary file is made. The commit
    // below gets `force` too and can still answer that the file exists, which covers one that
    // appeared in between.
    if (!force && pathExists(destination)) {
        printError(console, destination, "exists already; give --force to replace it");
        return kExitExists;
    }
    PrivateDir dir;
    dir.console = &console;  // a directory that cannot be removed is named
    std::string temp, error;
    // The order matters: writeNewFile needs the name that makeTempBeside puts into `temp`, and is
    // skipped when that fails. Either way `error` holds the message of the step that failed. The
    // file starts as 0600, so other users cannot read it while it is being written.
    if (!makeTempBeside(dir, destination, temp, error) || !writeNewFile(temp, bytes, 0600, error)) {
        printError(console, destination, error);
        return kExitCannotCreate;
    }
    switch (commitDocument(temp, destination, force, fileMode(), 0600, error)) {
        case CommitResult::ok:
            return kExitOk;
        case CommitResult::exists:
            printError(console, destination, "exists already; give --force to replace it");
            return kExitExists;
        case CommitResult::failed:
            break;
    }
    printError(console, destination, error);
    return kExitCannotCreate;
}

// Runs a program with its standard input from /dev/null and its output into
// `log` ("" to keep the command's own); its exit status, or -1 with `error`
// set when it cannot be started.
int runProgram(const std::vector<std::string>& argv, const std::string& log, std::string& error) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    if (!log.empty()) {
        // The actions run in this order in the child: the log is opened as standard output first,
        // then standard error is made a copy of it, so both streams share one file and one write
        // position.
        posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
    }
    std::vector<char*> args;
    // The pointers borrow the strings of `argv`, which must stay unchanged until the program is
    // started. The cast only satisfies the signature of posix_spawnp, which does not modify the
    // strings; the list must end with a null pointer.
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = 0;
    // Searches PATH when the name has no slash. The error number is the return value, not errno.
    int err = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (err != 0) {
        error = "cannot start " + argv[0] + ": " + describeErrno(err);
        return -1;
    }
    int status = 0;
    // A signal handled meanwhile can interrupt the wait with EINTR; waiting again keeps the child
    // from being left uncollected.
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) {
            error = "lost track of " + argv[0] + ": " + describeErrno(errno);
            return -1;
        }
    }
    // The shell's convention for a program ended by a signal: SIGKILL, 9, gives 137. The result is
    // never negative, so callers can tell it from the -1 of a program that was not started.
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return WEXITSTATUS(status);
}

// Looks a name up as a shell would: one with a slash is tested as a path, any other in each
// directory of PATH in turn.
bool onPath(const std::string& name) {
    if (name.find('/') != std::string::npos) return ::access(name.c_str(), X_OK) == 0;
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "/usr/bin:/bin";
    size_t start = 0;
    // With `<=` an empty last entry is looked at too: for "/bin:" the second round starts at 5,
    // the length of the string, and yields an empty entry, which stands for the current directory.
    // The round after it would start at 6 and ends the loop.
    while (start <= dirs.size()) {
        size_t end = dirs.find(':', start);
        if (end == std::string::npos) end = dirs.size();
        std::string dir = dirs.substr(start, end - start);
        if (dir.empty()) dir = ".";
        if (::access((dir + "/" + name).c_str(), X_OK) == 0) return true;
        start = end + 1;
    }
    return false;
}

// The browser for --png: $MRXT_BROWSER, else the first Chromium on PATH.
std::string findBrowser() {
    // The user's choice is returned without a look at PATH; a name that cannot be started shows up
    // later as an error of runProgram. An empty variable counts as unset.
    if (const char* chosen = std::getenv("MRXT_BROWSER"); chosen && *chosen) return chosen;
    for (const char* name : {"chromium", "chromium-browser", "google-chrome", "google-chrome-stable"}) {
        if (onPath(name)) return name;
    }
    return "";
}

// The last line of a file that holds more than spaces and newlines, used to quote the browser's
// final message. For "a\nb\n\n" `end` is the index of b and `start` that of the newline before it,
// which gives "b". A file that cannot be read gives "".
std::string tail(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    size_t end = all.find_last_not_of("\n ");
    if (end == std::string::npos) return "";
    size_t start = all.rfind('\n', end);
    return all.substr(start == std::string::npos ? 0 : start + 1, end + 1 - (start == std::string::npos ? 0 : start + 1));
}

// Draws the pages anew into a private directory, lets the browser take its screenshot there, and
// hands the bytes to putFile, so that the picture follows the same rules for existing files as the
// HTML page. `options` is a copy: the limits set here do not reach the caller's.
int takePicture(Console& console, const PreviewArgs& args, const reader::Document& document,
                reader::PreviewOptions options) {
    std::string browser = findBrowser();
    if (browser.empty()) {
        printError(console, args.png,
                   "a picture needs a Chromium browser: install chromium or name one in MRXT_BROWSER");
        return kExitUnavailable;
    }
    reader::PreviewShape shape = reader::previewShape(document);
    int sheetHeight = static_cast<int>(std::lround(shape.sheet.lines * kPixelsPerLine)) + kSheetGap;
    // Each sheet counts with the gap below it, and one more gap goes above the first. At 66 lines
    // a sheet takes 66 * 16 + 24 = 1080 px, and 31976 / 1080 leaves 29 sheets, 31344 px in all. At
    // least one sheet is asked for, even when a single one is taller than the limit.
    int shown = std::max(1, std::min(shape.sheets, (kLargestPictureHeight - kSheetGap) / sheetHeight));
    if (shown < shape.sheets) {
        printNote(console, args.png,
                  "the picture shows the first " + std::to_string(shown) + " of " + std::to_string(shape.sheets) +
                      " pages");
    }
    // The window below is sized for these sheets alone, so the page must hold nothing else and no
    // more than `shown` of them.
    options.sheetsOnly = true;
    options.sheetLimit = shown;
    PrivateDir dir;
    dir.console = &console;
    std::string error;
    if (!makePrivateDir(dir, error)) {
        printError(console, "", error);
        return kExitOsError;
    }
    std::string page = dir.path + "/preview.html", shot = dir.path + "/preview.png", log = dir.path + "/browser.log";
    if (!writeNewFile(page, reader::renderPreview(document, options), 0600, error)) {
        printError(console, page, error);
        return kExitOsError;
    }
    // Rounded up so that a fraction of a pixel does not cut the right edge: 80 columns give 768 +
    // 48 = 816 px.
    int width = static_cast<int>(std::ceil(shape.sheet.columns * kPixelsPerColumn)) + kSideRoom;
    int height = kSheetGap + shown * sheetHeight;
    // A profile inside the private directory keeps this run apart from a Chromium the user has
    // open, which would otherwise take over the request.
    std::vector<std::string> argv = {browser, "--headless", "--disable-gpu", "--hide-scrollbars", "--no-first-run",
                                     "--no-default-browser-check", "--user-data-dir=" + dir.path + "/profile",
                                     "--window-size=" + std::to_string(width) + "," + std::to_string(height),
                                     "--screenshot=" + shot};
    // Chromium refuses to run as root inside its sandbox; the page is ours
    // and holds no script.
    if (::geteuid() == 0) argv.push_back("--no-sandbox");
    argv.push_back("file://" + page);
    int status = runProgram(argv, log, error);
    if (status < 0) {
        printError(console, args.png, error);
        return kExitUnavailable;
    }
    std::ifstream in(shot, std::ios::binary);
    std::string png((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // An exit status of 0 is not enough: a screenshot that is missing or empty reads as "" and
    // counts as a failure too. The last line of the browser's log is added as the reason when
    // there is one.
    if (status != 0 || png.empty()) {
        std::string why = tail(log);
        printError(console, args.png,
                   "the browser (" + browser + ") drew no picture (exit status " + std::to_string(status) + ")" +
                       (why.empty() ? "" : ": " + why));
        return kExitUnavailable;
    }
    return putFile(console, args.png, png, args.force);
}

// `path` must name a file that is already written in full. It is not removed on failure, and the
// messages name it so that the user can open it by hand.
int openInBrowser(Console& console, const std::string& path) {
    std::string error;
    int status = runProgram({"xdg-open", path}, "", error);
    if (status < 0) {
        printError(console, path, error + "; the preview stays in this file");
        return kExitUnavailable;
    }
    if (status != 0) {
        printError(console, path, "xdg-open failed (exit status " + std::to_string(status) +
                                      "); the preview stays in this file");
        return kExitUnavailable;
    }
    return kExitOk;
}

// The preview for --open without -o: a file of its own in a fresh directory
// under $TMPDIR, left for the browser, which may read it after mrxt ends.
int writeTemporary(Console& console, const std::string& name, const std::string& html, std::string& path) {
    const char* tmp = std::getenv("TMPDIR");
    std::string dir = std::string(tmp && *tmp ? tmp : "/tmp") + "/mrxt-preview-XXXXXX";
    // Replaces the XXXXXX in `dir` itself, so from here on the string holds the real name; the new
    // directory is open to its owner alone.
    if (::mkdtemp(dir.data()) == nullptr) {
        printError(console, dir, "cannot make a temporary directory: " + describeErrno(errno));
        return kExitOsError;
    }
    std::string base = baseName(name);
    size_t dot = base.rfind('.');
    // Cuts the suffix, so "letter.doc" becomes "letter.html". A dot in first place is no suffix:
    // ".notes" stays whole. A base of ".." is cut to "." here and then falls to "document" below.
    if (dot != std::string::npos && dot > 0) base.resize(dot);
    if (base.empty() || base == "." || base == "..") base = "document";
    path = dir + "/" + base + ".html";
    std::string error;
    if (!writeNewFile(path, html, 0600, error)) {
        printError(console, path, error);
        return kExitOsError;
    }
    return kExitOk;
}

}  // namespace

// The parser keeps references to the fields of `args` and fills them while parsing, so `args` must
// outlive the parse. How the options combine is settled in runPreviewCommand.
CLI::App* addPreviewCommand(CLI::App& app, PreviewArgs& args) {
    CLI::App* preview = app.add_subcommand("preview", "Draw a document's pages as they print, as an HTML page");
    preview->add_option("DOCUMENT", args.document, "The document file (- for standard input)")->required();
    preview->add_option("-o,--output", args.output, "Write the HTML page to FILE (- for standard output)")
        ->type_name("FILE");
    preview->add_flag("--open", args.open,
                      "Open the page in your browser (xdg-open); without -o it is written to a temporary file");
    preview->add_option("--png", args.png, "Also draw the pages into a PNG picture, with a headless Chromium")
        ->type_name("FILE");
    preview->add_flag("--lenient", args.lenient,
                      "Draw a document that is not well-formed as far as it can be read, its problems listed above "
                      "the pages");
    preview->add_option("--codepage", args.codePage,
                        "The PC code page of the characters above 127 (" + reader::knownCodePages() + ")")
        ->type_name("N")
        ->default_val(437);
    preview->add_flag("-f,--force", args.force, "Replace an existing output file");
    preview->footer(
        "Every page becomes a sheet of the document's page length, 10 characters and 6 lines to the inch,\n"
        "with the page header and footer and their page numbers, the lines from the left margin on and\n"
        "the character attributes drawn (1 underlined, 2 bold, 4 italic, 8 superscript, 4+8 subscript).\n"
        "The word processor's command lines, which do not print, are shown as faint marks between the\n"
        "lines; a check box hides them. The page holds no script and loads nothing; printing it gives one page\n"
        "per sheet. Without -o, --open or --png the page goes to standard output.\n"
        "A document that is not well-formed is refused with exit status 65 (see mrxt dump); with\n"
        "--lenient it is drawn, its problems reported as warnings, and the status is 12. --png needs\n"
        "Chromium (or the browser named in MRXT_BROWSER) and shows at most the pages that fit into\n"
        "32,000 pixels.\n\n"
        "Examples:\n"
        "  mrxt preview letter.doc -o letter.html\n"
        "  mrxt preview --open letter.doc\n"
        "  mrxt preview letter.doc --png letter.png");
    return preview;
}

// Checks the options, reads the document and renders it once, then serves the outputs in a fixed
// order: HTML page, picture, browser. The first output that fails ends the run with its own
// status; those finished before it stay in place.
int runPreviewCommand(const PreviewArgs& args) {
    Console console;
    setUpConsole(console, false, 0);
    std::string error;
    const reader::CodePage* codePage = codePageOption(args.codePage, error);
    if (codePage == nullptr) {
        printError(console, "", error);
        return kExitUsage;
    }
    bool toFile = !args.output.empty() && args.output != "-";
    // Tested before the document is opened: with --force the preview would otherwise take the
    // place of the document it was drawn from.
    if (toFile && isTheInput(args.document, args.output)) {
        printError(console, args.output, "is the input itself; an input is never replaced");
        return kExitUsage;
    }

    // Declared before `source` so that it is destroyed after it; openDocument may put a copy of
    // the input there that the source still reads.
    PrivateDir scratch;
    scratch.console = &console;
    Interrupt interrupt;  // not watched: a preview ends at once on Ctrl-C
    std::unique_ptr<reader::Source> source = openDocument(args.document, scratch, interrupt, error);
    if (!source) {
        printError(console, args.document, error);
        return kExitNoInput;
    }
    reader::Document document;
    if (!reader::readDocument(*source, document, error)) {
        // The preview draws the document whole; the exports read any length.
        if (document.layout.bodyBytes > reader::kLargestWholeBody) error += "; mrxt convert exports it";
        printError(console, args.document, error);
        return kExitNoInput;
    }
    // A damaged document drawn under --lenient ends with the status of a run
    // with warnings, as its export does.
    const bool broken = reportProblems(console, args.document, document.layout, args.lenient);
    // Ends before any output is begun, so a refused document leaves existing files untouched.
    if (broken && !args.lenient) return kExitDataError;

    reader::PreviewOptions options;
    options.title = args.document == "-" ? "standard input" : baseName(args.document);
    options.codePage = codePage;
    std::string html = reader::renderPreview(document, options);

    const int done = broken ? kExitWarnings : kExitOk;
    int status = kExitOk;
    // Standard output gets the page when asked for with "-", or when no other output was asked
    // for. With --png or --open alone the page is not printed.
    if (args.output == "-" || (args.output.empty() && !args.open && args.png.empty())) {
        std::cout << html << std::flush;
        // The flush forces the buffered bytes out first, so that a full disk, for example, is
        // noticed here and not after the status has been chosen.
        if (!std::cout) {
            printError(console, "", "writing to standard output failed");
            return kExitIoError;
        }
    } else if (toFile) {
        status = putFile(console, args.output, html, args.force);
        if (status != kExitOk) return status;
    }
    if (!args.png.empty()) {
        status = takePicture(console, args, document, options);
        if (status != kExitOk) return status;
    }
    if (args.open) {
        std::string path = args.output;
        // With `-o -` or no -o there is no file for the browser to open, so writeTemporary makes
        // one and sets `path` to it. With a file given, that same file is opened.
        if (!toFile) {
            status = writeTemporary(console, args.document, html, path);
            if (status != kExitOk) return status;
            printNote(console, "", "the preview is in " + path);
        }
        status = openInBrowser(console, path);
        if (status != kExitOk) return status;
    }
    // Reached only when each requested output succeeded; a damaged document drawn under --lenient
    // still gives the status for warnings.
    return done;
}

}  // namespace mrxt::cli
