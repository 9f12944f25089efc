// Resolution of the filter's extra option. An --option string is read the way
// the filter reads it (its first three characters upper-cased, matched by
// prefix), so that "/pe=x" is the exception list and "/t=..." is caught.
#include "filter_options.h"

#include <cctype>

namespace mrxt::cli {

namespace {

std::string filterSpelling(const std::string& option) {
    std::string s = option;
    for (size_t i = 0; i < s.size() && i < 3; ++i) {
        s[i] = static_cast<char>(std::toupper(static_cast<unsigned char>(s[i])));
    }
    return s;
}

bool startsWith(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }

// The options the filter acts on besides those read above, by the prefix it
// matches them with; any other string it passes over.
constexpr const char* kPassedOptions[] = {"/B", "/N", "/I", "/D", "/O", "/F="};

bool filterKnows(const std::string& spelled) {
    for (const char* prefix : kPassedOptions) {
        if (startsWith(spelled, prefix)) return true;
    }
    return false;
}

std::string listPathFrom(const std::string& value) {
    if (value.empty()) return kDefaultListName;
    char last = value.back();
    if (last == '/' || last == '\\') return value + kDefaultListName;
    return value;
}

// Reads one --option string into `resolved`; false with `error` for strings
// the command must not pass.
bool classifyOption(const std::string& option, FilterOptions& resolved, std::string& error) {
    std::string s = filterSpelling(option);
    if (startsWith(s, "/PE=")) {
        if (option.size() == 4) {
            error = "--option " + option + " names no exception list";
            return false;
        }
        resolved.unknown = UnknownCommands::listed;
        resolved.listPath = listPathFrom(option.substr(4));
    } else if (startsWith(s, "/PE")) {
        resolved.unknown = UnknownCommands::listed;
        resolved.listPath = kDefaultListName;
    } else if (startsWith(s, "/PC")) {
        resolved.unknown = UnknownCommands::marked;
    } else if (startsWith(s, "/T=")) {
        error = "--option " + option +
                " would make the filter convert and delete another file; give the input as an argument";
        return false;
    } else if (startsWith(s, "/V")) {
        error = "--option " + option + " sets the host version; use --host-version";
        return false;
    } else {
        resolved.verbatim = option;
        if (!filterKnows(s)) {
            resolved.note = "--option " + option + " is not an option the filter knows; it has no effect";
        }
    }
    return true;
}

}  // namespace

bool resolveFilterOptions(const FilterRequest& request, FilterOptions& resolved, std::string& error) {
    resolved = FilterOptions{};
    size_t given = request.options.size() + (request.exceptions ? 1 : 0) + (request.markUnknown ? 1 : 0);
    if (given > 1) {
        error = "the filter takes one extra option per run: give at most one of --exceptions, "
                "--exceptions-default, --mark-unknown and --option";
        return false;
    }
    if (request.exceptions) {
        resolved.unknown = UnknownCommands::listed;
        resolved.listPath = listPathFrom(request.exceptionsFile);
    } else if (request.markUnknown) {
        resolved.unknown = UnknownCommands::marked;
    } else if (!request.options.empty()) {
        return classifyOption(request.options.front(), resolved, error);
    }
    return true;
}

}  // namespace mrxt::cli
