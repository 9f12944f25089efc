// The commands around the stream notation: `mrxt stream decode|encode`,
// `mrxt check` and `mrxt commands`, and what `mrxt convert` takes from them:
// inputs in the notation (suffix .mrxs) and --check.
#pragma once

#include <CLI/CLI.hpp>

#include <string>
#include <vector>

#include "console.h"
#include "convert.h"
#include "front_end_input.h"

namespace mrxt::cli {

struct NotationArgs {
    std::string input;
    std::string output;  // "" or "-": standard output
    std::vector<std::string> inputs;
    std::string from;    // check: "notation" or "stream"; "" by the suffix
    std::vector<std::string> names;  // commands: the commands to describe
    bool markdown = false;
    bool force = false;  // encode: write the stream to a terminal all the same
    CLI::App* stream = nullptr;
    CLI::App* decode = nullptr;
    CLI::App* encode = nullptr;
    CLI::App* check = nullptr;
    CLI::App* commands = nullptr;
};

void addNotationCommands(CLI::App& app, NotationArgs& args);
// The exit status of the command that was parsed; -1 when none of them was.
int runNotationCommands(const NotationArgs& args);

// An input in the notation, by its suffix .mrxs.
bool isNotationInput(const std::string& input);
// An input of convert that is read as a notation: --from notation, or a
// stream input named .mrxs unless --from stream.
bool readsNotation(const FrontEndSettings& settings, const std::string& input);

enum class NotationStage { ok, refused, cannotRead, ioError, tooLarge, interrupted };
// Encodes a notation input of at most `maxSize` bytes into `target`, a new
// file of the private directory; a notation that spells no stream is
// reported here (refused).
NotationStage stageNotation(const std::string& input, const std::string& target, long long maxSize,
                            const Interrupt& interrupt, Console& console, std::string& error);

// `convert --check`: checks every input first, a Markdown or plain-text one
// as the stream its front end makes. -1 when the conversions may go on, else
// the exit status (65 when an input has an error).
int checkBeforeConverting(const std::vector<ConvertJob>& jobs, const FrontEndSettings& frontEnd, Console& console);

}  // namespace mrxt::cli
