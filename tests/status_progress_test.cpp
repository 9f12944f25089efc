// The error latch and the progress arithmetic, driven directly on a context.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "core/progress.h"
#include "core/status.h"
#include "tokens/run_context.h"

namespace mrxt {
namespace {

struct LatchCase {
    std::vector<StatusCode> codes;
    std::vector<StatusCode> returned;
    StatusCode statusCode;
    int16_t warningFlag;
    int16_t cancelFlag;
};

TEST(LatchStatus, KeepsTheFirstHardCodeAndSortsSoftFromHard) {
    const LatchCase cases[] = {
        {{10, 4}, {10, 4}, 10, 0, 1},
        {{5, 4}, {0, 4}, 4, 1, 1},
        {{5}, {0}, 5, 1, 0},
        {{12}, {0}, 12, 1, 0},
        {{12, 5}, {0, 0}, 5, 1, 0},
        {{4, 5, 12}, {4, 0, 0}, 4, 1, 1},
        {{2, 10, 8}, {2, 10, 8}, 2, 0, 1},
        {{8}, {8}, 8, 0, 1},
    };
    for (const LatchCase& c : cases) {
        auto rc = std::make_unique<RunContext>();
        std::vector<StatusCode> returned;
        for (StatusCode code : c.codes) returned.push_back(latchStatus(*rc, code));
        EXPECT_EQ(returned, c.returned) << "first code " << c.codes[0];
        EXPECT_EQ(rc->state.statusCode, c.statusCode) << "first code " << c.codes[0];
        EXPECT_EQ(rc->state.warningFlag, c.warningFlag) << "first code " << c.codes[0];
        EXPECT_EQ(rc->state.cancelFlag, c.cancelFlag) << "first code " << c.codes[0];
    }
}

// Records what the host is told and answers -1 from cancelAt on.
struct Host {
    std::vector<int16_t> seen;
    int cancelAt = -1;
};

int16_t hostCallback(void* user, int16_t percent) {
    auto* h = static_cast<Host*>(user);
    h->seen.push_back(percent);
    return h->cancelAt >= 0 && percent >= h->cancelAt ? -1 : 0;
}

struct ProgressFixture : ::testing::Test {
    std::unique_ptr<RunContext> rc = std::make_unique<RunContext>();
    Host host;
    void SetUp() override {
        rc->progress.callback = hostCallback;
        rc->progress.user = &host;
    }
    std::vector<int16_t> evens(int from, int to) {
        std::vector<int16_t> v;
        for (int p = from; p <= to; p += 2) v.push_back(static_cast<int16_t>(p));
        return v;
    }
};

TEST_F(ProgressFixture, StepsEveryFiftiethOfTheTotal) {
    beginProgress(*rc, 5000);
    // byteAt[p] is the count of bytes reported when p was sent.
    std::vector<int> byteAt(101, -1);
    for (int byte = 1; byte <= 5000; ++byte) {
        size_t before = host.seen.size();
        reportProgress(*rc, 1);
        if (host.seen.size() > before) byteAt[static_cast<size_t>(host.seen.back())] = byte;
    }
    EXPECT_EQ(host.seen, evens(0, 98));
    EXPECT_EQ(byteAt[2], 1);
    for (int p = 4; p <= 98; p += 2) EXPECT_EQ(byteAt[static_cast<size_t>(p)], (p / 2 - 1) * 100) << p;
    finishProgress(*rc);
    EXPECT_EQ(host.seen, evens(0, 100));
    EXPECT_EQ(rc->state.cancelFlag, 0);
}

TEST_F(ProgressFixture, ATotalOfZeroStepsAtEveryReportUpTo98) {
    beginProgress(*rc, 0);
    for (int i = 0; i < 49; ++i) reportProgress(*rc, 1);
    EXPECT_EQ(host.seen, evens(0, 98));
    for (int i = 0; i < 10; ++i) reportProgress(*rc, 1);
    EXPECT_EQ(host.seen, evens(0, 98));
    finishProgress(*rc);
    EXPECT_EQ(host.seen, evens(0, 100));
}

// A total of 0 stands for an input of unknown size, a pipe or a device that
// may never end: from 98 % on the host hears 98 again each time a MiB more
// has been read, so that it can still cancel. A short input never gets there.
TEST_F(ProgressFixture, ATotalOfZeroRepeatsItsLastPercentageOncePerMiB) {
    constexpr int64_t kMiB = 1 << 20;
    beginProgress(*rc, 0);
    for (int i = 0; i < 49; ++i) reportProgress(*rc, 1);
    ASSERT_EQ(host.seen, evens(0, 98));
    // byteAt[k]: the bytes reported after 98 when the k-th repeat came.
    std::vector<int64_t> byteAt;
    int64_t reported = 0;
    for (int i = 0; i < 4 * 1024; ++i) {
        const size_t before = host.seen.size();
        reportProgress(*rc, 1024);
        reported += 1024;
        if (host.seen.size() > before) byteAt.push_back(reported);
    }
    // The first report after 98 starts the count.
    EXPECT_EQ(byteAt, (std::vector<int64_t>{kMiB + 1024, 2 * kMiB + 1024, 3 * kMiB + 1024}));
    std::vector<int16_t> expected = evens(0, 98);
    expected.insert(expected.end(), 3, 98);
    EXPECT_EQ(host.seen, expected);
    EXPECT_EQ(rc->state.cancelFlag, 0);

    // An answer of -1 to a repeat cancels.
    host.cancelAt = 98;
    for (int i = 0; i < 1024; ++i) reportProgress(*rc, 1024);
    EXPECT_EQ(rc->state.cancelFlag, 1);
}

TEST_F(ProgressFixture, OneReportTakesOneStepAndTheNextCatchesUp) {
    beginProgress(*rc, 50);  // a step for every byte
    reportProgress(*rc, 1);
    EXPECT_EQ(host.seen, evens(0, 2));
    reportProgress(*rc, 3);  // crosses the thresholds of 1 and 2 bytes
    EXPECT_EQ(host.seen, evens(0, 4));
    reportProgress(*rc, 0);
    EXPECT_EQ(host.seen, evens(0, 6));
}

TEST_F(ProgressFixture, LargeTotalsDoNotOverflow) {
    // 50 times this total is beyond 32 bits: the steps must still come at
    // every 2,000,000 bytes.
    const int64_t total = 100'000'000;
    beginProgress(*rc, total);
    for (int i = 0; i < 2500; ++i) reportProgress(*rc, 20000);  // 50,000,000 bytes
    EXPECT_EQ(host.seen, evens(0, 52));
    for (int i = 0; i < 2500; ++i) reportProgress(*rc, 20000);
    EXPECT_EQ(host.seen, evens(0, 98));

    auto big = std::make_unique<RunContext>();
    Host bigHost;
    big->progress.callback = hostCallback;
    big->progress.user = &bigHost;
    beginProgress(*big, int64_t{1} << 40);
    reportProgress(*big, 1);
    for (int i = 0; i < 1000; ++i) reportProgress(*big, 30000);
    EXPECT_EQ(bigHost.seen, evens(0, 2));
}

TEST_F(ProgressFixture, CancellingDoesNotStopTheReports) {
    host.cancelAt = 4;
    beginProgress(*rc, 0);
    reportProgress(*rc, 1);
    EXPECT_EQ(rc->state.cancelFlag, 0);
    reportProgress(*rc, 1);
    EXPECT_EQ(rc->state.cancelFlag, 1);
    finishProgress(*rc);
    EXPECT_EQ(host.seen, evens(0, 100));
    EXPECT_EQ(rc->state.cancelFlag, 1);
}

TEST_F(ProgressFixture, CancelAtZeroPercent) {
    host.cancelAt = 0;
    beginProgress(*rc, 1000);
    EXPECT_EQ(host.seen, evens(0, 0));
    EXPECT_EQ(rc->state.cancelFlag, 1);
}

TEST(Progress, WithoutACallbackNothingIsCalledAndNothingCancels) {
    auto rc = std::make_unique<RunContext>();
    beginProgress(*rc, 0);
    for (int i = 0; i < 60; ++i) reportProgress(*rc, 1);
    EXPECT_EQ(rc->progress.percent, 98);
    finishProgress(*rc);
    EXPECT_EQ(rc->progress.percent, 100);
    EXPECT_EQ(rc->state.cancelFlag, 0);
}

}  // namespace
}  // namespace mrxt
