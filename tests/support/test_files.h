// Files and private directories for the tests.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace mrxt::test {

// A fresh directory under $TMPDIR (or /tmp) whose name starts with prefix.
std::string makeTempDir(const std::string& prefix);
// Removes a directory with everything in it, also entries without write bits.
void removeTree(const std::string& path);
// Names of the entries of a directory, sorted; empty when it cannot be read.
std::vector<std::string> listDirectory(const std::string& path);

void writeFile(const std::string& path, const std::string& bytes);
std::string readFile(const std::string& path);
// True when anything stands under path (a dangling link too).
bool exists(const std::string& path);

// Runs body while files of this process cannot grow beyond bytes: a write
// that crosses the limit stores its start and fails, as on a disk that fills
// up during the write. False when the limit cannot be set.
bool withFileSizeLimit(uint64_t bytes, const std::function<void()>& body);

}  // namespace mrxt::test
