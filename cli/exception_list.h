// The exception list that runs append to. Each run lists into a private file
// of its own, which is appended here whole when the run ends: parallel runs
// never interleave their entries, and the list names the document as the user
// gave it, not the temporary file the filter wrote.
#pragma once

#include <mutex>
#include <string>

namespace mrxt::cli {

struct ExceptionList {
    std::string path;
    int fd = -1;
    std::mutex lock;
};

// Opens (creating it when missing) the list for appending, before any run.
bool openExceptionList(ExceptionList& list, const std::string& path, std::string& error);
void closeExceptionList(ExceptionList& list);

// Appends the private list of one run, where the filter named
// `temporaryDocument`, as if it had named `shownName`. A missing private list
// (a run that listed nothing) appends nothing.
bool appendRunList(ExceptionList& list, const std::string& runList, const std::string& temporaryDocument,
                   const std::string& shownName, std::string& error);

}  // namespace mrxt::cli
