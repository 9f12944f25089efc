// The subcommands of mrxt: each adds its options to the parser and runs from
// what was parsed.
#pragma once

#include <CLI/CLI.hpp>

#include <deque>
#include <string>
#include <utility>
#include <vector>

#include "export_run.h"
#include "front_end_input.h"

namespace mrxt::cli {

struct ConvertArgs {
    std::vector<std::string> inputs;
    std::string output;
    std::string outdir;
    std::string suffix = ".doc";
    unsigned jobs = 0;  // 0: the number of cores
    bool force = false;
    std::string exceptions;  // the FILE of --exceptions FILE
    bool exceptionsDefault = false;  // --exceptions-default: EXCEPT.LST in the current directory
    bool markUnknown = false;
    std::string hostVersion;
    std::vector<std::string> options;
    bool quiet = false;
    bool check = false;  // check every input before converting any
    ExportArgs exports;  // document files to text, Markdown or HTML
    FrontEndArgs frontEnd;  // Markdown and plain-text inputs
    std::string maxInputSize;  // "": the default
    CLI::Option* exceptionsOption = nullptr;
    CLI::Option* hostVersionOption = nullptr;
};

// The arguments as the parser gets them: for `convert` each run of plain
// arguments (no option, no command name) cut after its first one: what
// follows a plain argument is an input whatever that one was, as no option
// takes two values. The rest of a run goes to the parser as one stand-in,
// which unfoldInputs replaces again, so a long list of inputs costs the
// parser a few arguments only.
struct ParserArguments {
    std::vector<char*> argv;
    std::deque<std::string> spelled;  // arguments rewritten for the parser (argv points into it)
    std::string standIn;               // prefix of the stand-ins ("" when none)
    std::vector<std::pair<int, int>> runs;  // [first, end) in the given argv, per stand-in
};
// `commandNames` are the names the parser takes as a command.
void prepareArguments(int argc, char** argv, const std::vector<std::string>& commandNames, ParserArguments& out);
// Puts the inputs that a stand-in took back in its place.
void unfoldInputs(const ParserArguments& prepared, char** argv, std::vector<std::string>& inputs);

struct DumpArgs {
    std::vector<std::string> documents;
    bool json = false;
    int codepage = 437;
};

CLI::App* addConvertCommand(CLI::App& app, ConvertArgs& args);
int runConvertCommand(ConvertArgs& args);

CLI::App* addDumpCommand(CLI::App& app, DumpArgs& args);
int runDumpCommand(const DumpArgs& args);

}  // namespace mrxt::cli
