// Whole runs through the entry point: the intermediate file is linked into
// place before each run (the run deletes it); the link and the removal of the
// last document are timed with the run.
#include "whole_run_bench.h"

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "bench_support.h"
#include "entry/entry_point.h"
#include "streams.h"

namespace mrxt::bench {
namespace {

struct SizeStep {
    const char* name;
    size_t bytes;
};

constexpr SizeStep kSizes[] = {{"1KB", 1 << 10}, {"1MB", 1 << 20}, {"40MB", 40 << 20}};

// The stream is generated once per benchmark, at its first run.
struct WholeRun {
    StreamKind kind;
    size_t size;
    std::unique_ptr<BenchDir> dir;
    size_t streamBytes = 0;
};

void runWhole(benchmark::State& state, WholeRun* run) {
    if (!run->dir) {
        run->dir = std::make_unique<BenchDir>();
        std::string stream = makeStream(run->kind, run->size);
        run->streamBytes = stream.size();
        if (!writeWholeFile(run->dir->file("master.mrx"), stream)) {
            state.SkipWithError("cannot write the input");
            return;
        }
    }
    const std::string master = run->dir->file("master.mrx");
    const std::string input = run->dir->file("in.tmp");
    const std::string document = run->dir->file("out.doc");
    RunSettings settings;
    for (auto _ : state) {
        ::unlink(input.c_str());
        // A fresh document, as a host makes one: emptying an old one makes
        // the file system flush it at the close.
        ::unlink(document.c_str());
        if (::link(master.c_str(), input.c_str()) != 0) {
            state.SkipWithError("cannot link the input");
            break;
        }
        StatusCode status = runEntry(input.c_str(), document.c_str(), "1.0", "", settings, nullptr);
        benchmark::DoNotOptimize(status);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(run->streamBytes));
}

}  // namespace

struct WholeRuns {
    std::vector<std::unique_ptr<WholeRun>> runs;
};

const char* megabyteRunPrefix() { return "WholeRun/"; }

std::shared_ptr<WholeRuns> registerWholeRuns() {
    auto all = std::make_shared<WholeRuns>();
    for (const StreamKindInfo& info : kStreamKinds) {
        for (const SizeStep& size : kSizes) {
            all->runs.push_back(std::make_unique<WholeRun>(WholeRun{info.kind, size.bytes, nullptr}));
            WholeRun* run = all->runs.back().get();
            std::string name = std::string(megabyteRunPrefix()) + info.name + "/" + size.name;
            auto* b = benchmark::RegisterBenchmark(name.c_str(), [run](benchmark::State& s) { runWhole(s, run); });
            b->Unit(size.bytes > (1 << 20) ? benchmark::kMillisecond : benchmark::kMicrosecond);
        }
    }
    return all;
}

}  // namespace mrxt::bench
