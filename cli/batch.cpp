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

// Destinations a worker looks up at a time.
constexpr size_t kLookUpChunk = 32;

struct Batch {
    const ConvertSettings& settings;
    Console& console;
    std::vector<ConvertJob>& jobs;
    std::vector<ConvertResult> results;
    std::atomic<size_t> nextLookUp{0};
    std::atomic<size_t> lookedUp{0};
    std::atomic<size_t> next{0};
};

// Returns once every destination has been looked up, by this worker or
// another; each job is looked up by one worker only.
void lookUpDestinations(Batch& batch) {
    size_t count = batch.jobs.size();
    for (;;) {
        size_t from = batch.nextLookUp.fetch_add(kLookUpChunk);
        if (from >= count) break;
        size_t to = std::min(from + kLookUpChunk, count);
        for (size_t i = from; i < to; ++i) {
            ConvertJob& job = batch.jobs[i];
            if (job.output == "-" || job.destinationKnown) continue;
            job.destination = examinePath(job.output);
            job.destinationKnown = true;
        }
        if (batch.lookedUp.fetch_add(to - from) + (to - from) == count) batch.lookedUp.notify_all();
    }
    for (size_t done = batch.lookedUp.load(); done < count; done = batch.lookedUp.load()) {
        batch.lookedUp.wait(done);
    }
}

void work(Batch& batch) {
    lookUpDestinations(batch);
    // The worker's private directory, made by its first conversion and
    // removed when the worker ends, also after a Ctrl-C.
    PrivateDir dir;
    for (;;) {
        size_t i = batch.next.fetch_add(1);
        if (i >= batch.jobs.size()) return;
        batch.results[i] = convertOne(batch.settings, batch.console, batch.jobs[i], i, dir);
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

int runConversions(const ConvertSettings& settings, Console& console, std::vector<ConvertJob>& jobs,
                   unsigned parallel, bool summarise) {
    Batch batch{settings, console, jobs, std::vector<ConvertResult>(jobs.size())};
    size_t workers = std::clamp<size_t>(parallel, 1, std::max<size_t>(jobs.size(), 1));
    std::vector<std::thread> threads;
    for (size_t w = 1; w < workers; ++w) {
        try {
            threads.emplace_back(work, std::ref(batch));
        } catch (...) {
            break;  // fewer threads than asked for still do every job
        }
    }
    work(batch);
    for (std::thread& t : threads) t.join();
    clearBar(console);

    if (summarise) printSummary(console, batch.results);
    int signal = settings.interrupt->signal.load();
    if (signal != 0) return kExitSignalBase + signal;
    bool warned = false;
    for (const ConvertResult& r : batch.results) {
        if (r.outcome == Outcome::failed || r.outcome == Outcome::cancelled) return r.exitCode;
        warned = warned || r.outcome == Outcome::warnings;
    }
    return warned ? kExitWarnings : kExitOk;
}

}  // namespace mrxt::cli
