// Heap budgets from nothing up to the default: a run either ends for want of
// memory or gives exactly the document and progress of a run with all of it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../fuzz/sample_streams.h"
#include "platform/local_heap.h"
#include "support/run_helpers.h"

namespace mrxt::test {
namespace {

enum class Outcome { full, noMemory, other };

struct BudgetRun {
    RunResult result;
    Outcome outcome;
};

class HeapBudget : public ::testing::TestWithParam<SampleStream> {
protected:
    void SetUp() override { full_ = run(kDefaultHeapBudget).result; }

    BudgetRun run(uint32_t budget) {
        TempDir dir;
        RunOptions o;
        if (GetParam().report == Report::list) o.extraOption = "/PE=" + dir.file("except.lst");
        if (GetParam().report == Report::marks) o.extraOption = "/PC";
        o.settings.heapBudget = budget;
        BudgetRun b{runText(dir, GetParam().bytes, o), Outcome::other};
        const RunResult& r = b.result;
        if (r.status == statusNoMemory) {
            b.outcome = Outcome::noMemory;
        } else if (budget == kDefaultHeapBudget ||
                   (r.status == full_.status && r.document == full_.document && r.progress == full_.progress)) {
            b.outcome = Outcome::full;
        }
        EXPECT_NE(b.outcome, Outcome::other) << "budget " << budget << ": status " << r.status;
        EXPECT_EQ(r.report.heapBlocksLive, 0u) << "budget " << budget;
        EXPECT_EQ(r.report.filesOpened, r.report.filesClosed) << "budget " << budget;
        EXPECT_EQ(r.report.spillQueuesLive, 0u) << "budget " << budget;
        EXPECT_LE(r.report.heapPeak, budget);
        return b;
    }

    RunResult full_;
};

// A coarse step finds every stretch of budgets with one outcome (the
// narrowest, where the stream blocks fit but the blocks after them do not,
// is over 1000 bytes wide); between two steps of different outcome the
// boundary is found by halving, and the budgets around it are run one by one.
TEST_P(HeapBudget, ARunEndsForWantOfMemoryOrGivesTheFullDocument) {
    ASSERT_NE(full_.status, statusNoMemory);
    constexpr uint32_t kStep = 512;
    std::vector<uint32_t> boundaries;
    Outcome previous = run(0).outcome;
    for (uint32_t budget = kStep; budget <= kDefaultHeapBudget; budget += kStep) {
        Outcome now = run(budget).outcome;
        if (now != previous) {
            uint32_t low = budget - kStep, high = budget;  // outcome(low) = previous
            while (high - low > 1) {
                uint32_t middle = low + (high - low) / 2;
                (run(middle).outcome == previous ? low : high) = middle;
            }
            boundaries.push_back(high);
            for (uint32_t b = high - 3; b <= high + 3; ++b) run(b);
        }
        previous = now;
        if (HasFailure()) return;
    }
    EXPECT_EQ(previous, Outcome::full);
    // The smallest budget that converts: one work buffer, the smallest stream
    // blocks and their push-back stack, the header block, and the collection
    // block of an alignment when the stream has one.
    ASSERT_FALSE(boundaries.empty());
    const uint32_t smallest = 500 + 3 * (2048 + 16) + 1040 + 1024;
    EXPECT_TRUE(boundaries.front() == smallest || boundaries.front() == smallest + 500) << boundaries.front();
    // Between the step-downs of the stream blocks a run can fail again: the
    // blocks fit, what comes after them does not.
    EXPECT_GE(boundaries.size(), 7u);
}

std::vector<SampleStream> budgetSamples() {
    std::vector<SampleStream> chosen;
    for (const SampleStream& s : sampleStreams()) {
        std::string name = s.name;
        if (name == "prose" || name == "everyRow" || name == "alignments" || name == "unknownListed" ||
            name == "deepTakeBack") {
            chosen.push_back(s);
        }
    }
    return chosen;
}

INSTANTIATE_TEST_SUITE_P(Samples, HeapBudget, ::testing::ValuesIn(budgetSamples()),
                         [](const ::testing::TestParamInfo<SampleStream>& p) { return std::string(p.param.name); });

// Without memory for the run context itself nothing is touched: status 8,
// the report (when one is asked for) empty, no document, the input kept.
TEST(RunContextAllocation, FailsWithStatus8AndTouchesNothing) {
    for (bool withReport : {true, false}) {
        TempDir dir;
        const std::string in = dir.file("in.tmp");
        const std::string out = dir.file("out.doc");
        writeFile(in, "text");
        RunSettings settings;
        settings.contextAllocationFails = true;
        RunReport report;
        report.filesOpened = 7;
        report.heapBlocksLive = 3;
        report.closingReached = true;
        EXPECT_EQ(runEntry(in.c_str(), out.c_str(), "1.0", "", settings, withReport ? &report : nullptr),
                  statusNoMemory);
        if (withReport) {
            EXPECT_EQ(report.filesOpened, 0u);
            EXPECT_EQ(report.heapBlocksLive, 0u);
            EXPECT_FALSE(report.closingReached);
        }
        EXPECT_FALSE(exists(out));
        EXPECT_EQ(readFile(in), "text");
    }
}

}  // namespace
}  // namespace mrxt::test
