// One conversion as the host of the filter: give it the input (read in place,
// or staged privately), let it write a temporary document, then move that
// into place.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "console.h"
#include "exception_list.h"
#include "files.h"
#include "filter_options.h"
#include "front_end_input.h"
#include "interrupt.h"

namespace mrxt::cli {

struct ExportSettings;
struct ConvertJob;

// The files that the inputs of a run name, looked up once when a destination
// that exists has to be checked against them: no input is ever replaced by
// a document, its own or another's.
struct InputSet {
    const std::vector<ConvertJob>* jobs = nullptr;
    std::once_flag built;
    std::set<std::pair<dev_t, ino_t>> files;
};
// Whether `path` names one of the inputs (by device and inode).
bool isAnInput(InputSet& inputs, const std::string& path);

struct ConvertSettings {
    bool force = false;
    std::string versionText;
    FilterOptions filter;
    ExceptionList* list = nullptr;  // set when unknown commands are listed
    const Interrupt* interrupt = nullptr;
    mode_t documentMode = 0644;     // permissions of a new document (0666 less the umask)
    const ExportSettings* exporting = nullptr;  // set when the run exports documents
    FrontEndSettings frontEnd;      // Markdown and plain-text inputs
    long long maxInputSize = kDefaultMaxInputSize;  // the most copied from a pipe or a device
    InputSet* inputs = nullptr;     // every input of the run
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

// handedOver: converted, and the caller moves the document into place.
enum class Outcome { converted, warnings, failed, cancelled, handedOver };

struct ConvertResult {
    Outcome outcome = Outcome::failed;
    int exitCode = 0;
};

// A converted document that waits in the private directory beside its
// destination, with the permissions of a document, to be moved into place.
struct FinishedDocument {
    std::string temp;
    int directory = -1;     // the directory it is in, when open; its name there ends `temp`
    bool warnings = false;  // the filter converted it with warnings
};

// Runs one conversion; every problem is reported on the console. `slot` is
// the conversion's place on the progress bar. `dir` is the caller's private
// directory, made here on first use and left empty again for the next
// conversion, except that with `handOver` a document that converted is left
// there for the caller (Outcome::handedOver), described in *handOver.
ConvertResult convertOne(const ConvertSettings& settings, Console& console, const ConvertJob& job, size_t slot,
                         PrivateDir& dir, FinishedDocument* handOver = nullptr);

// Why the exception list `listPath` cannot be used in a run of these jobs, or
// "" when it can: it must be none of the inputs and none of the destinations
// (the same file by device and inode, links included, or the same name where
// there is no file yet).
std::string exceptionListClash(const std::string& listPath, const std::vector<ConvertJob>& jobs);

// A size given as a number of bytes, with K, M or G (powers of 1024) after
// it or not; false when it is no such size or 0.
bool parseSize(const std::string& text, long long& size);

// What the caller of a handed-over document tried: 0 when a hard link put it
// in place already, else the errno of that link, or kNotLinked when the run
// was interrupted before.
inline constexpr int kNotLinked = -1;
// Ends the conversion of a handed-over document as convertOne would have,
// and reports the outcome: when the link failed it moves the document into
// place the usual way (or removes it); a linked document's temporary name is
// left for the caller to remove.
ConvertResult settleDocument(const ConvertSettings& settings, Console& console, const ConvertJob& job,
                             FinishedDocument& document, int linked);

}  // namespace mrxt::cli
