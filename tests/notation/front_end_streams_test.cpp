// The streams the front ends write, from the Markdown and the plain text of
// the test corpus and the examples: each comes back byte for byte through the
// notation, and the checker finds no error in any of them. A front end that
// wrote a command the checker calls wrong, or a checker that called a sound
// stream wrong, shows here.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "mrxt/frontends.h"
#include "mrxt/notation.h"
#include "support/test_files.h"

namespace mrxt::notation {
namespace {

struct Input {
    std::string name;
    frontends::InputKind kind;
    std::string text;
};

std::vector<Input> inputs() {
    namespace fs = std::filesystem;
    std::vector<Input> out;
    const fs::path top = MRXT_SOURCE_DIR;
    for (const char* dir : {"tests/frontends/corpus", "examples"}) {
        for (const auto& entry : fs::directory_iterator(top / dir)) {
            const std::string ext = entry.path().extension().string();
            if (ext != ".md" && ext != ".txt") continue;
            out.push_back({entry.path().string(),
                           ext == ".md" ? frontends::InputKind::markdown : frontends::InputKind::text,
                           test::readFile(entry.path())});
        }
    }
    // Each element the Markdown front end knows, and plain text with tabs,
    // indented lines and a page break, with page set-up from front matter.
    out.push_back({"elements", frontends::InputKind::markdown,
                   "---\nmargins: 5,60\nheader: Notes\nfooter: Page #\n---\n# Title\n\n## Part\n\n"
                   "Some *emphasis*, **strong**, ~~struck~~ and `code`.  \nA hard break, a "
                   "[link](https://example.org) and <https://example.org>.\n\n"
                   "- one\n  - nested\n- [x] done\n\n1. first\n2. second\n\n> quoted\n\n"
                   "```\ncode  as it stands\n```\n\n---\n\n| a | b |\n|---|--:|\n| 1 | 22 |\n\n"
                   "\f\n\nCaf\xc3\xa9 na\xc3\xafve \xc3\x9f \xe2\x80\x9cquoted\xe2\x80\x9d.\n"});
    out.push_back({"plain text", frontends::InputKind::text,
                   "A paragraph\nreflowed.\n\n    kept as it stands\n\tTab\tstops\n\f\nCaf\xc3\xa9\n"});
    return out;
}

TEST(FrontEndStreams, ComeBackThroughTheNotationAndPassTheChecker) {
    const std::vector<Input> all = inputs();
    ASSERT_GE(all.size(), 7u);
    for (const Input& in : all) {
        SCOPED_TRACE(in.name);
        const frontends::Result made = frontends::convert(in.kind, in.text, frontends::Options{});
        ASSERT_TRUE(made.ok);
        ASSERT_FALSE(made.stream.empty());
        std::string back;
        EncodeError error;
        ASSERT_TRUE(encode(decode(made.stream), back, &error)) << error.message;
        EXPECT_TRUE(back == made.stream);
        const CheckResult r = check(made.stream);
        std::string listed;
        for (const Finding& f : r.findings) listed += formatFinding(f, in.name) + "\n";
        EXPECT_EQ(r.errors, 0u) << listed;
    }
}

}  // namespace
}  // namespace mrxt::notation
