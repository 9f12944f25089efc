// Fuzz target: one whole conversion run per input. The first four bytes
// choose the extra option, the version text, a cancellation point and the
// heap budget; the rest becomes the intermediate file. A run that leaks a
// heap block, a file or a spill queue aborts, so the fuzzer reports it.
#include <dirent.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "entry/entry_point.h"

namespace {

struct Cancel {
    int atPercent;
};

int16_t answer(void* user, int16_t percent) {
    auto* c = static_cast<Cancel*>(user);
    return (c->atPercent >= 0 && percent >= c->atPercent) ? -1 : 0;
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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 4) return 0;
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
    Cancel cancel{data[2] <= 100 ? static_cast<int>(data[2]) : -1};

    FILE* f = std::fopen(input.c_str(), "wb");
    if (f == nullptr) std::abort();
    if (size > 4) std::fwrite(data + 4, 1, size - 4, f);
    std::fclose(f);

    mrxt::RunSettings settings;
    settings.progress = answer;
    settings.progressUser = &cancel;
    if (data[3] != 0 && data[3] < 128) settings.heapBudget = static_cast<uint32_t>(data[3]) * 512u;

    mrxt::RunReport report;
    mrxt::runEntry(input.c_str(), document.c_str(), version.c_str(), option.c_str(), settings, &report);
    if (report.heapBlocksLive != 0 || report.filesOpened != report.filesClosed || report.spillQueuesLive != 0) {
        std::fprintf(stderr, "run leaked: %u heap blocks, %u of %u files left open, %u spill queues\n",
                     report.heapBlocksLive, report.filesOpened - report.filesClosed, report.filesOpened,
                     report.spillQueuesLive);
        std::abort();
    }
    emptyDirectory(dir);
    return 0;
}
