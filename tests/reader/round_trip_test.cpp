// Round trips through the filter and back: the words of a stream's text come
// back from its document's text export, all of them and in their order.
#include <gtest/gtest.h>

#include <mrxt/export.h>

#include <fstream>
#include <sstream>

#include "bench/streams.h"
#include "support/run_helpers.h"
#include "support/stream_writer.h"

namespace mrxt::readertest {
namespace {

using namespace mrxt::reader;

std::vector<std::string> wordsOf(const std::string& text) {
    std::vector<std::string> words;
    std::istringstream in(text);
    for (std::string w; in >> w;) words.push_back(w);
    return words;
}

// The text of a stream as a reader of it sees it: commands (nested ones in
// their fields too) left out, the text of page headers and footers as well.
std::string streamText(const std::string& stream) {
    const std::array<char, 3> header = test::Token("HF2").characters, footer = test::Token("HF1").characters,
                              end = test::tokenCharacters(0x60C8);
    std::string text;
    bool inPageLines = false;
    for (size_t i = 0; i < stream.size();) {
        if (stream[i] == test::kEsc && i + 4 < stream.size() && stream[i + 1] == test::kGs) {
            std::string token = stream.substr(i + 2, 3);
            if (token == std::string(header.data(), 3) || token == std::string(footer.data(), 3)) inPageLines = true;
            if (token == std::string(end.data(), 3)) inPageLines = false;
            int depth = 0;
            for (; i < stream.size(); ++i) {
                if (stream[i] == test::kEsc && i + 1 < stream.size() && stream[i + 1] == test::kGs) ++depth;
                if (stream[i] == test::kRs && --depth == 0) break;
            }
            ++i;
            text += ' ';  // a command parts words: a line end, a tab
            continue;
        }
        if (!inPageLines) text += stream[i];
        ++i;
    }
    return text;
}

std::string textOf(const std::string& document) {
    std::unique_ptr<Source> source = bytesSource(document);
    Reader reader(*source);
    EXPECT_TRUE(reader.layout().wellFormed());
    std::ostringstream out;
    std::string error;
    ExportOptions options;
    EXPECT_TRUE(exportDocument(reader, out, options, error)) << error;
    return out.str();
}

std::string readWhole(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST(RoundTrip, EveryWordOfTheStreamComesBackInOrder) {
    struct Case {
        std::string name;
        std::string stream;
    };
    std::vector<Case> cases = {
        {"letter", readWhole(std::string(MRXT_EXAMPLES_DIR) + "/letter.mrx")},
        {"prose", bench::makeStream(bench::StreamKind::prose, 12 * 1024)},
        {"attributes", bench::makeStream(bench::StreamKind::attributes, 12 * 1024)},
        {"long prose", bench::makeStream(bench::StreamKind::prose, 40 * 1024)},
    };
    for (const Case& c : cases) {
        ASSERT_FALSE(c.stream.empty()) << c.name;
        test::TempDir dir;
        test::RunResult run = test::runText(dir, c.stream);
        ASSERT_EQ(run.status, 0) << c.name;
        std::vector<std::string> want = wordsOf(streamText(c.stream));
        std::vector<std::string> got = wordsOf(textOf(run.document));
        ASSERT_GT(want.size(), 50u) << c.name;
        EXPECT_EQ(got, want) << c.name;
    }
}

}  // namespace
}  // namespace mrxt::readertest

namespace mrxt::readertest {
namespace {

// The example letter, converted and read back: its centred title, its
// paragraphs rebuilt from the wrapped lines, its tab-stop table.
TEST(RoundTrip, TheExampleLetterReadsBackAsMarkdown) {
    test::TempDir dir;
    test::RunResult run = test::runText(dir, readWhole(std::string(MRXT_EXAMPLES_DIR) + "/letter.mrx"));
    ASSERT_EQ(run.status, 0);
    std::unique_ptr<Source> source = bytesSource(run.document);
    Reader reader(*source);
    std::ostringstream out;
    std::string error;
    ExportOptions options;
    options.format = Format::markdown;
    ASSERT_TRUE(exportDocument(reader, out, options, error)) << error;
    EXPECT_EQ(out.str(),
              "<div align=\"center\">\n\nOrder Confirmation\n\n</div>\n\n"
              "Dear Ms. Calloway,\n\n"
              "Thank you for your order of the fourteenth. We are glad to confirm that all of the items below "
              "are in stock and will leave our warehouse within **three** working days.\n\n"
              "| Item | Quantity | Price |\n| --- | --- | --- |\n| Desk lamp | 2 | 38.00 |\n"
              "| Drafting board | 1 | 112.50 |\n\n"
              "Should you have any questions, please write to us at the address above.\n\n"
              "Yours sincerely,\n\n"
              "R. Okonkwo\n");
}

}  // namespace
}  // namespace mrxt::readertest
