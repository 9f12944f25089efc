// `mrxt convert`: the options, the checks on their combination, and the set-up
// (exception list, interrupt watch, console) around the conversions.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <string_view>
#include <thread>
#include <unordered_map>

#include "batch.h"
#include "commands.h"
#include "exit_codes.h"
#include "files.h"
#include "mrxt/mrxt.h"
#include "notation_commands.h"
#include "quoting.h"
#include "system_calls.h"

namespace mrxt::cli {

namespace {

// The filter records the host's version in 8 bytes, one of them its end.
constexpr size_t kKeptVersionCharacters = 7;

int usageError(const std::string& cause) {
    Console console;
    setUpConsole(console, false, 0);
    printError(console, "", cause + " (see mrxt convert --help)");
    return kExitUsage;
}

mode_t documentMode() {
    // umask can only be read by setting it; this runs before any thread starts.
    mode_t mask = ::umask(022);
    ::umask(mask);
    return static_cast<mode_t>(0666 & ~mask);
}

// A list that runs appended to starts with the filter's title line; an
// empty or missing file is a list yet to be written. Any other file is
// something else, named by mistake (an input taken for the list's name).
bool looksLikeExceptionList(const std::string& path) {
    static constexpr char kTitle[] = "MERIDIAN TEXT Exception List ";
    std::ifstream in(path, std::ios::binary);
    if (!in) return true;
    char start[sizeof kTitle - 1] = {};
    in.read(start, sizeof start);
    size_t got = static_cast<size_t>(in.gcount());
    return got == 0 || (got == sizeof start && std::memcmp(start, kTitle, sizeof start) == 0);
}

// made tells whether path itself was made here (and so is empty). The error
// names the directory that could not be made when it is a parent of the one
// asked for (top).
bool makeDirectories(const std::string& path, std::string& error, bool* made = nullptr, bool top = true) {
    if (isDirectory(path)) return true;
    std::string parent = directoryOf(path);
    if (parent != path && parent != "." && parent != "/" && !makeDirectories(parent, error, nullptr, false)) {
        return false;
    }
    if (sys::mkdir(path.c_str(), 0777) == 0) {
        if (made != nullptr) *made = true;
        return true;
    }
    // The look that follows sets errno of its own ("No such file" for a
    // dangling link, say): the cause is mkdir's.
    const int cause = errno;
    if (!isDirectory(path)) {
        error = cause == EEXIST ? "exists and is not a directory" : describeErrno(cause);
        if (!top) error = path + ": " + error;
        return false;
    }
    return true;
}

// Builds the list of conversions; false with a message for a usage error. The
// inputs move into the jobs.
bool planJobs(ConvertArgs& args, std::vector<ConvertJob>& jobs, std::string& error) {
    if (args.output.empty() == args.outdir.empty()) {
        error = args.output.empty() ? "give -o OUTPUT or --outdir DIR" : "give either -o OUTPUT or --outdir DIR, not both";
        return false;
    }
    if (!args.output.empty()) {
        if (args.inputs.size() != 1) {
            error = "-o takes one input; use --outdir DIR for several";
            return false;
        }
        if (args.output.back() == '/') {
            error = args.output + ": -o names a file, not a directory; use --outdir";
            return false;
        }
        jobs.push_back({std::move(args.inputs.front()), args.output});
        return true;
    }
    if (args.suffix.find('/') != std::string::npos) {
        error = "--suffix " + args.suffix + " must not hold a slash";
        return false;
    }
    // "--suffix wp" means the suffix .wp, not a name that runs on into it.
    if (!args.suffix.empty() && args.suffix[0] != '.') args.suffix.insert(0, 1, '.');
    const size_t prefix = args.outdir.size() + 1;  // "DIR/"
    // Document name (a view of the job's output, which stays where it is:
    // the jobs never reallocate) -> the first job that has it.
    jobs.reserve(args.inputs.size());
    std::unordered_map<std::string_view, size_t> taken;
    taken.reserve(args.inputs.size());
    for (std::string& input : args.inputs) {
        if (input == "-") {
            error = "standard input has no name to name its document after; use -o OUTPUT";
            return false;
        }
        std::string_view stem = documentStem(input);
        std::string output;
        output.reserve(prefix + stem.size() + args.suffix.size());
        output.append(args.outdir).append(1, '/').append(stem).append(args.suffix);
        std::string_view name = std::string_view(output).substr(prefix);
        if (name.empty() || name == "." || name == "..") {
            error = quoteName(input) + ": no document name can be made from it";
            return false;
        }
        ConvertJob& job = jobs.emplace_back();
        job.output = std::move(output);
        auto [at, fresh] = taken.emplace(std::string_view(job.output).substr(prefix), jobs.size() - 1);
        if (!fresh) {
            error = quoteName(jobs[at->second].input) + " and " + quoteName(input) + " would both become " +
                    quoteName(job.output);
            return false;
        }
        job.input = std::move(input);
    }
    return true;
}

}  // namespace

void prepareArguments(int argc, char** argv, const std::vector<std::string>& commandNames, ParserArguments& out) {
    // Stand-ins start with a control character no user types; should an
    // argument start with it all the same, nothing is folded.
    constexpr std::string_view standIn = "\x01mrxt-inputs\x01";
    out = ParserArguments{};
    out.argv.assign(argv, argv + argc);
    bool fold = argc > 2 && std::string_view(argv[1]) == "convert";
    for (int i = 1; i < argc; ++i) {
        if (argv[i][0] == standIn[0] && std::string_view(argv[i]).rfind(standIn, 0) == 0) fold = false;
    }
    // "--exceptions=" with nothing after it would take the next argument as
    // the list (an input, say, which listing would append to): it names the
    // default list, as it always has.
    const bool converting = argc > 1 && std::string_view(argv[1]) == "convert";
    for (int i = 2; converting && i < argc && std::string_view(argv[i]) != "--"; ++i) {
        if (std::string_view(argv[i]) != "--exceptions=") continue;
        out.spelled.emplace_back("--exceptions-default");
        out.argv[static_cast<size_t>(i)] = out.spelled.back().data();
    }
    if (!fold) return;
    // CLI11 reads an argument that starts with '-' as an option or the "--"
    // mark, "++" as the end of a command, and a command's name as that
    // command: none of them is plain. After "--", "++" or a command's name
    // an argument may end up elsewhere than the inputs (in an error message
    // too): nothing from there on is folded.
    auto isCommand = [&](const char* a) {
        for (const std::string& name : commandNames) {
            if (name[0] == a[0] && name == a) return true;
        }
        return false;
    };
    auto plain = [&](const char* a) { return a[0] != '-' && a[0] != '+' && !isCommand(a); };
    std::vector<char*> parsed;
    parsed.reserve(static_cast<size_t>(argc));
    parsed.push_back(out.argv[0]);
    parsed.push_back(out.argv[1]);
    // argv[1] is the command's name, so argv[2] never continues a run.
    bool folding = true;
    for (int i = 2; i < argc; ++i) {
        std::string_view a = argv[i];
        if (folding && (a == "--" || a == "++" || isCommand(argv[i]))) folding = false;
        if (!folding || !plain(argv[i]) || !plain(argv[i - 1])) {
            parsed.push_back(out.argv[static_cast<size_t>(i)]);
            continue;
        }
        int end = i + 1;
        while (end < argc && plain(argv[end])) ++end;
        out.runs.emplace_back(i, end);
        out.spelled.push_back(std::string(standIn) + std::to_string(out.runs.size() - 1));
        parsed.push_back(out.spelled.back().data());
        i = end - 1;
    }
    if (!out.runs.empty()) out.standIn = standIn;
    out.argv = std::move(parsed);
}

void unfoldInputs(const ParserArguments& prepared, char** argv, std::vector<std::string>& inputs) {
    if (prepared.standIn.empty()) return;
    size_t total = inputs.size();
    for (const auto& [first, end] : prepared.runs) total += static_cast<size_t>(end - first);
    std::vector<std::string> unfolded;
    unfolded.reserve(total);
    const std::string& prefix = prepared.standIn;
    for (std::string& input : inputs) {
        if (input.size() > prefix.size() && input.compare(0, prefix.size(), prefix) == 0) {
            size_t run = std::stoul(input.substr(prefix.size()));
            for (int i = prepared.runs[run].first; i < prepared.runs[run].second; ++i) unfolded.emplace_back(argv[i]);
        } else {
            unfolded.push_back(std::move(input));
        }
    }
    inputs = std::move(unfolded);
}

CLI::App* addConvertCommand(CLI::App& app, ConvertArgs& args) {
    CLI::App* convert =
        app.add_subcommand("convert", "Convert intermediate files, Markdown and plain text into document files");
    convert
        ->add_option("FILE", args.inputs,
                     "Intermediate files, Markdown (.md, .markdown) or plain text (.txt) to convert; - reads "
                     "standard input")
        ->type_name("")
        ->required();
    convert->add_option("-o,--output", args.output, "The document to write; - writes standard output")
        ->type_name("FILE");
    convert->add_option("--outdir", args.outdir,
                        "Write one document per input into DIR (made when missing), named after the input")
        ->type_name("DIR");
    convert->add_option("--suffix", args.suffix, "Suffix of the documents written with --outdir (default .doc)")
        ->type_name("SUFFIX");
    convert->add_option("-j,--jobs", args.jobs, "Conversions run at once with --outdir (default: the cores)")
        ->type_name("N");
    convert->add_flag("-f,--force", args.force,
                      "Replace an existing document; with -o -, write the document to a terminal");
    args.exceptionsOption = convert->add_option(
        "--exceptions", args.exceptions,
        "List unknown commands in the exception list FILE (a FILE ending in / names EXCEPT.LST in that directory)");
    args.exceptionsOption->type_name("FILE");
    convert->add_flag("--exceptions-default", args.exceptionsDefault,
                      "List unknown commands in EXCEPT.LST in the current directory");
    convert->add_flag("--mark-unknown", args.markUnknown, "Mark unknown commands in the text as <XYZ>");
    args.hostVersionOption = convert->add_option("--host-version", args.hostVersion,
                                                 "Version text recorded by the filter (the first 7 characters)");
    args.hostVersionOption->type_name("TEXT");
    convert->add_option("--option", args.options, "Pass one option string to the filter as it stands")
        ->type_name("OPT")
        ->expected(1)
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll)
        ->allow_extra_args(false);
    convert->add_option("--max-input-size", args.maxInputSize,
                        "The most read from a pipe, a device or standard input, and of a Markdown, text or "
                        "notation input (bytes, or with K, M, G; default 256M)")
        ->option_text("SIZE");
    convert->add_flag("-q,--quiet", args.quiet, "Print errors only: no progress bar, warnings or summary");
    convert->add_flag("--check", args.check,
                      "Check every input first as mrxt check does; an error stops the run");
    // The front ends' options first: --codepage is theirs, and the export
    // reads it too.
    addFrontEndOptions(convert, args.frontEnd);
    addExportOptions(convert, args.exports);
    convert->footer(
        "The filter takes one extra option per run, so at most one of --exceptions, --exceptions-default, "
        "--mark-unknown and --option may be given (--option /PE, /PE=FILE and /PC count as the first three). "
        "Inside the filter \"/PC\" wins over \"/PE\": marked commands are never listed. "
        "The exception list is appended to, run after run; it is never one of the inputs.\n\n"
        "An input is never changed. A document is written to a temporary file beside it and renamed "
        "into place only when the conversion succeeds; an existing document is kept unless --force. "
        "With --outdir, each document is named after its input with the input's suffix replaced by "
        ".doc (see --suffix); one failure does not stop the other conversions.\n\n"
        "Exit status:\n"
        "The filter's status for one conversion (0 converted, 12 converted with warnings, 1-10 failed); "
        "with --outdir, the status of the first failed input, else 12 when any had warnings, else 0. "
        "64 bad arguments, 65 a Markdown or text input was refused (invalid UTF-8, a bad front matter "
        "value), 66 an input cannot be read, 70 the filter wrote no document, 71 no temporary "
        "directory, 73 a document cannot be created, 74 an I/O error, 77 the document exists (no --force), "
        "130 interrupted by Ctrl-C.\n\n"
        "Examples:\n"
        "  mrxt convert letter.mrx -o letter.doc\n"
        "  mrxt convert notes.md -o notes.doc\n"
        "  mrxt convert --margins 10,70 --footer 'Page {page}' report.txt -o report.doc\n"
        "  mrxt convert letter.doc -o letter.txt   (back to text; also .md, .html)\n"
        "  mrxt convert --force --exceptions unknown.lst letter.mrx -o letter.doc\n"
        "  host-program | mrxt convert - -o - > letter.doc\n"
        "  mrxt convert -j 4 --outdir docs/ *.mrx");
    return convert;
}

