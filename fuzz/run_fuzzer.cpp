// Fuzz target: one whole conversion run per input. The first four bytes
// choose the extra option, the version text, a cancellation point and the
// heap budget; the rest becomes the intermediate file. A run that leaks a
// heap block, a file, a spill queue or a spill file, shows the host other
// than rising even percentages, keeps or loses its input against its
// closing, or ends cleanly with a document that is not whole, aborts, so
// the fuzzer reports it. Each input is run twice, once with the shortcuts
// that take runs of bytes in place and once byte by byte: the two must leave
// the same status, percentages and files.
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "entry/entry_point.h"
#include "fuzz_files.h"

namespace {

using mrxt::fuzz::readAll;

struct Host {
    int cancelAt;
    std::vector<int16_t> seen;
};

int16_t answer(void* user, int16_t percent) {
    auto* h = static_cast<Host*>(user);
    h->seen.push_back(percent);
    return (h->cancelAt >= 0 && percent >= h->cancelAt) ? -1 : 0;
}

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "%s\n", what);
    std::abort();
}

bool exists(const std::string& path) {
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0;
}

bool isSpillName(const std::string& name) {
    return name.rfind("QX", 0) == 0 && name.size() > 6 && name.compare(name.size() - 4, 4, ".TMP") == 0;
}

// A completed document: the header, a body with its end-of-text byte, and
// spaces up to whole 512-byte blocks, nothing after them.
bool wholeDocument(const std::string& doc) {
    if (doc.size() < 1536 || (doc.size() - 1024) % 512 != 0) return false;
    size_t length = static_cast<uint8_t>(doc[8]) | (static_cast<uint8_t>(doc[9]) << 8);
    if (doc.find('\x0e', 1024) >= 1024 + length) return false;
    return doc.size() - 1024 - length == 512 - length % 512 && doc.find_first_not_of(' ', 1024 + length) == doc.npos;
}

const std::string& workDirectory() {
    static const std::string dir = [] {
        char templ[] = "/tmp/mrxt-fuzz-XXXXXX";
        if (::mkdtemp(templ) == nullptr) std::abort();
        return std::string(templ);
    }();
    return dir;
}

void emptyDirectory(const std::string& dir) {
    DIR* d = ::opendir(dir.c_str());
    if (d == nullptr) return;
    while (dirent* e = ::readdir(d)) {
        std::string name = e->d_name;
        if (name != "." && name != "..") ::unlink((dir + "/" + name).c_str());
    }
    ::closedir(d);
}

// Every file in dir by name, with its bytes.
std::map<std::string, std::string> filesIn(const std::string& dir) {
    std::map<std::string, std::string> files;
    DIR* d = ::opendir(dir.c_str());
    if (d == nullptr) return files;
    while (dirent* e = ::readdir(d)) {
        std::string name = e->d_name;
        if (name != "." && name != "..") files[name] = readAll(dir + "/" + name);
    }
    ::closedir(d);
    return files;
}

struct Outcome {
    int16_t status;
    std::vector<int16_t> seen;
    std::map<std::string, std::string> files;
};

Outcome runOnce(const uint8_t* data, size_t size, bool byteByByte) {
    const std::string& dir = workDirectory();
    const std::string input = dir + "/in.tmp";
    const std::string document = dir + "/out.doc";
    const std::string list = dir + "/except.lst";

    std::string option;
    switch (data[0] % 5) {
        case 1: option = "/PE=" + list; break;
        case 2: option = "/PC"; break;
        case 3: option = "/pe=" + dir + "/"; break;
        case 4: option = "/B"; break;
        default: break;
    }
    std::string version(static_cast<size_t>(data[1] % 12), 'v');
    emptyDirectory(dir);
    Host host{data[2] <= 100 ? static_cast<int>(data[2]) : -1, {}};

    FILE* f = std::fopen(input.c_str(), "wb");
    if (f == nullptr) std::abort();
    if (size > 4) std::fwrite(data + 4, 1, size - 4, f);
    std::fclose(f);

    mrxt::RunSettings settings;
    settings.byteByByte = byteByByte;
    settings.progress = answer;
    settings.progressUser = &host;
    if (data[3] != 0 && data[3] < 128) settings.heapBudget = static_cast<uint32_t>(data[3]) * 512u;

    mrxt::RunReport report;
    int16_t status =
        mrxt::runEntry(input.c_str(), document.c_str(), version.c_str(), option.c_str(), settings, &report);
    if (report.heapBlocksLive != 0 || report.filesOpened != report.filesClosed || report.spillQueuesLive != 0) {
        std::fprintf(stderr, "run leaked: %u heap blocks, %u of %u files left open, %u spill queues\n",
                     report.heapBlocksLive, report.filesOpened - report.filesClosed, report.filesOpened,
                     report.spillQueuesLive);
        std::abort();
    }
    std::map<std::string, std::string> files = filesIn(dir);
    for (const auto& entry : files) {
        if (isSpillName(entry.first)) fail("a spill file was left behind");
    }
    for (size_t i = 0; i < host.seen.size(); ++i) {
        if (host.seen[i] != static_cast<int16_t>(2 * i)) fail("the percentages do not rise by 2 from 0");
    }
    if (report.closingReached == exists(input)) fail("the input is kept after the closing, or lost before it");
    if (report.closingReached && (host.seen.empty() || host.seen.back() != 100)) fail("a closed run ends below 100 %");
    // Marks in the text stand outside the body length; a cancelled clean run
    // loses its document.
    if (status == 13 && exists(document)) fail("a cancelled run kept its document");
    if (status == 0 && data[0] % 5 != 2 && !wholeDocument(readAll(document))) {
        fail("a clean run left no whole document");
    }
    Outcome outcome{status, host.seen, std::move(files)};
    emptyDirectory(dir);
    return outcome;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 4) return 0;
    const Outcome fast = runOnce(data, size, false);
    const Outcome slow = runOnce(data, size, true);
    if (fast.status != slow.status) fail("the shortcuts changed the status");
    if (fast.seen != slow.seen) fail("the shortcuts changed the percentages");
    if (fast.files != slow.files) fail("the shortcuts changed a file");
    return 0;
}
