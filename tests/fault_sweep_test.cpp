// Fault sweeps: every file operation and every allocation of a run is made to
// fail in turn, once and for good, and the run must end with a status of its
// own kind and leave nothing behind; the same for the conversion in memory
// and for the spill queue of the input.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <map>
#include <memory>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "../fuzz/sample_streams.h"
#include "entry/buffer_entry.h"
#include "fileio/file_access.h"
#include "input/input_stream.h"
#include "input/spill_queue.h"
#include "output/output_stream.h"
#include "support/run_helpers.h"
#include "tokens/run_context.h"

namespace mrxt::test {
namespace {

struct Kind {
    FileOp op;  // FileOp::count_ stands for the heap
    const char* name;
    // The statuses a run may end with when this kind of call fails and the
    // run cannot go on as if nothing had happened (see below).
    std::set<int16_t> statuses;
    // The failure can pass without trace: the run then gives exactly the
    // document of a run without the fault.
    bool mayPass;
};

// Derived from the failure tables of the run:
// - open: 1 when the document cannot be created, 3 when the input cannot be
//   opened, 7 when the list cannot be opened (the first token to be listed
//   fails). The list's first open appends; when it fails the list is
//   created instead, and the run goes on unchanged.
// - read: 8 when the first read in openStreams fails, 2 for a later read
//   of the input; 12 when the page line collection takes it for an improper
//   end (the next read then succeeds and the run goes on with a warning); 4
//   when a written half of the document cannot be re-read for a take-back.
//   Never 0, and never 5: a failed read is not a malformed command.
// - write: 4 for the body, the header and the cut after a deep take-back; 7
//   for the list.
// - a write that stores nothing: 10 for the body and the header, 4 for the
//   list. Neither ever 0.
// - seek: 4 when the header cannot be put over the placeholder or a written
//   half cannot be re-read. Never 0.
// - close and delete: their results are not examined; the run ends as
//   without the fault (a failed delete only leaves the intermediate file).
// - heap: 8; a failed stream block first steps the size down, and the run
//   then gives the same document.
// - an interrupted system call, a read that gives fewer bytes than asked and
//   a write that stores fewer: none is a failure, the run ends as without.
// A fault on top of a cancellation may also end with 13, the cancellation.
const std::vector<Kind>& kinds() {
    static const std::vector<Kind> all = {
        {FileOp::open, "open", {1, 3, 7}, true},
        {FileOp::read, "read", {2, 4, 8, 12}, false},
        {FileOp::write, "write", {4, 7}, false},
        {FileOp::writeNothing, "full", {4, 10}, false},
        {FileOp::seek, "seek", {4}, false},
        {FileOp::close, "close", {}, true},
        {FileOp::remove, "delete", {}, true},
        {FileOp::count_, "heap", {8}, true},
        {FileOp::interrupted, "interrupted", {}, true},
        {FileOp::shortRead, "short read", {}, true},
        {FileOp::shortWrite, "short write", {}, true},
    };
    return all;
}

struct SweepRun {
    RunResult result;
    // The exception list ("" when none), with the document's path in its
    // titles cut to its name, so that lists of runs in two directories compare.
    std::string list;
    std::vector<std::string> spills;  // spill files left in the directory
    // Entries of the directory other than the input, the document and the
    // list, and descriptors open after the run that were not before.
    std::vector<std::string> strays;
    size_t descriptorsLeft = 0;
};

size_t openDescriptors() { return listDirectory("/proc/self/fd").size(); }

std::string optionFor(const TempDir& dir, Report report) {
    switch (report) {
        case Report::list: return "/PE=" + dir.file("except.lst");
        case Report::marks: return "/PC";
        case Report::none: break;
    }
    return "";
}

SweepRun runSample(const SampleStream& sample, const RunSettings& settings, int cancelAtPercent = -1) {
    TempDir dir;
    RunOptions o;
    o.extraOption = optionFor(dir, sample.report);
    o.settings = settings;
    o.cancelAtPercent = cancelAtPercent;
    SweepRun run;
    const size_t descriptorsBefore = openDescriptors();
    run.result = runText(dir, sample.bytes, o);
    const size_t descriptorsAfter = openDescriptors();
    run.descriptorsLeft = descriptorsAfter > descriptorsBefore ? descriptorsAfter - descriptorsBefore : 0;
    if (exists(dir.file("except.lst"))) run.list = readFile(dir.file("except.lst"));
    const std::string directory = dir.path() + "/";
    for (size_t at; (at = run.list.find(directory)) != std::string::npos;) run.list.erase(at, directory.size());
    for (const std::string& name : dir.entries()) {
        if (name.rfind("QX", 0) == 0 && name.size() > 4 && name.substr(name.size() - 4) == ".TMP") {
            run.spills.push_back(name);
        } else if (name != "in.tmp" && name != "out.doc" && name != "except.lst") {
            run.strays.push_back(name);
        }
    }
    return run;
}

RunSettings faultAt(const Kind& kind, uint32_t at, bool persistent) {
    RunSettings s;
    if (kind.op == FileOp::count_) {
        s.heapFailAt = at;
        s.heapFailPersistent = persistent;
    } else {
        s.fileFailOp = kind.op;
        s.fileFailAt = at;
        s.fileFailPersistent = persistent;
    }
    return s;
}

// The list holds whole records only: title blocks (each for the document of
// the run) and seven-byte entries, an entry never before its title.
::testing::AssertionResult wholeListRecords(const std::string& list, const std::string& documentPath) {
    const std::string title =
        std::string("MERIDIAN TEXT Exception List \0\r\nFor file ==> \0", 46) + documentPath + "\r\n\r\n";
    size_t at = 0;
    bool titled = false;
    while (at < list.size()) {
        if (list.compare(at, title.size(), title) == 0) {
            at += title.size();
            titled = true;
        } else if (titled && at + 7 <= list.size() && list[at] == '<' && list.compare(at + 4, 3, ">\r\n") == 0) {
            at += 7;
        } else {
            return ::testing::AssertionFailure() << "no whole record at byte " << at << " of " << list.size();
        }
    }
    return ::testing::AssertionSuccess();
}

// Where two byte strings first differ, for failures that can be read.
::testing::AssertionResult sameBytes(const std::string& actual, const std::string& expected) {
    auto [a, e] = std::mismatch(actual.begin(), actual.end(), expected.begin(), expected.end());
    if (a == actual.end() && e == expected.end()) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "sizes " << actual.size() << " and " << expected.size()
                                         << ", first difference at byte " << (a - actual.begin());
}

// A document that went through its closing: the header block, the body with
// its end-of-text byte (which text may follow), spaces up to whole 512-byte
// blocks, and nothing more. Marks in the text stand outside the body length,
// so a document with marks is not measured.
::testing::AssertionResult wholeDocument(const std::string& doc, Report report) {
    if (report == Report::marks) return ::testing::AssertionSuccess();
    if (doc.size() < 1536 || (doc.size() - 1024) % 512 != 0) {
        return ::testing::AssertionFailure() << "a document of " << doc.size() << " bytes";
    }
    size_t length = headerWord(doc, 8);
    if (1024 + length >= doc.size() || doc.find('\x0e', 1024) >= 1024 + length) {
        return ::testing::AssertionFailure() << "no end of text in the body of " << length;
    }
    if (doc.size() - 1024 - length != 512 - length % 512 || doc.find_first_not_of(' ', 1024 + length) != doc.npos) {
        return ::testing::AssertionFailure() << "the padding after a body of " << length << " is not spaces alone";
    }
    return ::testing::AssertionSuccess();
}

// The percentages rise by even steps, each given at most once.
::testing::AssertionResult risingEvens(const std::vector<int16_t>& progress) {
    for (size_t i = 0; i < progress.size(); ++i) {
        if (progress[i] != static_cast<int16_t>(2 * i)) {
            return ::testing::AssertionFailure() << "report " << i << " is " << progress[i];
        }
    }
    return ::testing::AssertionSuccess();
}

// What every run leaves, whatever failed and whether it was cancelled: no
// block, descriptor, spill file or other file of its own; the input gone
// exactly when the closing got to deleting it, unless a delete failed; whole
// lists; the percentages in order.
void checkNothingLeft(const Kind& kind, const SweepRun& run) {
    const RunResult& r = run.result;
    EXPECT_EQ(r.report.heapBlocksLive, 0u);
    EXPECT_EQ(r.report.filesOpened, r.report.filesClosed);
    EXPECT_EQ(r.report.spillQueuesLive, 0u);
    EXPECT_TRUE(run.spills.empty()) << run.spills.front();
    EXPECT_TRUE(run.strays.empty()) << run.strays.front();
    EXPECT_EQ(run.descriptorsLeft, 0u) << "a descriptor of the run is left open";
    // A failed delete may have been that of the input or, in a cancelled
    // run, that of the document.
    bool deleteFailed = kind.op == FileOp::remove && r.report.faultMet;
    if (!deleteFailed || !r.report.closingReached) {
        EXPECT_EQ(r.intermediateExists, !r.report.closingReached);
    }
    EXPECT_TRUE(risingEvens(r.progress));
    EXPECT_TRUE(wholeListRecords(run.list, "out.doc"));
}

// Everything a run with a fault must hold, whatever the fault.
void checkRun(const Kind& kind, Report report, const SweepRun& run, const SweepRun& clean) {
    const RunResult& r = run.result;
    const RunResult& base = clean.result;
    bool passed = r.status == base.status;
    if (passed) {
        EXPECT_TRUE(kind.mayPass || !r.report.faultMet) << "a failed " << kind.name << " went unreported";
        // A run that ends as if nothing had failed gives the same document.
        EXPECT_TRUE(sameBytes(r.document, base.document)) << "the document";
        EXPECT_TRUE(sameBytes(run.list, clean.list)) << "the list";
        EXPECT_EQ(r.progress, base.progress);
    } else {
        EXPECT_TRUE(kind.statuses.count(r.status)) << "status " << r.status;
    }
    checkNothingLeft(kind, run);
    if (r.status == 0) {
        EXPECT_TRUE(wholeDocument(r.document, report));
    }
    if (r.report.closingReached) {
        ASSERT_FALSE(r.progress.empty());
        EXPECT_EQ(r.progress.back(), 100);
    }
    // Only a lost input byte can change what is listed; otherwise the list
    // is what the clean run listed, as far as the run got.
    if (kind.op != FileOp::read) {
        EXPECT_TRUE(sameBytes(run.list, clean.list.substr(0, run.list.size()))) << "the list";
    }
}

// A read fault the run reads over (12: the page text collection takes it
// for an improper end, and the next read goes on): up to the fault the
// document is what a faultless run gives of the input cut there, with the
// improper end the collection took the fault for (a command: its ESC ends
// the text). That body, without its closing end-of-text byte, starts the
// faulted run's body.
void checkReadOverAt(const SampleStream& sample, const SweepRun& run) {
    const int64_t at = run.result.report.faultPosition;
    ASSERT_GE(at, 0);
    ASSERT_LE(static_cast<size_t>(at), sample.bytes.size());
    SampleStream cut = sample;
    StreamWriter improperEnd;
    improperEnd.cmd(0x60C8);
    cut.bytes = sample.bytes.substr(0, static_cast<size_t>(at)) + improperEnd.str();
    const SweepRun upTo = runSample(cut, RunSettings{});
    std::string before = bodyOf(upTo.result.document);
    ASSERT_FALSE(before.empty()) << "status " << upTo.result.status << " of the input cut at " << at;
    before.pop_back();
    const std::string body = bodyOf(run.result.document);
    EXPECT_TRUE(sameBytes(body.substr(0, before.size()), before)) << "the body up to the fault at byte " << at;
}

class FaultSweep : public ::testing::TestWithParam<SampleStream> {};

// Fails the 1st, 2nd, 3rd ... call of each kind until a run no longer meets
// the fault, once with a single failure and once with failures that persist.
TEST_P(FaultSweep, EveryFailurePointEndsCleanly) {
    const SampleStream& sample = GetParam();
    const SweepRun clean = runSample(sample, RunSettings{});
    ASSERT_EQ(clean.result.status, 0) << "a sample runs cleanly without faults";
    ASSERT_TRUE(wholeDocument(clean.result.document, sample.report));
    std::map<std::string, uint32_t> failurePoints;
    int overReadFaults = 0;
    for (const Kind& kind : kinds()) {
        for (bool persistent : {false, true}) {
            uint32_t at = 1;
            for (;; ++at) {
                SCOPED_TRACE(std::string(kind.name) + (persistent ? " from call " : " at call ") + std::to_string(at));
                SweepRun run = runSample(sample, faultAt(kind, at, persistent));
                checkRun(kind, sample.report, run, clean);
                if (kind.op == FileOp::read && run.result.status == 12) {
                    checkReadOverAt(sample, run);
                    ++overReadFaults;
                }
                if (!run.result.report.faultMet || ::testing::Test::HasFatalFailure()) break;
                ASSERT_LT(at, 1000u) << "the fault is met again and again";
            }
            failurePoints[std::string(kind.name) + (persistent ? "+" : "")] = at - 1;
            if (::testing::Test::HasFailure()) return;
        }
    }
    // The sweep reached what the sample is there for.
    EXPECT_GE(failurePoints["write"], 2u) << "the body fills more than one half";
    if (std::string(sample.name) == "deepTakeBack") {
        EXPECT_GT(failurePoints["seek"], 1u) << "a written half is read back";
    }
    if (sample.report == Report::list) {
        EXPECT_GT(failurePoints["write"], 10u) << "the list is written";
    }
    if (std::string(sample.name) == "blockBoundaries") {
        EXPECT_GT(overReadFaults, 0) << "a read fault inside page text is read over";
    }
}

// The same sweep over a run the host cancels half way. Whatever fails
// besides, the run ends with 13 or with a status of the fault's own kind; a
// cancelled run leaves no document (unless deleting it was the call that
// failed), and nothing else is left open or behind.
TEST_P(FaultSweep, EveryFailurePointOfACancelledRunEndsCleanly) {
    const SampleStream& sample = GetParam();
    constexpr int kCancelAt = 50;
    const SweepRun clean = runSample(sample, RunSettings{}, kCancelAt);
    ASSERT_EQ(clean.result.status, 13) << "a sample is long enough to be cancelled half way";
    ASSERT_FALSE(clean.result.documentExists);
    for (const Kind& kind : kinds()) {
        for (bool persistent : {false, true}) {
            for (uint32_t at = 1;; ++at) {
                SCOPED_TRACE(std::string(kind.name) + (persistent ? " from call " : " at call ") + std::to_string(at));
                SweepRun run = runSample(sample, faultAt(kind, at, persistent), kCancelAt);
                const RunResult& r = run.result;
                const bool deleteFailed = kind.op == FileOp::remove && r.report.faultMet;
                if (r.status == 13) {
                    EXPECT_TRUE(!r.documentExists || deleteFailed) << "a cancelled run left its document";
                } else {
                    EXPECT_TRUE(kind.statuses.count(r.status)) << "status " << r.status;
                }
                if (kind.statuses.empty()) {
                    EXPECT_EQ(r.progress, clean.result.progress);
                }
                checkNothingLeft(kind, run);
                if (!r.report.faultMet || HasFatalFailure()) break;
                ASSERT_LT(at, 1000u) << "the fault is met again and again";
            }
            if (HasFailure()) return;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Samples, FaultSweep, ::testing::ValuesIn(sampleStreams()),
                         [](const ::testing::TestParamInfo<SampleStream>& p) { return std::string(p.param.name); });

// The conversion in memory under the same sweep: its memory files and its
// private directory go whatever fails, a document comes back exactly when the
// run converted, and a failure that passes gives the clean run's document.
struct BufferSweepRun {
    int16_t status = -1;
    bool gotDocument = false;
    std::string document;
    std::string list;
    std::vector<int16_t> progress;
    RunReport report;
    size_t descriptorsLeft = 0;          // descriptors open after the call that were not before
    std::vector<std::string> leftInTmp;  // what the call left in the temporary directory
};

int16_t recordPercent(void* user, int16_t percent) {
    static_cast<std::vector<int16_t>*>(user)->push_back(percent);
    return 0;
}

BufferSweepRun runInMemory(const SampleStream& sample, const TempDir& tmp, RunSettings settings,
                           bool memoryFiles) {
    TempDir dir;  // for the exception list only
    std::string extra = optionFor(dir, sample.report);
    BufferRun in;
    in.memoryFiles = memoryFiles;
    in.input = sample.bytes.data();
    in.inputSize = sample.bytes.size();
    in.versionText = "1.0";
    in.extraOption = extra.c_str();
    BufferSweepRun run;
    settings.progress = recordPercent;
    settings.progressUser = &run.progress;
    const size_t before = listDirectory("/proc/self/fd").size();
    BufferDocument made;
    run.status = runBufferEntry(in, settings, &run.report, &made);
    const size_t after = listDirectory("/proc/self/fd").size();
    run.descriptorsLeft = after > before ? after - before : 0;
    run.gotDocument = made.bytes != nullptr;
    if (made.bytes != nullptr) run.document.assign(reinterpret_cast<const char*>(made.bytes), made.size);
    std::free(made.bytes);
    if (exists(dir.file("except.lst"))) run.list = readFile(dir.file("except.lst"));
    // The list names the document by its path, which without memory files
    // lies in the call's own directory, named anew for every call.
    if (!memoryFiles) run.list = std::regex_replace(run.list, std::regex("/mrxt-[A-Za-z0-9]{6}/"), "/mrxt-XXXXXX/");
    for (const std::string& name : tmp.entries()) {
        if (name.rfind("mrxt-test-", 0) != 0) run.leftInTmp.push_back(name);
    }
    return run;
}

class BufferFaultSweep : public ::testing::TestWithParam<SampleStream> {
protected:
    // The call's private directory is looked for here.
    void SetUp() override {
        const char* old = std::getenv("TMPDIR");
        hadTmp_ = old != nullptr;
        if (hadTmp_) oldTmp_ = old;
        tmp_ = std::make_unique<TempDir>();
        setenv("TMPDIR", tmp_->path().c_str(), 1);
    }
    void TearDown() override {
        if (hadTmp_) {
            setenv("TMPDIR", oldTmp_.c_str(), 1);
        } else {
            unsetenv("TMPDIR");
        }
        tmp_.reset();
    }
    std::unique_ptr<TempDir> tmp_;
    bool hadTmp_ = false;
    std::string oldTmp_;
};

// Swept twice: with memory files, and with the stream and the document as
// files of the private directory, as on a system that has none.
TEST_P(BufferFaultSweep, EveryFailurePointEndsCleanly) {
    const SampleStream& sample = GetParam();
    for (bool memoryFiles : {true, false}) {
    SCOPED_TRACE(memoryFiles ? "memory files" : "files of the private directory");
    const BufferSweepRun clean = runInMemory(sample, *tmp_, RunSettings{}, memoryFiles);
    ASSERT_EQ(clean.status, 0);
    // In memory the document is the one the file entry makes.
    ASSERT_TRUE(sameBytes(clean.document, runSample(sample, RunSettings{}).result.document));
    for (const Kind& kind : kinds()) {
        for (bool persistent : {false, true}) {
            for (uint32_t at = 1;; ++at) {
                SCOPED_TRACE(std::string(kind.name) + (persistent ? " from call " : " at call ") + std::to_string(at));
                const BufferSweepRun run = runInMemory(sample, *tmp_, faultAt(kind, at, persistent), memoryFiles);
                if (run.status == clean.status) {
                    EXPECT_TRUE(kind.mayPass || !run.report.faultMet) << "a failed " << kind.name << " went unreported";
                    EXPECT_TRUE(sameBytes(run.document, clean.document)) << "the document";
                    EXPECT_TRUE(sameBytes(run.list, clean.list)) << "the list";
                    EXPECT_EQ(run.progress, clean.progress);
                } else {
                    EXPECT_TRUE(kind.statuses.count(run.status)) << "status " << run.status;
                }
                EXPECT_EQ(run.gotDocument, run.status == 0 || run.status == 12);
                if (run.status == 0) {
                    EXPECT_TRUE(wholeDocument(run.document, sample.report));
                }
                EXPECT_TRUE(risingEvens(run.progress));
                EXPECT_EQ(run.report.heapBlocksLive, 0u);
                EXPECT_EQ(run.report.filesOpened, run.report.filesClosed);
                EXPECT_EQ(run.report.spillQueuesLive, 0u);
                EXPECT_EQ(run.descriptorsLeft, 0u) << "a memory file or a descriptor of the run is left open";
                EXPECT_TRUE(run.leftInTmp.empty()) << run.leftInTmp.front();
                if (!run.report.faultMet || HasFatalFailure()) break;
                ASSERT_LT(at, 1000u) << "the fault is met again and again";
            }
            if (HasFailure()) return;
        }
    }
    }
}

INSTANTIATE_TEST_SUITE_P(Samples, BufferFaultSweep, ::testing::ValuesIn(sampleStreams()),
                         [](const ::testing::TestParamInfo<SampleStream>& p) { return std::string(p.param.name); });

// The input's push-back overflowing into a spill queue and its file. A run
// never pushes back that much (a collection gives back at most 500 bytes, a
// look-ahead 5), so the queue is swept here on its own: every failure either
// gives every byte back in order or is latched, and the bytes that do come
// back are never out of order or made up.
struct SpillKind {
    FileOp op;  // FileOp::count_: the heap
    const char* name;
    // 4 when a chunk cannot be stored (its file not created, opened, placed,
    // written or closed), 2 when one cannot be brought back, 8 when no queue
    // can be made. A failed delete is not examined: it leaves the file. An
    // interrupted call, a short read or write, is no failure.
    std::set<int16_t> statuses;
};

bool isSubsequence(const std::string& part, const std::string& whole) {
    auto at = whole.begin();
    for (char c : part) {
        at = std::find(at, whole.end(), c);
        if (at == whole.end()) return false;
        ++at;
    }
    return true;
}

TEST(SpillSweep, APushedBackByteIsNeverLostSilently) {
    const SpillKind spillKinds[] = {
        {FileOp::open, "open", {2, 4}},   {FileOp::read, "read", {2}},     {FileOp::write, "write", {4}},
        {FileOp::writeNothing, "full", {4}}, {FileOp::seek, "seek", {2, 4}}, {FileOp::close, "close", {4}},
        {FileOp::remove, "delete", {}},     {FileOp::count_, "heap", {8}},
        // Not failures: every byte comes back.
        {FileOp::interrupted, "interrupted", {}}, {FileOp::shortRead, "short read", {}},
        {FileOp::shortWrite, "short write", {}},
    };
    std::string pushed(4200, '\0');
    for (size_t i = 0; i < pushed.size(); ++i) pushed[i] = static_cast<char>((i * 7 + i / 251) & 0xFF);
    const std::string expected = std::string(pushed.rbegin(), pushed.rend()) + "tail";

    for (const SpillKind& kind : spillKinds) {
        for (bool persistent : {false, true}) {
            for (uint32_t at = 1;; ++at) {
                SCOPED_TRACE(std::string(kind.name) + (persistent ? " from call " : " at call ") + std::to_string(at));
                TempDir dir;
                writeFile(dir.file("in.tmp"), "tail");
                auto rc = std::make_unique<RunContext>();
                LocalInit(rc->heap, kDefaultHeapBudget);
                rc->files.clock = [] { return TimeOfDay{7, 5, 3}; };
                std::snprintf(rc->state.intermediatePath, sizeof rc->state.intermediatePath, "%s",
                              dir.file("in.tmp").c_str());
                FileHandle input = openFile(*rc, dir.file("in.tmp").c_str(), kOpenReadOnly);
                ASSERT_NE(input, kNoFile);
                ASSERT_EQ(openStreams(*rc, input, kNoFile, 8192), 0);
                // The seam counts from here: the calls of the queue alone.
                if (kind.op == FileOp::count_) {
                    rc->heap.failAt = rc->heap.allocations + at;
                    rc->heap.failPersistent = persistent;
                } else {
                    FileOp counted = kind.op == FileOp::writeNothing ? FileOp::write : kind.op;
                    rc->files.failOp = kind.op;
                    rc->files.failAt = rc->files.calls[static_cast<int>(counted)] + at;
                    rc->files.failPersistent = persistent;
                }
                for (char c : pushed) ungetInputByte(*rc, static_cast<uint8_t>(c));
                std::string got;
                for (int16_t b; got.size() <= expected.size() && (b = getInputByte(*rc)) >= 0;) {
                    got.push_back(static_cast<char>(b));
                }
                const bool met = rc->heap.faultMet || rc->files.faultMet;
                const int16_t status = rc->state.statusCode;
                if (status == 0) {
                    EXPECT_EQ(got, expected) << "no failure was latched";
                } else {
                    EXPECT_TRUE(kind.statuses.count(status)) << "status " << status;
                    EXPECT_TRUE(isSubsequence(got, expected)) << "a byte came back out of order";
                }
                destroyAllSpillQueues(*rc);
                releaseStreams(*rc);
                fileClose(*rc, input);
                EXPECT_EQ(rc->heap.liveBlocks, 0u);
                EXPECT_EQ(rc->files.opened, rc->files.closed);
                std::vector<std::string> left = dir.entries();
                if (kind.op != FileOp::remove) {
                    EXPECT_EQ(left, std::vector<std::string>{"in.tmp"});
                }
                if (!met || HasFatalFailure()) break;
                ASSERT_LT(at, 1000u) << "the fault is met again and again";
            }
            if (HasFailure()) return;
        }
    }
}

}  // namespace
}  // namespace mrxt::test
