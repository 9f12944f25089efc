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
    std::string exceptions;  // the value of --exceptions (see kExceptionsWithoutFile)
    bool markUnknown = false;
    std::string hostVersion;
    std::vector<std::string> options;
    bool quiet = false;
    CLI::Option* exceptionsFlag = nullptr;
    CLI::Option* hostVersionOption = nullptr;
};

struct DumpArgs {
    std::string document;
    bool json = false;
};

CLI::App* addConvertCommand(CLI::App& app, ConvertArgs& args);
int runConvertCommand(ConvertArgs& args);

CLI::App* addDumpCommand(CLI::App& app, DumpArgs& args);
int runDumpCommand(const DumpArgs& args);

}  // namespace mrxt::cli
