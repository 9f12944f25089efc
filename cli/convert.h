// One conversion as the host of the filter: stage the input privately, let the
// filter write a temporary document, then move it into place.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <string>

#include "console.h"
#include "exception_list.h"
#include "files.h"
#include "filter_options.h"
#include "interrupt.h"

namespace mrxt::cli {

struct ConvertSettings {
    bool force = false;
    std::string versionText;
    FilterOptions filter;
    ExceptionList* list = nullptr;  // set when unknown commands are listed
    const Interrupt* interrupt = nullptr;
    mode_t documentMode = 0644;     // permissions of a new document (0666 less the umask)
};

struct ConvertJob {
    std::string input;   // "-": standard input
    std::string output;  // "-": standard output
    // What the destination was when the batch began, once looked up; a
    // destination that appeared since is still refused when the document is
    // moved into place.
    bool destinationKnown = false;
    PathKind destination = PathKind::missing;
};

enum class Outcome { converted, warnings, failed, cancelled };

struct ConvertResult {
    Outcome outcome = Outcome::failed;
    int exitCode = 0;
};

// Runs one conversion; every problem is reported on the console. `slot` is
// the conversion's place on the progress bar. `dir` is the caller's private
// directory, made here on first use and left empty again for the next
// conversion.
ConvertResult convertOne(const ConvertSettings& settings, Console& console, const ConvertJob& job, size_t slot,
                         PrivateDir& dir);

}  // namespace mrxt::cli
