// The benchmark program: the micro-benchmarks, the whole runs, and at the end
// the time per byte of every stream kind against plain prose, at 1 MB.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "streams.h"
#include "whole_run_bench.h"

namespace {

// The console report, keeping the seconds per byte of each whole run.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    RatioReporter() : ConsoleReporter(isatty(STDOUT_FILENO) ? OO_Color : OO_None) {}

    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            auto bytes = run.counters.find("bytes_per_second");
            if (run.run_type == Run::RT_Iteration && bytes != run.counters.end() && bytes->second.value > 0) {
                secondsPerByte_[run.benchmark_name()] = 1.0 / bytes->second.value;
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }

    void printRatios() const {
        const std::string prefix = mrxt::bench::megabyteRunPrefix();
        auto prose = secondsPerByte_.find(prefix + "prose/1MB");
        if (prose == secondsPerByte_.end()) return;
        std::printf("\nTime per byte against plain prose, 1 MB inputs:\n");
        for (const auto& info : mrxt::bench::kStreamKinds) {
            auto it = secondsPerByte_.find(prefix + info.name + "/1MB");
            if (it == secondsPerByte_.end()) continue;
            std::printf("  %-18s %8.2f ns/byte  %6.2fx prose\n", info.name, it->second * 1e9,
                        it->second / prose->second);
        }
    }

private:
    std::map<std::string, double> secondsPerByte_;
};

}  // namespace

int main(int argc, char** argv) {
    auto wholeRuns = mrxt::bench::registerWholeRuns();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printRatios();
    benchmark::Shutdown();
    return 0;
}
