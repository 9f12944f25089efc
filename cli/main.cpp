// The mrxt command: `convert` runs the filter safely on intermediate files,
// `dump` shows what a document file holds.
#include <CLI/CLI.hpp>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <iostream>

#include "commands.h"
#include "exit_codes.h"
#include "preview_command.h"
#include "notation_commands.h"

int main(int argc, char** argv) {
    using namespace mrxt::cli;
#if defined(__GLIBC__)
    // A run of the filter frees its blocks when it ends; in a worker thread's
    // arena that would hand the top of the heap back to the kernel after
    // every conversion, and each such return stops every processor that runs
    // another worker to flush its address translations. The memory stays
    // with the process instead, which ends after the batch. A worker's arena
    // is made with room for several runs at once: growing it a little at a
    // time takes the process's lock of its address space every time, which
    // stops every other worker that touches a page it has not used yet.
    ::mallopt(M_MMAP_THRESHOLD, 32 << 20);
    ::mallopt(M_TRIM_THRESHOLD, 64 << 20);
    ::mallopt(M_TOP_PAD, 1 << 20);
#endif
    CLI::App app{"mrxt: converts intermediate document streams into word processor document files"};
    app.set_version_flag("--version", std::string("mrxt ") + MRXT_VERSION);
    app.require_subcommand(1);
    app.footer(
        "Run mrxt COMMAND --help for the options of a command.\n\n"
        "Examples:\n"
        "  mrxt convert letter.mrx -o letter.doc\n"
        "  mrxt convert --outdir docs/ a.mrx b.mrx c.mrx\n"
        "  mrxt dump letter.doc");
    ConvertArgs convertArgs;
    DumpArgs dumpArgs;
    CLI::App* convert = addConvertCommand(app, convertArgs);
    CLI::App* dump = addDumpCommand(app, dumpArgs);
    PreviewArgs previewArgs;
    CLI::App* preview = addPreviewCommand(app, previewArgs);
    NotationArgs notationArgs;
    addNotationCommands(app, notationArgs);
    std::vector<std::string> commandNames;
    for (const CLI::App* command : app.get_subcommands([](CLI::App*) { return true; })) {
        commandNames.push_back(command->get_name());
    }
    ParserArguments prepared;
    prepareArguments(argc, argv, commandNames, prepared);
    try {
        app.parse(static_cast<int>(prepared.argv.size()), prepared.argv.data());
    } catch (const CLI::CallForHelp& e) {
        return app.exit(e);
    } catch (const CLI::CallForAllHelp& e) {
        return app.exit(e);
    } catch (const CLI::CallForVersion& e) {
        return app.exit(e);
    } catch (const CLI::ParseError& e) {
        std::cerr << "mrxt: " << e.what() << "\nRun mrxt --help for more information.\n";
        return kExitUsage;
    }
    if (convert->parsed()) {
        unfoldInputs(prepared, argv, convertArgs.inputs);
        return runConvertCommand(convertArgs);
    }
    if (dump->parsed()) return runDumpCommand(dumpArgs);
    if (preview->parsed()) return runPreviewCommand(previewArgs);
    if (int status = runNotationCommands(notationArgs); status >= 0) return status;
    return kExitUsage;
}
