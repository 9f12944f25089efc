// The round trip over real Markdown: every word of the input's text comes out
// in the document's text, whole, in order and not glued to its neighbours,
// and no input makes the filter fail or meet a command it does not know.
#include <gtest/gtest.h>

#include <cmark-gfm.h>
#include <dirent.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "document_text.h"
#include "support/test_files.h"

namespace mrxt::frontends::test {
namespace {

bool alnum(unsigned char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// The runs of ASCII letters and digits of a text, leaving out those that
// touch a byte above 127 (their letters may be written or transliterated
// into another form).
void words(std::string_view text, std::vector<std::string>& out) {
    size_t i = 0;
    while (i < text.size()) {
        if (!alnum(static_cast<unsigned char>(text[i]))) {
            ++i;
            continue;
        }
        size_t end = i;
        while (end < text.size() && alnum(static_cast<unsigned char>(text[end]))) ++end;
        bool touches = (i > 0 && static_cast<unsigned char>(text[i - 1]) >= 128) ||
                       (end < text.size() && static_cast<unsigned char>(text[end]) >= 128);
        if (!touches) out.emplace_back(text.substr(i, end - i));
        i = end;
    }
}

// The body of a Markdown file without its front matter block.
std::string_view body(std::string_view md) {
    if (md.substr(0, 4) != "---\n") return md;
    size_t close = md.find("\n---\n", 3);
    return close == std::string_view::npos ? md : md.substr(close + 5);
}

bool isBlock(cmark_node* n) {
    switch (cmark_node_get_type(n)) {
        case CMARK_NODE_PARAGRAPH:
        case CMARK_NODE_HEADING:
        case CMARK_NODE_CODE_BLOCK:
        case CMARK_NODE_ITEM:
            return true;
        default: {
            const char* t = cmark_node_get_type_string(n);
            return t != nullptr && std::string_view(t).substr(0, 6) == "table_";
        }
    }
}

// The words of the text a reader of the Markdown sees: the text of each
// block as one run, so that pieces of text that touch in the input touch in
// the expectation too.
std::vector<std::string> inputWords(const std::string& md) {
    std::string_view b = body(md);
    cmark_node* doc = cmark_parse_document(b.data(), b.size(), CMARK_OPT_DEFAULT);
    std::string text;
    cmark_iter* it = cmark_iter_new(doc);
    cmark_event_type ev;
    while ((ev = cmark_iter_next(it)) != CMARK_EVENT_DONE) {
        cmark_node* n = cmark_iter_get_node(it);
        cmark_node_type t = cmark_node_get_type(n);
        if (ev == CMARK_EVENT_EXIT) {
            if (isBlock(n) || t == CMARK_NODE_LINK || t == CMARK_NODE_IMAGE) text += ' ';
            continue;
        }
        if (t == CMARK_NODE_TEXT || t == CMARK_NODE_CODE || t == CMARK_NODE_CODE_BLOCK) {
            const char* s = cmark_node_get_literal(n);
            if (s != nullptr && std::string_view(s) != "\\newpage" && std::string_view(s) != "\\pagebreak") {
                text += s;
            }
        } else if (t == CMARK_NODE_SOFTBREAK || t == CMARK_NODE_LINEBREAK || isBlock(n)) {
            text += ' ';
        }
    }
    cmark_iter_free(it);
    cmark_node_free(doc);
    std::vector<std::string> out;
    words(text, out);
    return out;
}

struct DocWord {
    std::string text;
    bool opensLine;   // only spaces before it on its line
    bool closesLine;  // the line ends right behind it
};

std::vector<DocWord> documentWords(const std::vector<std::string>& lines) {
    std::vector<DocWord> out;
    for (const std::string& line : lines) {
        size_t i = 0;
        while (i < line.size()) {
            if (!alnum(static_cast<unsigned char>(line[i]))) {
                ++i;
                continue;
            }
            size_t end = i;
            while (end < line.size() && alnum(static_cast<unsigned char>(line[end]))) ++end;
            bool opens = line.find_first_not_of(' ') == i;
            out.push_back({line.substr(i, end - i), opens, end == line.size()});
            i = end;
        }
    }
    return out;
}

// Finds the words in order. A word may stand split over line ends where it
// did not fit a line (a line is cut inside a word longer than the line, and
// inside a line of code that runs past the margin).
::testing::AssertionResult wordsInOrder(const std::vector<std::string>& expected, const std::vector<DocWord>& doc) {
    size_t j = 0;
    for (size_t w = 0; w < expected.size(); ++w) {
        const std::string& word = expected[w];
        bool found = false;
        for (size_t k = j; k < doc.size() && !found; ++k) {
            if (doc[k].text == word) {
                j = k + 1;
                found = true;
                break;
            }
            // The word's pieces over line ends.
            std::string joined = doc[k].text;
            size_t m = k;
            while (joined.size() < word.size() && doc[m].closesLine && m + 1 < doc.size() && doc[m + 1].opensLine &&
                   word.compare(0, joined.size(), joined) == 0) {
                ++m;
                joined += doc[m].text;
            }
            if (m > k && joined == word) {
                j = m + 1;
                found = true;
            }
        }
        if (!found) {
            std::string near;
            for (size_t k = j; k < doc.size() && k < j + 12; ++k) near += doc[k].text + " ";
            return ::testing::AssertionFailure() << "word " << w << " \"" << word << "\" not found whole after "
                                                 << "document word " << j << "; next there: " << near;
        }
    }
    return ::testing::AssertionSuccess();
}

void checkRoundTrip(const std::string& name, const std::string& md) {
    SCOPED_TRACE(name);
    Converted c = convertAndRead(InputKind::markdown, md);
    if (!c.front.ok) {
        // Only an input that is not UTF-8 may be refused.
        ASSERT_FALSE(c.front.messages.empty());
        EXPECT_NE(c.front.messages[0].text.find("UTF-8"), std::string::npos) << c.front.messages[0].text;
        return;
    }
    EXPECT_TRUE(c.status == 0 || c.status == 12) << "status " << c.status;
    EXPECT_EQ(c.unknownMarks, 0u);
    EXPECT_TRUE(c.wellFormed) << c.firstError;
    EXPECT_TRUE(wordsInOrder(inputWords(md), documentWords(c.plain)));
}

std::vector<std::string> filesIn(const std::string& dir, const std::string& suffix) {
    std::vector<std::string> out;
    for (const std::string& name : mrxt::test::listDirectory(dir)) {
        if (name.size() > suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0) {
            out.push_back(dir + "/" + name);
        }
    }
    return out;
}

TEST(RoundTrip, OwnCorpusAndExample) {
    std::vector<std::string> files = filesIn(MRXT_CORPUS_DIR, ".md");
    files.push_back(std::string(MRXT_EXAMPLES_DIR) + "/letter.md");
    ASSERT_GE(files.size(), 4u);
    for (const std::string& f : files) checkRoundTrip(f, mrxt::test::readFile(f));
}

// The Markdown documentation the system's packages install, where there is
// some: plain and compressed files, up to a bound that keeps the test short.
TEST(RoundTrip, InstalledDocumentation) {
    std::vector<std::string> found;
    FILE* list = ::popen("find /usr/share/doc -maxdepth 3 -type f \\( -name '*.md' -o -name '*.md.gz' "
                         "-o -name '*.markdown' \\) -size -400k 2>/dev/null | sort | head -n 120",
                         "r");
    if (list == nullptr) GTEST_SKIP() << "cannot list /usr/share/doc";
    char line[4096];
    while (std::fgets(line, sizeof line, list) != nullptr) {
        std::string path(line);
        if (!path.empty() && path.back() == '\n') path.pop_back();
        found.push_back(path);
    }
    ::pclose(list);
    if (found.empty()) GTEST_SKIP() << "no Markdown documentation installed";
    for (const std::string& path : found) {
        std::string md;
        if (path.size() > 3 && path.compare(path.size() - 3, 3, ".gz") == 0) {
            std::string cmd = "gzip -dc '" + path + "' 2>/dev/null";
            if (path.find('\'') != std::string::npos) continue;
            FILE* in = ::popen(cmd.c_str(), "r");
            if (in == nullptr) continue;
            char buf[65536];
            size_t n;
            while ((n = std::fread(buf, 1, sizeof buf, in)) > 0) md.append(buf, n);
            ::pclose(in);
        } else {
            md = mrxt::test::readFile(path);
        }
        checkRoundTrip(path, md);
    }
}

}  // namespace
}  // namespace mrxt::frontends::test
