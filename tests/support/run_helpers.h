// Whole-run helpers: a private temporary directory, files in it, and one call
// of the entry point with the progress sequence recorded.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "entry/entry_point.h"
#include "support/test_files.h"

namespace mrxt::test {

class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }
    // Names of the entries in the directory, sorted.
    std::vector<std::string> entries() const;

private:
    std::string path_;
};

struct RunResult {
    int16_t status = -1;
    std::string document;          // the document's bytes ("" when it does not exist)
    bool documentExists = false;
    bool intermediateExists = false;
    std::vector<int16_t> progress;  // every percentage the host was given
    RunReport report;
};

struct RunOptions {
    std::string extraOption;
    std::string versionText = "1.0";
    int cancelAtPercent = -1;  // answer -1 to this percentage (and all later ones)
    RunSettings settings;      // heap budget and fault seams; progress is set by runText
};

// Writes `input` as "in.tmp" in dir and converts it to "out.doc".
RunResult runText(const TempDir& dir, const std::string& input, const RunOptions& options = {});
// Converts input twice, each in a fresh directory: with the shortcuts that
// take bytes in place, and byte by byte. Passes when both give the same
// status, progress and document; the first run is left in *inPlace.
::testing::AssertionResult sameBothWays(const std::string& input, RunResult* inPlace = nullptr);
// The body of a document: the bytes after the header, up to and including the
// end-of-text byte (the padding left out), as the header's body length gives.
std::string bodyOf(const std::string& document);
uint16_t headerWord(const std::string& document, int offset);

}  // namespace mrxt::test
