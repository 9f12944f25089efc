// `mrxt dump`: shows a document file's header fields and body, and reports
// every way in which the file is not a well-formed document.
#include <iostream>

#include "commands.h"
#include "console.h"
#include "document_input.h"
#include <mrxt/dump.h>
#include "exit_codes.h"

namespace mrxt::cli {

namespace {

// The outcome of one document. runDumpCommand carries on after broken and unreadable but stops at
// outputFailed.
enum class DumpResult { ok, broken, unreadable, outputFailed };

// Streams one document to standard output: the layout goes to the writer first, then the lines as
// the reader delivers them, then the closing part. Problems are reported after the dump itself.
DumpResult dumpOne(const std::string& name, const DumpArgs& args, const reader::CodePage& page, Console& console,
                   PrivateDir& scratch, const Interrupt& interrupt) {
    std::string error;
    std::unique_ptr<reader::Source> source = openDocument(name, scratch, interrupt, error);
    if (!source) {
        printError(console, name, error);
        return DumpResult::unreadable;
    }
    // `source` is declared before the reader built on it, and so is destroyed after it.
    reader::Reader document(*source);
    if (document.failed()) {
        printError(console, name, document.failure());
        return DumpResult::unreadable;
    }
    const reader::Layout& layout = document.layout();
    std::unique_ptr<reader::DumpWriter> writer =
        args.json ? reader::jsonDumpWriter(std::cout, page) : reader::textDumpWriter(std::cout, page);
    // The dump and the problem report show this name; the failure messages in this function use
    // `name` as given, "-" included.
    const std::string shown = name == "-" ? "standard input" : name;
    writer->begin(layout, shown);
    reader::Line line;
    size_t number = 0;
    // Testing std::cout in the loop stops reading the document once a write has failed.
    while (std::cout && document.next(line)) {
        // A continued piece keeps the number of the line it belongs to: a line delivered in three
        // pieces, followed by a new one, gives 1, 1, 1, 2.
        if (!line.continued) ++number;
        writer->line(line, number);
    }
    // next() also ends the loop when reading fails, so that case is told apart here, before the
    // closing part is written.
    if (document.failed()) {
        // Flushed first so that the part already dumped comes out ahead of the message on standard
        // error.
        std::cout << std::flush;
        printError(console, name, document.failure());
        return DumpResult::unreadable;
    }
    writer->end(layout);
    std::cout << std::flush;
    // Checked after the flush, since a full disk or closed pipe may show up only when buffered
    // output is really written.
    if (!std::cout) return DumpResult::outputFailed;
    return reportProblems(console, shown, layout, false) ? DumpResult::broken : DumpResult::ok;
}

}  // namespace

// The options are bound to `args` by reference and filled in when the command line is parsed, so
// `args` must outlive the parsing.
CLI::App* addDumpCommand(CLI::App& app, DumpArgs& args) {
    CLI::App* dump = app.add_subcommand("dump", "Show the header fields and the body of document files");
    dump->add_flag("--json", args.json, "Print each document as one JSON object, for programs");
    dump->add_option("--codepage", args.codepage,
                     "The PC code page of the bytes above 127 in the body: 437 (the default) or 850")
        ->type_name("N");
    dump->add_option("DOCUMENT", args.documents, "The document files; - reads standard input")->required();
    dump->footer(
        "The body is shown line by line: command lines are marked cmd, a run of characters under an\n"
        "attribute is written [FLAGS:text] with the flags 1, 2, 4 and 8 joined by \"+\", bytes that\n"
        "are not printable are written \\xNN, and a byte above 127 is followed by the character of\n"
        "the code page it stands for, in braces: \\x82{é}.\n"
        "--json writes one object per document, one after the other. Its \"text\" strings take each\n"
        "body byte as the code point of the same number, its \"unicode\" strings read the body in\n"
        "the code page. The file's name keeps its bytes: one that is not part of valid UTF-8 is\n"
        "written \\udcXX, XX being the byte (as Python's surrogateescape reads it).\n"
        "A file that is not a well-formed document is reported on standard error, one line per\n"
        "problem with its offset, and the exit status is 65 (66 when a file cannot be read).\n\n"
        "Examples:\n"
        "  mrxt dump letter.doc\n"
        "  mrxt dump --json letter.doc > letter.json\n"
        "  mrxt dump - < letter.doc");
    return dump;
}

// Dumps the documents in the order given and folds their outcomes into one exit status. The code
// page is looked up before the first document, so a wrong number yields a usage error and no
// output.
int runDumpCommand(const DumpArgs& args) {
    Console console;
    setUpConsole(console, false, 0);
    std::string error;
    const reader::CodePage* page = codePageOption(args.codepage, error);
    if (page == nullptr) {
        printError(console, "", error);
        return kExitUsage;
    }
    Interrupt interrupt;  // not watched: a dump ends at once on Ctrl-C
    PrivateDir scratch;
    bool broken = false, unreadable = false;
    for (size_t i = 0; i < args.documents.size(); ++i) {
        // A blank line separates readable dumps; JSON objects follow each other without one.
        if (i != 0 && !args.json) std::cout << "\n";
        switch (dumpOne(args.documents[i], args, *page, console, scratch, interrupt)) {
            case DumpResult::ok:
                break;
            case DumpResult::broken:
                broken = true;
                break;
            case DumpResult::unreadable:
                unreadable = true;
                break;
            case DumpResult::outputFailed:
                printError(console, "", "writing to standard output failed");
                // Later documents would go to the same failed stream, so they are not tried.
                return kExitIoError;
        }
    }
    // An unreadable document outranks a broken one: with one of each, in either order, the status
    // is kExitNoInput.
    if (unreadable) return kExitNoInput;
    return broken ? kExitDataError : kExitOk;
}

}  // namespace mrxt::cli
