// Writes the seed corpus of the fuzz target: the sample streams of the sweeps
// and a few short streams that end in awkward places, each behind the four
// bytes that choose the run's option, version text, cancellation and heap.
//
//   mrxt_make_corpus fuzz/corpus
#include <cstdio>
#include <string>
#include <vector>

#include "sample_streams.h"

namespace {

using mrxt::test::Report;
using mrxt::test::StreamWriter;

// The four leading bytes, as run_fuzzer.cpp reads them.
enum Option : uint8_t { none = 0, list = 1, marks = 2, listInDirectory = 3, plainOption = 4 };
constexpr uint8_t kNoCancel = 0xFF;
constexpr uint8_t kDefaultHeap = 0;

struct Seed {
    std::string name;
    uint8_t option;
    uint8_t versionLength;
    uint8_t cancelAt;  // a percentage up to 100, else no cancellation
    uint8_t heap;      // 1 to 127: that many 512-byte units; else the default
    std::string stream;
};

uint8_t optionFor(Report r) {
    switch (r) {
        case Report::list: return list;
        case Report::marks: return marks;
        case Report::none: break;
    }
    return none;
}

std::vector<Seed> seeds() {
    std::vector<Seed> all;
    for (const auto& s : mrxt::test::sampleStreams()) {
        all.push_back({s.name, optionFor(s.report), 3, kNoCancel, kDefaultHeap, s.bytes});
    }
    // Short memory: the stream blocks step down, and a collection block may
    // be refused.
    all.push_back({"prose-short-heap", none, 3, kNoCancel, 20, mrxt::test::prose(30)});
    all.push_back({"alignments-short-heap", none, 3, kNoCancel, 24, mrxt::test::alignments()});
    all.push_back({"deepTakeBack-short-heap", none, 3, kNoCancel, 20, mrxt::test::deepTakeBack()});
    all.push_back({"everyRow-cancelled", none, 7, 50, kDefaultHeap, mrxt::test::everyRow()});
    all.push_back({"unknown-list-directory", listInDirectory, 0, kNoCancel, kDefaultHeap,
                   mrxt::test::unknownTokens()});
    all.push_back({"pageLines-plain-option", plainOption, 11, kNoCancel, kDefaultHeap, mrxt::test::pageLines()});

    // Streams that end, or go wrong, in the middle of something.
    auto add = [&](const char* name, const StreamWriter& s, uint8_t option = none) {
        all.push_back({name, option, 3, kNoCancel, kDefaultHeap, s.str()});
    };
    add("empty", StreamWriter());
    add("escape-at-the-end", StreamWriter().text("AB").byte(27));
    add("escape-without-gs", StreamWriter().text("AB").byte(27).text("XYZ more"));
    add("token-cut-off", StreamWriter().text("AB").byte(27).byte(29).text("E"));
    add("command-without-rs", StreamWriter().text("a").open("PCD").text("LPT1").us().text("66"));
    add("page-text-without-end", StreamWriter().cmd("HF2", {"a", "b", "c", "d", "2"}).text("Title # and more"));
    add("centring-without-closing", StreamWriter().cmd("CTX", {"2", "0", "0"}).text("to the end"));
    add("control-bytes", StreamWriter().text("A\tB").byte(1).byte(200).byte(127).text("C"));
    add("nested-unknown", StreamWriter().open("OS4").text("f").us().open("ABC").text("g").rs().rs(), list);
    add("long-printer-field", StreamWriter().cmd("PCD", {std::string(300, 'p'), "9"}));
    add("tab-stops-beyond-the-margin",
        StreamWriter().cmd("RSM", {"1", "2", "60", "40"}).cmd("TAB").text("x").cmd("STM", {"1", "200"}));
    add("attributes-at-the-margin",
        StreamWriter().cmd("BUL").repeat("bold text at the margin ", 10).cmd("EUL").text("end"));
    return all;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s CORPUS_DIRECTORY\n", argv[0]);
        return 2;
    }
    for (const Seed& seed : seeds()) {
        std::string path = std::string(argv[1]) + "/" + seed.name;
        std::FILE* f = std::fopen(path.c_str(), "wb");
        if (f == nullptr) {
            std::perror(path.c_str());
            return 1;
        }
        const unsigned char head[4] = {seed.option, seed.versionLength, seed.cancelAt, seed.heap};
        bool ok = std::fwrite(head, 1, sizeof head, f) == sizeof head &&
                  std::fwrite(seed.stream.data(), 1, seed.stream.size(), f) == seed.stream.size();
        if (std::fclose(f) != 0 || !ok) {
            std::perror(path.c_str());
            return 1;
        }
    }
    return 0;
}
