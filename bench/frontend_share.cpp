// The front end's share of a Markdown conversion: for each file given, the
// time of the Markdown front end in memory and the time of the filter's run
// on the stream it gave, summed over the files and the rounds. Prints
// "FRONT_US FILTER_US" for bench/compare.
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "mrxt/frontends.h"
#include "mrxt/mrxt.h"

namespace {

int16_t keepGoing(int16_t) { return 0; }

std::string readAll(const char* path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: %s WORKDIR ROUNDS FILE.md...\n", argv[0]);
        return 64;
    }
    const std::string work = argv[1];
    const int rounds = std::stoi(argv[2]);
    std::vector<std::string> inputs;
    for (int i = 3; i < argc; ++i) inputs.push_back(readAll(argv[i]));
    const std::string stream = work + "/share.mrx";
    const std::string document = work + "/share.doc";
    using Clock = std::chrono::steady_clock;
    Clock::duration front{}, filter{};
    for (int r = 0; r < rounds; ++r) {
        for (const std::string& md : inputs) {
            Clock::time_point t0 = Clock::now();
            mrxt::frontends::Result result = mrxt::frontends::convertMarkdown(md, {});
            Clock::time_point t1 = Clock::now();
            if (!result.ok) {
                std::fprintf(stderr, "a bench input was refused\n");
                return 1;
            }
            // The filter reads its input from a file and deletes it.
            std::FILE* f = std::fopen(stream.c_str(), "wb");
            if (f == nullptr) return 1;
            std::fwrite(result.stream.data(), 1, result.stream.size(), f);
            std::fclose(f);
            std::remove(document.c_str());
            Clock::time_point t2 = Clock::now();
            int16_t status = MRXT(stream.c_str(), document.c_str(), "1.0", "", keepGoing);
            Clock::time_point t3 = Clock::now();
            if (status != 0 && status != 12) {
                std::fprintf(stderr, "the filter gave status %d on a bench input\n", status);
                return 1;
            }
            front += t1 - t0;
            filter += t3 - t2;
        }
    }
    std::remove(document.c_str());
    using std::chrono::duration_cast;
    using std::chrono::microseconds;
    std::printf("%lld %lld\n", static_cast<long long>(duration_cast<microseconds>(front).count()),
                static_cast<long long>(duration_cast<microseconds>(filter).count()));
    return 0;
}
