// `mrxt preview`: a document drawn as it prints, as an HTML page, opened in
// the user's browser or taken as a picture.
#pragma once

#include <CLI/CLI.hpp>

#include <string>

namespace mrxt::cli {

struct PreviewArgs {
    std::string document;
    std::string output;  // "" with neither --open nor --png: standard output
    std::string png;
    bool open = false;
    bool lenient = false;
    bool force = false;
    int codePage = 437;
};

CLI::App* addPreviewCommand(CLI::App& app, PreviewArgs& args);
int runPreviewCommand(const PreviewArgs& args);

}  // namespace mrxt::cli
