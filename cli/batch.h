// Many conversions: documents named from their inputs in an output directory,
// converted in parallel, one failure not stopping the others.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "convert.h"

namespace mrxt::cli {

// The document name for an input without its suffix: the input's last path
// part up to its last dot (a leading dot does not count).
std::string_view documentStem(std::string_view input);

// Runs every job, at most `parallel` at once. The workers first look up every
// destination together, then convert: a look-up of a name that is not there
// would otherwise wait for the directory's lock, which every document moved
// into it takes, and the names it leaves in the kernel's cache shorten the
// time each move holds that lock (in a directory made by the run, where no
// name is there, one more thread looks them up while the workers convert,
// and then makes every move itself).
// `oneDirectory`: every destination lies in the same directory; several
// workers then leave the moves to one of them at a time. With `summarise`, a closing line counts the converted,
// with-warnings and failed files. Returns the exit
// status: 128 + the signal when interrupted, else the status of the first
// failed job in the given order, else 12 when some job had warnings, else 0.
int runConversions(const ConvertSettings& settings, Console& console, std::vector<ConvertJob>& jobs,
                   unsigned parallel, bool oneDirectory, bool summarise);

}  // namespace mrxt::cli
