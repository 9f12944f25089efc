// The filter takes one extra option string per run; this turns the command's
// readable options into that string and refuses combinations it cannot pass.
#pragma once

#include <string>
#include <vector>

namespace mrxt::cli {

enum class UnknownCommands { ignored, listed, marked };

struct FilterRequest {
    bool exceptions = false;        // --exceptions FILE or --exceptions-default
    std::string exceptionsFile;     // the FILE of --exceptions ("" for the default)
    bool markUnknown = false;       // --mark-unknown
    std::vector<std::string> options;  // every --option OPT
};

struct FilterOptions {
    UnknownCommands unknown = UnknownCommands::ignored;
    std::string listPath;  // the exception list, when unknown commands are listed
    std::string verbatim;  // an option passed as it stands ("" for none)
    std::string note;      // a warning for the user ("" for none): an option that does nothing
};

// The default file name of the exception list, also the name appended to a
// directory given with a trailing slash.
inline constexpr const char* kDefaultListName = "EXCEPT.LST";

bool resolveFilterOptions(const FilterRequest& request, FilterOptions& resolved, std::string& error);

}  // namespace mrxt::cli
