// Markdown and plain-text inputs of `mrxt convert`: the options that set the
// kind of input and the page, and the staging of such an input as the
// stream the front end makes of it.
#pragma once

#include <CLI/CLI.hpp>

#include <optional>
#include <string>

#include "console.h"
#include "interrupt.h"
#include "mrxt/frontends.h"

namespace mrxt::cli {

struct FrontEndArgs {
    std::string from;
    int codepage = 437;
    std::string pageLength, margins, tabs, header, footer;
    CLI::Option* headerOption = nullptr;
    CLI::Option* footerOption = nullptr;
};

struct FrontEndSettings {
    std::optional<frontends::InputKind> from;  // --from; else by the input's suffix
    // --from notation (true) or --from stream (false): how a stream input is
    // read; else by its suffix (.mrxs is a notation).
    std::optional<bool> notation;
    frontends::Options options;
};

void addFrontEndOptions(CLI::App* convert, FrontEndArgs& args);
bool resolveFrontEnd(const FrontEndArgs& args, FrontEndSettings& settings, std::string& error);

// The kind of one input: --from, else its suffix; standard input is a stream.
frontends::InputKind inputKind(const FrontEndSettings& settings, const std::string& input);

enum class FrontEndStage { ok, warnings, refused, cannotRead, ioError, tooLarge, interrupted };
// Reads the input whole (at most `maxSize` bytes), makes its stream and writes it to `target`, a new
// file of the private directory. Every message of the front end is printed
// here, naming the input; `error` is set for the other failures.
FrontEndStage stageThroughFrontEnd(const FrontEndSettings& settings, frontends::InputKind kind,
                                   const std::string& input, const std::string& name, const std::string& target,
                                   long long maxSize, const Interrupt& interrupt, Console& console,
                                   std::string& error);

}  // namespace mrxt::cli
