#include "support/run_helpers.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace mrxt::test {

TempDir::TempDir() {
    const char* base = std::getenv("TMPDIR");
    std::string templ = std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/mrxt-test-XXXXXX";
    std::vector<char> buf(templ.begin(), templ.end());
    buf.push_back('\0');
    if (::mkdtemp(buf.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = buf.data();
}

namespace {
void removeTree(const std::string& path) {
    DIR* d = ::opendir(path.c_str());
    if (d != nullptr) {
        while (dirent* e = ::readdir(d)) {
            std::string name = e->d_name;
            if (name == "." || name == "..") continue;
            std::string child = path + "/" + name;
            struct stat st;
            if (::lstat(child.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
                ::chmod(child.c_str(), 0700);
                removeTree(child);
            } else {
                ::unlink(child.c_str());
            }
        }
        ::closedir(d);
    }
    ::rmdir(path.c_str());
}
}  // namespace

TempDir::~TempDir() { removeTree(path_); }

std::vector<std::string> TempDir::entries() const {
    std::vector<std::string> names;
    DIR* d = ::opendir(path_.c_str());
    if (d == nullptr) return names;
    while (dirent* e = ::readdir(d)) {
        std::string name = e->d_name;
        if (name != "." && name != "..") names.push_back(name);
    }
    ::closedir(d);
    std::sort(names.begin(), names.end());
    return names;
}

void writeFile(const std::string& path, const std::string& bytes) {
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string readFile(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

bool exists(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

namespace {
struct ProgressRecorder {
    std::vector<int16_t>* seen;
    int cancelAt;
};
int16_t recordProgress(void* user, int16_t percent) {
    auto* r = static_cast<ProgressRecorder*>(user);
    r->seen->push_back(percent);
    return (r->cancelAt >= 0 && percent >= r->cancelAt) ? -1 : 0;
}
}  // namespace

RunResult runText(const TempDir& dir, const std::string& input, const RunOptions& options) {
    RunResult result;
    std::string in = dir.file("in.tmp");
    std::string out = dir.file("out.doc");
    writeFile(in, input);
    ProgressRecorder recorder{&result.progress, options.cancelAtPercent};
    RunSettings settings = options.settings;
    settings.progress = recordProgress;
    settings.progressUser = &recorder;
    result.status = runEntry(in.c_str(), out.c_str(), options.versionText.c_str(), options.extraOption.c_str(),
                             settings, &result.report);
    result.documentExists = exists(out);
    if (result.documentExists) result.document = readFile(out);
    result.intermediateExists = exists(in);
    return result;
}

uint16_t headerWord(const std::string& document, int offset) {
    if (document.size() < static_cast<size_t>(offset) + 2) return 0;
    return static_cast<uint16_t>(static_cast<uint8_t>(document[static_cast<size_t>(offset)]) |
                                 (static_cast<uint8_t>(document[static_cast<size_t>(offset) + 1]) << 8));
}

std::string bodyOf(const std::string& document) {
    if (document.size() < 1024) return {};
    size_t length = headerWord(document, 8);
    return document.substr(1024, std::min(length, document.size() - 1024));
}

}  // namespace mrxt::test
