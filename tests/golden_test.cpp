// Recorded whole runs: every kind of generated stream, under the option
// variants that change the output, must give the recorded document, status,
// progress sequence and exception list byte for byte.
//
// MRXT_RECORD_GOLDEN=1 writes the recordings instead of comparing; do that
// only with a converter whose output is known to be right.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "../bench/streams.h"
#include "support/run_helpers.h"

namespace mrxt::test {
namespace {

using bench::StreamKind;

const std::filesystem::path kGoldenDir = std::filesystem::path(__FILE__).parent_path() / "golden";
constexpr char kListName[] = "except.lst";
constexpr char kDocumentMark[] = "@DOCUMENT@";

struct Variant {
    const char* name;
    const char* option;  // "/PE=" gets the list's path appended
};

constexpr Variant kVariants[] = {
    {"plain", ""},
    {"list", "/PE="},
    {"marks", "/PC"},
};

struct GoldenCase {
    std::string name;
    StreamKind kind;
    size_t size;
    Variant variant;
};

std::vector<GoldenCase> goldenCases() {
    std::vector<GoldenCase> cases;
    for (const auto& info : bench::kStreamKinds) {
        for (const Variant& v : kVariants) {
            cases.push_back({std::string(info.name) + "_" + v.name, info.kind, 12 * 1024, v});
        }
    }
    // Long enough for many half writes, and for a body that overflows the
    // 16-bit length field.
    cases.push_back({"prose_long_plain", StreamKind::prose, 150 * 1024, kVariants[0]});
    cases.push_back({"commands_long_plain", StreamKind::commands, 100 * 1024, kVariants[0]});
    cases.push_back({"no_spaces_long_plain", StreamKind::noSpaces, 80 * 1024, kVariants[0]});
    return cases;
}

// Status and progress, one line each, readable in a diff.
std::string runSummary(const RunResult& r) {
    std::string s = "status " + std::to_string(r.status) + "\nprogress";
    for (int16_t p : r.progress) s += " " + std::to_string(p);
    s += "\ndocument " + std::string(r.documentExists ? "kept" : "gone");
    s += "\nintermediate " + std::string(r.intermediateExists ? "kept" : "gone") + "\n";
    return s;
}

// The list names the document, whose path changes with every temporary
// directory.
std::string neutralList(std::string list, const std::string& documentPath) {
    for (size_t at = list.find(documentPath); at != std::string::npos; at = list.find(documentPath, at)) {
        list.replace(at, documentPath.size(), kDocumentMark);
    }
    return list;
}

std::string firstDifference(const std::string& want, const std::string& got) {
    size_t i = 0;
    while (i < want.size() && i < got.size() && want[i] == got[i]) ++i;
    return "sizes " + std::to_string(want.size()) + " and " + std::to_string(got.size()) +
           ", first difference at byte " + std::to_string(i);
}

class GoldenTest : public ::testing::TestWithParam<GoldenCase> {};

void checkAgainstRecording(const GoldenCase& c, bool byteByByte) {
    TempDir dir;
    RunOptions options;
    options.settings.byteByByte = byteByByte;
    options.extraOption = c.variant.option;
    if (options.extraOption == "/PE=") options.extraOption += dir.file(kListName);
    RunResult r = runText(dir, bench::makeStream(c.kind, c.size), options);
    EXPECT_EQ(r.report.heapBlocksLive, 0u);
    EXPECT_EQ(r.report.filesOpened, r.report.filesClosed);

    std::string list;
    bool haveList = exists(dir.file(kListName));
    if (haveList) list = neutralList(readFile(dir.file(kListName)), dir.file("out.doc"));
    const std::string summary = runSummary(r);

    const std::filesystem::path base = kGoldenDir / c.name;
    const std::string docPath = base.string() + ".doc";
    const std::string runPath = base.string() + ".run";
    const std::string listPath = base.string() + ".lst";

    const char* record = std::getenv("MRXT_RECORD_GOLDEN");
    if (!byteByByte && record != nullptr && std::string(record) == "1") {
        std::filesystem::create_directories(kGoldenDir);
        writeFile(docPath, r.document);
        writeFile(runPath, summary);
        if (haveList) writeFile(listPath, list);
        else std::filesystem::remove(listPath);
        GTEST_SKIP() << "recorded " << c.name;
    }

    ASSERT_TRUE(exists(runPath)) << "no recording for " << c.name;
    EXPECT_EQ(summary, readFile(runPath));
    const std::string wantDocument = readFile(docPath);
    EXPECT_TRUE(r.document == wantDocument) << "document: " << firstDifference(wantDocument, r.document);
    EXPECT_EQ(haveList, exists(listPath));
    if (haveList && exists(listPath)) {
        const std::string wantList = readFile(listPath);
        EXPECT_TRUE(list == wantList) << "exception list: " << firstDifference(wantList, list);
    }
}

TEST_P(GoldenTest, RunGivesTheRecordedBytes) { checkAgainstRecording(GetParam(), false); }

// The shortcuts that take runs of bytes in place came after the recordings;
// the byte-by-byte way must still give them too.
TEST_P(GoldenTest, ByteByByteGivesTheRecordedBytes) { checkAgainstRecording(GetParam(), true); }

INSTANTIATE_TEST_SUITE_P(Streams, GoldenTest, ::testing::ValuesIn(goldenCases()),
                         [](const ::testing::TestParamInfo<GoldenCase>& info) { return info.param.name; });

// The generator itself must not drift, or every recording would be void: the
// same kind and size give the same bytes, and each kind reaches its size.
TEST(GoldenStreams, GeneratorIsDeterministic) {
    for (const auto& info : bench::kStreamKinds) {
        std::string a = bench::makeStream(info.kind, 4096);
        EXPECT_EQ(a, bench::makeStream(info.kind, 4096)) << info.name;
        EXPECT_GE(a.size(), 4096u) << info.name;
        EXPECT_LT(a.size(), 4096u + 8192u) << info.name;
    }
}

}  // namespace
}  // namespace mrxt::test
