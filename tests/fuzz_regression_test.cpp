// Inputs that once made a run go wrong (fuzz/regressions/), replayed as the
// fuzz target runs them: the four leading bytes choose the option, the
// version text, a cancellation and the heap budget; the rest is the stream.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <string>
#include <vector>

#include "support/run_helpers.h"

namespace mrxt::test {
namespace {

std::string regressionFile(const std::string& name) {
    std::string here = __FILE__;
    return here.substr(0, here.rfind('/')) + "/../fuzz/regressions/" + name;
}

// Runs the input as run_fuzzer.cpp does.
RunResult replay(const TempDir& dir, const std::string& data) {
    const auto byte = [&](size_t i) { return static_cast<uint8_t>(data[i]); };
    RunOptions o;
    switch (byte(0) % 5) {
        case 1: o.extraOption = "/PE=" + dir.file("except.lst"); break;
        case 2: o.extraOption = "/PC"; break;
        case 3: o.extraOption = "/pe=" + dir.path() + "/"; break;
        case 4: o.extraOption = "/B"; break;
        default: break;
    }
    o.versionText = std::string(byte(1) % 12, 'v');
    o.cancelAtPercent = byte(2) <= 100 ? byte(2) : -1;
    if (byte(3) != 0 && byte(3) < 128) o.settings.heapBudget = byte(3) * 512u;
    return runText(dir, data.substr(4), o);
}

// A completed document: header, body with its end-of-text byte, and spaces
// up to whole 512-byte blocks, nothing behind them.
::testing::AssertionResult wholeDocument(const std::string& doc) {
    if (doc.size() < 1536 || (doc.size() - 1024) % 512 != 0) {
        return ::testing::AssertionFailure() << "a document of " << doc.size() << " bytes";
    }
    size_t length = headerWord(doc, 8);
    if (doc.find('\x0e', 1024) >= 1024 + length) return ::testing::AssertionFailure() << "no end of text";
    if (doc.size() - 1024 - length != 512 - length % 512 || doc.find_first_not_of(' ', 1024 + length) != doc.npos) {
        return ::testing::AssertionFailure() << "more than spaces after a body of " << length;
    }
    return ::testing::AssertionSuccess();
}

struct Regression {
    const char* file;
    const char* what;  // the fault it once showed
    int16_t status;
};

void PrintTo(const Regression& r, std::ostream* os) { *os << r.file; }

class FuzzRegression : public ::testing::TestWithParam<Regression> {};

TEST_P(FuzzRegression, RunsCleanly) {
    const Regression& c = GetParam();
    std::string data = readFile(regressionFile(c.file));
    ASSERT_GE(data.size(), 4u) << regressionFile(c.file);
    TempDir dir;
    const RunResult run = replay(dir, data);
    EXPECT_EQ(run.status, c.status) << c.what;
    EXPECT_EQ(run.report.heapBlocksLive, 0u);
    EXPECT_EQ(run.report.filesOpened, run.report.filesClosed);
    EXPECT_EQ(run.report.spillQueuesLive, 0u);
    EXPECT_EQ(run.intermediateExists, !run.report.closingReached);
    if (run.status == 0) {
        EXPECT_TRUE(wholeDocument(run.document)) << c.what;
    }
}

const Regression kRegressions[] = {
    {"stale-bytes-after-deep-take-back",
     "a line end that took back more than two halves of spaces left them in the file behind the padding", 0},
};

INSTANTIATE_TEST_SUITE_P(Inputs, FuzzRegression, ::testing::ValuesIn(kRegressions),
                         [](const ::testing::TestParamInfo<Regression>& p) {
                             std::string name;
                             for (const char* c = p.param.file; *c != '\0'; ++c) {
                                 if (std::isalnum(static_cast<unsigned char>(*c))) name += *c;
                             }
                             return name;
                         });

}  // namespace
}  // namespace mrxt::test