int runConvertCommand(ConvertArgs& args) {
    std::vector<ConvertJob> jobs;
    std::string error;
    ExportSettings exporting;
    ExportDecision decision = decideExport(args.exports, args.inputs, args.output, args.suffix, exporting, error);
    if (decision == ExportDecision::usageError) return usageError(error);
    if (!planJobs(args, jobs, error)) return usageError(error);

    // A value that starts with '-' is an option the user meant, taken as the
    // value of the one before it ("--exceptions --mark-unknown").
    for (const auto& [option, value] : {std::pair<const char*, const std::string&>{"-o", args.output},
                                        {"--outdir", args.outdir},
                                        {"--exceptions", args.exceptions}}) {
        if (value.size() > 1 && value[0] == '-') {
            return usageError(std::string(option) + " takes a file name, not the option " + value +
                              " (name such a file ./" + value + ")");
        }
    }
    if (args.output == "-" && !args.force && decision != ExportDecision::exportDocuments &&
        ::isatty(STDOUT_FILENO) == 1) {
        return usageError("standard output is a terminal, and a document is binary; redirect it "
                          "(-o - > FILE), name a file with -o FILE, or give --force");
    }

    FilterRequest request;
    request.exceptions = args.exceptionsOption->count() > 0 || args.exceptionsDefault;
    request.exceptionsFile = args.exceptions;
    if (args.exceptionsOption->count() > 0 && args.exceptionsDefault) {
        return usageError("give either --exceptions FILE or --exceptions-default, not both");
    }
    if (args.exceptionsOption->count() > 0 && args.exceptions.empty()) {
        return usageError("--exceptions needs a FILE; --exceptions-default lists into EXCEPT.LST");
    }
    request.markUnknown = args.markUnknown;
    request.options = args.options;
    ConvertSettings settings;
    if (!resolveFilterOptions(request, settings.filter, error)) return usageError(error);
    if (settings.filter.unknown == UnknownCommands::listed) {
        // The list is appended to: an input given as the list (the file name
        // taken for the list's, say) would be changed, and a destination
        // would lose it. Nothing is touched before this is known.
        const std::string& listPath = settings.filter.listPath;
        std::string clash = exceptionListClash(listPath, jobs);
        if (!clash.empty()) return usageError(clash);
        // The filter appends to the list: a pipe would be opened and waited
        // on, a directory or a socket cannot take it.
        struct stat st;
        if (::stat(listPath.c_str(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISCHR(st.st_mode)) {
            const char* kind = S_ISFIFO(st.st_mode)  ? "a pipe"
                               : S_ISDIR(st.st_mode) ? "a directory"
                               : S_ISSOCK(st.st_mode) ? "a socket"
                                                      : "a block device";
            return usageError(quoteName(listPath) + ": the exception list is " + kind +
                              ", and a list is a file that is appended to");
        }
        if (!looksLikeExceptionList(listPath)) {
            return usageError(quoteName(listPath) + ": is not an exception list, and listing would append to it");
        }
    }
    if (!resolveFrontEnd(args.frontEnd, settings.frontEnd, error)) return usageError(error);
    settings.force = args.force;
    settings.versionText = args.hostVersionOption->count() > 0 ? args.hostVersion : std::string(mrxt_version());
    settings.documentMode = documentMode();
    if (decision == ExportDecision::exportDocuments) settings.exporting = &exporting;
    if (!args.maxInputSize.empty() && !parseSize(args.maxInputSize, settings.maxInputSize)) {
        return usageError("--max-input-size " + quoteName(args.maxInputSize) + ": give a size such as 512M");
    }
    InputSet inputs;
    inputs.jobs = &jobs;
    settings.inputs = &inputs;

    Console console;
    setUpConsole(console, args.quiet, jobs.size());
    if (args.check && settings.exporting == nullptr) {
        if (int status = checkBeforeConverting(jobs, settings.frontEnd, console); status >= 0) return status;
    }
    if (jobs.size() == 1) console.label = jobs.front().input == "-" ? "standard input" : quoteName(jobs.front().input);
    if (!settings.filter.note.empty()) printNote(console, "", settings.filter.note);
    if (settings.versionText.size() > kKeptVersionCharacters) {
        printNote(console, "",
                  "--host-version " + settings.versionText + " is longer than the " +
                      std::to_string(kKeptVersionCharacters) + " characters the filter keeps; it records " +
                      settings.versionText.substr(0, kKeptVersionCharacters));
    }
    bool outdirMade = false;
    if (!args.outdir.empty() && !makeDirectories(args.outdir, error, &outdirMade)) {
        printError(console, quoteName(args.outdir), "cannot make the output directory: " + error);
        return kExitCannotCreate;
    }
    // A directory made just now holds no destination: none needs a look-up.
    // One that appears during the run is still refused when its document is
    // put in place.
    if (outdirMade) {
        for (ConvertJob& job : jobs) job.destinationKnown = true;
    }
    ExceptionList list;
    if (settings.filter.unknown == UnknownCommands::listed) {
        if (!openExceptionList(list, settings.filter.listPath, error)) {
            printError(console, quoteName(settings.filter.listPath), error);
            return kExitCannotCreate;
        }
        settings.list = &list;
    }

    Interrupt interrupt;
    if (!startInterruptWatch(interrupt)) {
        printError(console, "", "cannot watch for Ctrl-C");
        closeExceptionList(list);
        return kExitOsError;
    }
    settings.interrupt = &interrupt;
    unsigned parallel = args.jobs != 0 ? args.jobs : std::max(1u, std::thread::hardware_concurrency());
    int status = runConversions(settings, console, jobs, parallel, !args.outdir.empty(), !args.outdir.empty());
    stopInterruptWatch(interrupt);
    closeExceptionList(list);
    return status;
}

}  // namespace mrxt::cli
