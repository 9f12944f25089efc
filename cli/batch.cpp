// Parallel conversions. Runs of the filter are independent (each has its own
// run context), so worker threads simply take the next job until none is left.
#include "batch.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <memory>
#include <mutex>
#include <thread>

#include "exit_codes.h"
#include "files.h"
#include "system_calls.h"

namespace mrxt::cli {

std::string_view documentStem(std::string_view input) {
    size_t slash = input.find_last_of('/');
    std::string_view name = slash == std::string_view::npos ? input : input.substr(slash + 1);
    size_t dot = name.find_last_of('.');
    return dot != std::string_view::npos && dot > 0 ? name.substr(0, dot) : name;
}

namespace {

// Destinations a worker looks up at a time.
constexpr size_t kLookUpChunk = 32;

// A worker that waits for its last documents to be linked removes their
// temporary names this many at a time.
constexpr size_t kRemovalStep = 16;

// What the other workers leave to a worker that handed documents over.
struct WorkerShare {
    std::atomic<size_t> unsettled{0};  // its documents not yet settled
    // Its documents that are in place, whose temporary names in its private
    // directory it removes itself: there it makes the next document, and a
    // removal by another worker would wait for that.
    std::mutex lock;
    std::vector<size_t> linked;
};

struct Batch {
    Batch(const ConvertSettings& s, Console& c, std::vector<ConvertJob>& j)
        : settings(s), console(c), jobs(j), results(j.size()) {}
    const ConvertSettings& settings;
    Console& console;
    std::vector<ConvertJob>& jobs;
    std::vector<ConvertResult> results;
    std::atomic<size_t> nextLookUp{0};
    std::atomic<size_t> lookedUp{0};
    std::atomic<size_t> next{0};
    // Handing over: every destination lies in one directory, and a document
    // that converted is linked into it by whichever worker is linking at the
    // time (see linkWaiting). Each link takes the directory's lock, so links
    // from every worker at once would only queue for it, spinning; one
    // worker linking many documents in a row keeps the directory in its
    // cache while the others go on converting.
    bool handOver = false;
    std::vector<FinishedDocument> finished;  // per job, when handed over
    std::vector<size_t> workerOf;            // per job, when handed over
    // Kept here, not by the worker, which may end as soon as its count is 0,
    // before the settling worker has woken it.
    std::unique_ptr<WorkerShare[]> shares;
    SharedBeside beside;  // where the workers make their documents, when handed over
    int destinationFd = -1;  // the destinations' directory, when open
    std::mutex waitingLock;
    std::vector<size_t> waiting;  // handed-over jobs not yet linked
    bool linking = false;         // a worker is linking the ones it took from `waiting`
    // Links wait until every destination has been looked up (guarded by
    // waitingLock; see warmNames).
    bool looked = true;
    // The thread that looks the names up goes on as the only one linking:
    // the converting workers hand their documents over and go on, and no
    // conversion waits for its turn at linking. `events` counts documents
    // handed over and workers that stopped converting, which is what that
    // thread waits for.
    bool ownLinker = false;
    std::atomic<size_t> events{0};
    std::atomic<size_t> converting{1};  // workers not done converting; the first counts from the start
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

// The name a handed-over document has in its directory, which is also the
// name of its destination.
const char* nameIn(const FinishedDocument& document) {
    return document.temp.c_str() + document.temp.rfind('/') + 1;
}

// Links a handed-over document to its destination: by name between the two
// directories when both are open, which spares the links, which follow one
// another, walking both paths from the start.
bool linkIntoPlace(const Batch& batch, const FinishedDocument& document, const ConvertJob& job) {
    const char* name = nameIn(document);
    if (batch.destinationFd >= 0) return sys::linkat(document.directory, name, batch.destinationFd, name, 0) == 0;
    return sys::linkat(document.directory, name, AT_FDCWD, job.output.c_str(), 0) == 0;
}

// Links the waiting documents into place unless another worker is doing so;
// that one looks for more waiting documents once it has linked its own, so
// none is left waiting. Each is then settled outside the turn at linking.
void linkWaiting(Batch& batch) {
    std::vector<size_t> taken;
    std::vector<int> linked;
    for (;;) {
        {
            std::lock_guard<std::mutex> guard(batch.waitingLock);
            if (batch.linking || batch.waiting.empty() || !batch.looked) return;
            batch.linking = true;
            taken.swap(batch.waiting);
        }
        linked.resize(taken.size());
        for (size_t k = 0; k < taken.size(); ++k) {
            size_t i = taken[k];
            if (interrupted(*batch.settings.interrupt)) {
                linked[k] = kNotLinked;
            } else {
                linked[k] = linkIntoPlace(batch, batch.finished[i], batch.jobs[i]) ? 0 : errno;
            }
        }
        {
            std::lock_guard<std::mutex> guard(batch.waitingLock);
            batch.linking = false;
        }
        for (size_t k = 0; k < taken.size(); ++k) {
            size_t i = taken[k];
            batch.results[i] = settleDocument(batch.settings, batch.console, batch.jobs[i], batch.finished[i], linked[k]);
            WorkerShare& owner = batch.shares[batch.workerOf[i]];
            if (linked[k] == 0) {
                std::lock_guard<std::mutex> guard(owner.lock);
                owner.linked.push_back(i);
            }
            // The owner may be waiting for its last documents, removing the
            // names of those in place now and then as they come.
            size_t left = owner.unsettled.fetch_sub(1) - 1;
            if (left % kRemovalStep == 0) owner.unsettled.notify_all();
        }
        taken.clear();
    }
}

// In a directory made by this run no destination needs a look-up; one thread
// looks them up all the same, while the workers start converting: a name not
// found that a look-up leaves in the kernel's cache spares the link of that
// name a search of the directory while it holds the directory's lock, and
// those links follow one another. The links wait for the look-ups, which
// would otherwise take turns with them for the lock. With `ownLinker` the
// thread then links every document as the workers hand them over, until no
// worker is converting and none waits.
void warmNames(Batch& batch) {
    for (const ConvertJob& job : batch.jobs) {
        if (interrupted(*batch.settings.interrupt)) break;
        struct stat st;
        if (batch.destinationFd >= 0) {
            ::fstatat(batch.destinationFd, job.output.c_str() + job.output.rfind('/') + 1, &st, AT_SYMLINK_NOFOLLOW);
        } else {
            pathExists(job.output);
        }
    }
    {
        std::lock_guard<std::mutex> guard(batch.waitingLock);
        batch.looked = true;
    }
    if (!batch.ownLinker) {
        linkWaiting(batch);
        return;
    }
    for (;;) {
        size_t seen = batch.events.load();
        linkWaiting(batch);
        if (batch.converting.load() == 0) {
            std::lock_guard<std::mutex> guard(batch.waitingLock);
            if (batch.waiting.empty()) return;
            continue;
        }
        batch.events.wait(seen);
    }
}

// Tells the linker of its own that something changed.
void poke(Batch& batch) {
    batch.events.fetch_add(1);
    batch.events.notify_one();
}

// Removes the temporary names of the worker's documents that are in place.
void removeLinked(Batch& batch, WorkerShare& share, std::vector<size_t>& names) {
    {
        std::lock_guard<std::mutex> guard(share.lock);
        names.swap(share.linked);
    }
    // A name that cannot be removed goes with the worker's directory.
    for (size_t i : names) {
        const FinishedDocument& document = batch.finished[i];
        removeFileAt(document.directory, nameIn(document));
    }
    names.clear();
}

// Worker `first` of the workers [first, first + count): it starts the others
// before it converts, half of them in a thread that starts half of its own
// and so on, so the last worker runs after a few thread starts rather than
// after all of them one by one. A thread that cannot be started leaves its
// share of the workers out; the others still do every job.
void work(Batch& batch, size_t first, size_t count) {
    std::vector<std::thread> started;
    while (count > 1) {
        size_t half = count / 2;
        batch.converting.fetch_add(1);
        try {
            started.emplace_back(work, std::ref(batch), first + count - half, half);
        } catch (...) {
            batch.converting.fetch_sub(1);
        }
        count -= half;
    }
    lookUpDestinations(batch);
    {
        // The worker's private directory, made by its first conversion and
        // removed when the worker ends, also after a Ctrl-C; its documents
        // that wait to be linked are settled by then.
        PrivateDir dir;
        if (batch.handOver) dir.shared = &batch.beside;
        std::vector<size_t> names;
        for (;;) {
            size_t i = batch.next.fetch_add(1);
            if (i >= batch.jobs.size()) break;
            if (batch.handOver) removeLinked(batch, batch.shares[first], names);
            FinishedDocument* handOver = batch.handOver ? &batch.finished[i] : nullptr;
            ConvertResult result = convertOne(batch.settings, batch.console, batch.jobs[i], i, dir, handOver);
            if (result.outcome != Outcome::handedOver) {
                batch.results[i] = result;
                continue;
            }
            batch.shares[first].unsettled.fetch_add(1);
            batch.workerOf[i] = first;
            {
                std::lock_guard<std::mutex> guard(batch.waitingLock);
                batch.waiting.push_back(i);
            }
            if (batch.ownLinker) {
                poke(batch);
            } else {
                linkWaiting(batch);
            }
        }
        batch.converting.fetch_sub(1);
        if (batch.ownLinker) poke(batch);
        if (batch.handOver) {
            if (!batch.ownLinker) linkWaiting(batch);
            std::atomic<size_t>& unsettled = batch.shares[first].unsettled;
            for (size_t left = unsettled.load(); left != 0; left = unsettled.load()) {
                unsettled.wait(left);
                removeLinked(batch, batch.shares[first], names);
            }
            removeLinked(batch, batch.shares[first], names);
        }
    }
    for (std::thread& t : started) t.join();
}

void printSummary(Console& console, const std::vector<ConvertResult>& results) {
    size_t converted = 0, warnings = 0, failures = 0, cancelled = 0;
    for (const ConvertResult& r : results) {
        if (r.outcome == Outcome::converted) ++converted;
        else if (r.outcome == Outcome::warnings) ++warnings;
        else if (r.outcome == Outcome::cancelled) ++cancelled;
        else ++failures;
    }
    // Documents with warnings were written too: they count among the written.
    std::string summary = std::to_string(converted + warnings) + " written";
    if (warnings > 0) summary += " (" + std::to_string(warnings) + " with warnings)";
    summary += ", " + std::to_string(failures) + " failed";
    if (cancelled != 0) summary += ", " + std::to_string(cancelled) + " cancelled";
    printNote(console, "", summary);
}

}  // namespace

int runConversions(const ConvertSettings& settings, Console& console, std::vector<ConvertJob>& jobs,
                   unsigned parallel, bool oneDirectory, bool summarise) {
    Batch batch(settings, console, jobs);
    batch.beside.console = &console;
    size_t workers = std::clamp<size_t>(parallel, 1, std::max<size_t>(jobs.size(), 1));
    if (workers > 1 && oneDirectory) {
        batch.handOver = true;
        batch.finished.resize(jobs.size());
        batch.workerOf.resize(jobs.size());
        batch.shares = std::make_unique<WorkerShare[]>(workers);
        batch.waiting.reserve(jobs.size());
        batch.destinationFd = sys::open(directoryOf(jobs.front().output).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    }
    std::thread warmer;
    if (batch.handOver && std::all_of(jobs.begin(), jobs.end(), [](const ConvertJob& j) { return j.destinationKnown; })) {
        batch.looked = false;
        batch.ownLinker = true;
        try {
            warmer = std::thread(warmNames, std::ref(batch));
        } catch (...) {
            batch.looked = true;
            batch.ownLinker = false;
        }
    }
    work(batch, 0, workers);
    if (warmer.joinable()) warmer.join();
    if (batch.destinationFd >= 0) ::close(batch.destinationFd);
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
