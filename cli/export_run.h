// `mrxt convert` the other way: a document file read back and written as
// plain text, Markdown or HTML. An input is a document by its content (its
// header block), not by its name; the format is --to, else the suffix of -o
// (.txt, .md, .html), else that of --suffix.
#pragma once

#include <CLI/CLI.hpp>

#include <mrxt/export.h>

#include <string>
#include <vector>

#include "console.h"
#include "files.h"

namespace mrxt::cli {

struct ExportArgs {
    std::string to;
    bool pages = false;
    bool lenient = false;
    int codepage = 437;  // when --codepage is this command's own
    CLI::App* convert = nullptr;
};

struct ExportSettings {
    reader::ExportOptions options;
};

// Adds --to, --pages, --lenient (and --codepage, when no other part of the
// command has added it). Called after every other option of `convert`.
void addExportOptions(CLI::App* convert, ExportArgs& args);

// Whether the run exports; false with a usage error. `suffix` is set to the
// format's for --outdir when it was left at ".doc".
enum class ExportDecision { convert, exportDocuments, usageError };
ExportDecision decideExport(const ExportArgs& args, const std::vector<std::string>& inputs, const std::string& output,
                            std::string& suffix, ExportSettings& settings, std::string& error);

// Whether a file begins as a document does (its header block's type mark,
// or the two bytes that open every body).
bool looksLikeDocument(const std::string& path);

struct ConvertSettings;
struct ConvertJob;
struct ConvertResult;
struct FinishedDocument;
// One export, in place of a conversion: the same destination checks, the
// temporary file beside the destination and its move into place (or its
// hand-over to the batch) as a conversion's.
ConvertResult exportOne(const ConvertSettings& settings, Console& console, const ConvertJob& job, size_t slot,
                        PrivateDir& dir, FinishedDocument* handOver);

}  // namespace mrxt::cli
