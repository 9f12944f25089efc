// The mrxt command: `convert` runs the filter safely on intermediate files,
// `dump` shows what a document file holds.
#include <CLI/CLI.hpp>

#include <iostream>

#include "commands.h"
#include "exit_codes.h"

int main(int argc, char** argv) {
    using namespace mrxt::cli;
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
    std::vector<std::string> spelled = spellExceptionsFile(argc, argv);
    std::vector<char*> args;
    for (std::string& a : spelled) args.push_back(a.data());
    try {
        app.parse(static_cast<int>(args.size()), args.data());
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
    if (convert->parsed()) return runConvertCommand(convertArgs);
    if (dump->parsed()) return runDumpCommand(dumpArgs);
    return kExitUsage;
}
