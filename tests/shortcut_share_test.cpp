// The shortcuts take their share. A shortcut that declines gives the same
// document, the byte-by-byte path doing its work, so no output test sees a
// slip that turns one off; only the speed drops. Builds configured with
// MRXT_COUNT_SHORTCUTS count the bytes each shortcut takes in place, by the
// file it stands in, and these tests hold representative streams to the
// share each shortcut is there to take: a count of bytes, never a time.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "../bench/streams.h"
#include "support/run_helpers.h"

namespace mrxt::test {
namespace {

#ifdef MRXT_COUNT_SHORTCUTS
// Bytes taken in place per file of the filter ("plain_run.cpp").
std::map<std::string, int64_t> sharesOf(const RunReport& report) {
    std::map<std::string, int64_t> bytes;
    for (int i = 0; i < ShortcutCounts::kSites && report.shortcuts.site[i] != nullptr; ++i) {
        std::string site = report.shortcuts.site[i];
        bytes[site.substr(site.rfind('/') + 1)] += report.shortcuts.bytes[i];
    }
    return bytes;
}
#endif

// The least share of a stream's bytes each shortcut takes: a little under
// what the shortcuts take today, far over what is left when one of them
// declines for good. A collection for centring takes its bytes and gives
// them back to be taken again, so its file counts them twice. `all` is the
// least share taken in place in all, the rest going byte by byte.
struct ShareCase {
    bench::StreamKind kind;
    double all;
    std::map<std::string, double> least;
};

const ShareCase kShareCases[] = {
    // Prose is nearly all plain runs; the paragraph ends are tokens taken
    // with the run in front and the line breaks.
    {bench::StreamKind::prose, 0.99, {{"plain_run.cpp", 0.95}, {"driver.cpp", 0.01}}},
    {bench::StreamKind::noSpaces, 0.99, {{"plain_run.cpp", 0.99}}},
    {bench::StreamKind::attributes, 0.98, {{"plain_run.cpp", 0.88}, {"breaks.cpp", 0.06}, {"driver.cpp", 0.02}}},
    // Every row of the token table: fields, page header and footer text,
    // line breaks and command lines all take theirs.
    {bench::StreamKind::commands,
     0.97,
     {{"plain_run.cpp", 0.65},
      {"fields.cpp", 0.09},
      {"breaks.cpp", 0.06},
      {"page_lines.cpp", 0.05},
      {"driver.cpp", 0.03},
      {"page_settings.cpp", 0.008},
      {"command_lines.cpp", 0.002}}},
    {bench::StreamKind::unknownTokens, 0.98, {{"driver.cpp", 0.55}, {"fields.cpp", 0.24}, {"plain_run.cpp", 0.13}}},
    {bench::StreamKind::openCentring, 0.99, {{"tabs_align.cpp", 1.9}, {"plain_run.cpp", 0.9}}},
    {bench::StreamKind::openPageHeader, 0.98, {{"page_lines.cpp", 0.98}}},
    {bench::StreamKind::deepNesting, 0.98, {{"breaks.cpp", 0.83}, {"driver.cpp", 0.11}}},
};

TEST(ShortcutShare, EachShortcutTakesItsShareOfRepresentativeStreams) {
#ifndef MRXT_COUNT_SHORTCUTS
    GTEST_SKIP() << "the shortcuts are counted in builds configured with -DMRXT_COUNT_SHORTCUTS=ON";
#else
    for (const ShareCase& c : kShareCases) {
        const char* name = "";
        for (const bench::StreamKindInfo& k : bench::kStreamKinds) {
            if (k.kind == c.kind) name = k.name;
        }
        SCOPED_TRACE(name);
        const std::string stream = bench::makeStream(c.kind, 100000);
        TempDir dir;
        const RunResult r = runText(dir, stream);
        const std::map<std::string, int64_t> taken = sharesOf(r.report);
        const double size = static_cast<double>(stream.size());
        double all = 0;
        std::string seen;
        for (const auto& [site, bytes] : taken) {
            all += static_cast<double>(bytes) / size;
            seen += " " + site + " " + std::to_string(static_cast<double>(bytes) / size);
        }
        SCOPED_TRACE("taken:" + seen);
        EXPECT_GE(all, c.all) << "bytes taken in place in all";
        for (const auto& [site, least] : c.least) {
            auto it = taken.find(site);
            const double share = it == taken.end() ? 0 : static_cast<double>(it->second) / size;
            EXPECT_GE(share, least) << site;
        }
    }
#endif
}

}  // namespace
}  // namespace mrxt::test
