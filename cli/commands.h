// The subcommands of mrxt: each adds its options to the parser and runs from
// what was parsed.
#pragma once

#include <CLI/CLI.hpp>

#include <string>
#include <vector>

namespace mrxt::cli {

struct ConvertArgs {
    std::vector<std::string> inputs;
    std::string output;
    std::string outdir;
    std::string suffix = ".doc";
    unsigned jobs = 0;  // 0: the number of cores
    bool force = false;
    std::string exceptions;  // the FILE of --exceptions=FILE
    bool markUnknown = false;
    std::string hostVersion;
    std::vector<std::string> options;
    bool quiet = false;
    CLI::Option* exceptionsFlag = nullptr;
    CLI::Option* exceptionsFile = nullptr;
    CLI::Option* hostVersionOption = nullptr;
};

// CLI11 has no option whose value may only follow "=", and --exceptions FILE
// must leave FILE to the inputs: so --exceptions=FILE reaches the parser under
// this hidden name (see spellExceptionsFile).
inline constexpr const char* kExceptionsFileOption = "--exceptions-file";
std::vector<std::string> spellExceptionsFile(int argc, char** argv);

struct DumpArgs {
    std::string document;
    bool json = false;
};

CLI::App* addConvertCommand(CLI::App& app, ConvertArgs& args);
int runConvertCommand(ConvertArgs& args);

CLI::App* addDumpCommand(CLI::App& app, DumpArgs& args);
int runDumpCommand(const DumpArgs& args);

}  // namespace mrxt::cli
