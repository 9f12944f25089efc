/*
 * Runs a conversion in a private directory and gathers what a test can compare afterwards. TempDir
 * owns that directory from construction to destruction, so a RunResult holds bytes and flags, not
 * paths. sameBothWays builds on runText, and bodyOf finds the end of the text through headerWord.
 */
#include "support/run_helpers.h"

#include <algorithm>

namespace mrxt::test {

TempDir::TempDir() : path_(makeTempDir("mrxt-test-")) {}

TempDir::~TempDir() { removeTree(path_); }

std::vector<std::string> TempDir::entries() const { return listDirectory(path_); }

namespace {
struct ProgressRecorder {
    std::vector<int16_t>* seen;
    int cancelAt;
};
int16_t recordProgress(void* user, int16_t percent) {
    auto* r = static_cast<ProgressRecorder*>(user);
    r->seen->push_back(percent);
    // A negative cancelAt never cancels; with 4, the reports 0 and 2 answer 0, and 4 and above
    // answer -1.
    return (r->cancelAt >= 0 && percent >= r->cancelAt) ? -1 : 0;
}
}  // namespace

RunResult runText(const TempDir& dir, const std::string& input, const RunOptions& options) {
    RunResult result;
    std::string in = dir.file("in.tmp");
    std::string out = dir.file("out.doc");
    writeFile(in, input);
    ProgressRecorder recorder{&result.progress, options.cancelAtPercent};
    RunSettings settings = options.settings;
    // Set after the copy, so a callback in options.settings is replaced.
    settings.progress = recordProgress;
    settings.progressUser = &recorder;
    result.status = runEntry(in.c_str(), out.c_str(), options.versionText.c_str(), options.extraOption.c_str(),
                             settings, &result.report);
    result.documentExists = exists(out);
    if (result.documentExists) result.document = readFile(out);
    result.intermediateExists = exists(in);
    return result;
}

::testing::AssertionResult sameBothWays(const std::string& input, RunResult* inPlace) {
    // Both runs use the names in.tmp and out.doc, hence a directory for each.
    TempDir inPlaceDir;
    TempDir byteDir;
    RunOptions byteByByte;
    byteByByte.settings.byteByByte = true;
    const RunResult fast = runText(inPlaceDir, input);
    const RunResult single = runText(byteDir, input, byteByByte);
    // Stored before the comparisons, so the caller has the first run on failure too.
    if (inPlace != nullptr) *inPlace = fast;
    if (fast.status != single.status) {
        return ::testing::AssertionFailure() << "status " << fast.status << " in place, " << single.status
                                             << " byte by byte";
    }
    if (fast.progress != single.progress) return ::testing::AssertionFailure() << "the progress differs";
    if (fast.document != single.document) {
        // When one document is the start of the other, i ends at the shorter length.
        size_t i = 0;
        while (i < fast.document.size() && i < single.document.size() && fast.document[i] == single.document[i]) ++i;
        return ::testing::AssertionFailure() << "the documents differ from byte " << i;
    }
    return ::testing::AssertionSuccess();
}

uint16_t headerWord(const std::string& document, int offset) {
    if (document.size() < static_cast<size_t>(offset) + 2) return 0;
    // Low byte first: 0x34 0x12 gives 0x1234.
    return static_cast<uint16_t>(static_cast<uint8_t>(document[static_cast<size_t>(offset)]) |
                                 (static_cast<uint8_t>(document[static_cast<size_t>(offset) + 1]) << 8));
}

std::string bodyOf(const std::string& document) {
    if (document.size() < 1024) return {};
    size_t length = headerWord(document, 8);
    // A length word of 300 in a 1536-byte document gives bytes 1024 to 1323; a length beyond the
    // end is cut to what is there.
    return document.substr(1024, std::min(length, document.size() - 1024));
}

}  // namespace mrxt::test
