// `mrxt dump`: shows a document file's header fields and body, and reports
// every way in which the file is not a well-formed document.
#include <fstream>
#include <iostream>
#include <sstream>

#include "commands.h"
#include "console.h"
#include "dump_model.h"
#include "exit_codes.h"
#include "files.h"

namespace mrxt::cli {

namespace {

// Far larger than any document the filter writes; protects against dumping a
// device or a huge file by mistake.
constexpr std::streamsize kLargestDump = 256LL * 1024 * 1024;

bool readWhole(const std::string& path, std::string& bytes, std::string& error) {
    if (isDirectory(path)) {
        error = "cannot read the document: it is a directory";
        return false;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "cannot read the document: " + describeErrno(errno);
        return false;
    }
    std::ostringstream s;
    std::vector<char> block(64 * 1024);
    std::streamsize total = 0;
    while (in.read(block.data(), static_cast<std::streamsize>(block.size())) || in.gcount() > 0) {
        total += in.gcount();
        if (total > kLargestDump) {
            error = "the file is larger than any document (over 256 MiB)";
            return false;
        }
        s.write(block.data(), in.gcount());
    }
    if (in.bad()) {
        error = "reading the document failed";
        return false;
    }
    bytes = s.str();
    return true;
}

}  // namespace

CLI::App* addDumpCommand(CLI::App& app, DumpArgs& args) {
    CLI::App* dump = app.add_subcommand("dump", "Show the header fields and the body of a document file");
    dump->add_flag("--json", args.json, "Print the same as one JSON object, for programs");
    dump->add_option("DOCUMENT", args.document, "The document file")->required();
    dump->footer(
        "The body is shown line by line: command lines are marked cmd, a run of characters under an\n"
        "attribute is written [FLAGS:text] with the flags 1, 2, 4 and 8 joined by \"+\", and bytes\n"
        "that are not printable are written \\xNN.\n"
        "A file that is not a well-formed document is reported on standard error, one line per\n"
        "problem with its offset, and the exit status is 65.\n\n"
        "Examples:\n"
        "  mrxt dump letter.doc\n"
        "  mrxt dump --json letter.doc > letter.json");
    return dump;
}

int runDumpCommand(const DumpArgs& args) {
    Console console;
    setUpConsole(console, false, 0);
    std::string bytes, error;
    if (!readWhole(args.document, bytes, error)) {
        printError(console, args.document, error);
        return kExitNoInput;
    }
    DocumentView view = inspectDocument(bytes);
    std::string out = args.json ? renderJson(view, args.document) : renderText(view, args.document);
    std::cout << out << std::flush;
    bool broken = false;
    for (const Problem& p : view.problems) {
        printError(console, args.document,
                   "offset " + std::to_string(p.offset) + ": " + (p.error ? "" : "warning: ") + p.reason);
        broken = broken || p.error;
    }
    if (!std::cout) {
        printError(console, "", "writing to standard output failed");
        return kExitIoError;
    }
    return broken ? kExitDataError : kExitOk;
}

}  // namespace mrxt::cli
