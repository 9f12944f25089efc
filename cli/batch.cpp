// Parallel conversions. Runs of the filter are independent (each has its own
// run context), so worker threads simply take the next job until none is left.
#include "batch.h"

#include <algorithm>
#include <atomic>
#include <thread>

#include "exit_codes.h"
#include "files.h"

namespace mrxt::cli {

std::string documentNameFor(const std::string& input, const std::string& suffix) {
    std::string name = baseName(input);
    size_t dot = name.find_last_of('.');
    if (dot != std::string::npos && dot > 0) name.erase(dot);
    return name + suffix;
}

namespace {

void work(const ConvertSettings& settings, Console& console, const std::vector<ConvertJob>& jobs,
          std::vector<ConvertResult>& results, std::atomic<size_t>& next) {
    // The worker's private directory, made by its first conversion and
    // removed when the worker ends, also after a Ctrl-C.
    PrivateDir dir;
    for (;;) {
        size_t i = next.fetch_add(1);
        if (i >= jobs.size()) return;
        results[i] = convertOne(settings, console, jobs[i], i, dir);
    }
}

void printSummary(Console& console, const std::vector<ConvertResult>& results) {
    size_t converted = 0, warnings = 0, failures = 0;
    for (const ConvertResult& r : results) {
        if (r.outcome == Outcome::converted) ++converted;
        else if (r.outcome == Outcome::warnings) ++warnings;
        else ++failures;
    }
    printNote(console, "", std::to_string(converted) + " converted, " + std::to_string(warnings) +
                               " with warnings, " + std::to_string(failures) + " failed");
}

}  // namespace

int runConversions(const ConvertSettings& settings, Console& console, const std::vector<ConvertJob>& jobs,
                   unsigned parallel, bool summarise) {
    std::vector<ConvertResult> results(jobs.size());
    std::atomic<size_t> next{0};
    size_t workers = std::clamp<size_t>(parallel, 1, std::max<size_t>(jobs.size(), 1));
    std::vector<std::thread> threads;
    for (size_t w = 1; w < workers; ++w) {
        try {
            threads.emplace_back(work, std::cref(settings), std::ref(console), std::cref(jobs), std::ref(results),
                                 std::ref(next));
        } catch (...) {
            break;  // fewer threads than asked for still do every job
        }
    }
    work(settings, console, jobs, results, next);
    for (std::thread& t : threads) t.join();
    clearBar(console);

    if (summarise) printSummary(console, results);
    int signal = settings.interrupt->signal.load();
    if (signal != 0) return kExitSignalBase + signal;
    bool warned = false;
    for (const ConvertResult& r : results) {
        if (r.outcome == Outcome::failed || r.outcome == Outcome::cancelled) return r.exitCode;
        warned = warned || r.outcome == Outcome::warnings;
    }
    return warned ? kExitWarnings : kExitOk;
}

}  // namespace mrxt::cli
