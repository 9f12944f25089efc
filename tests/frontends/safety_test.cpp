// Text is text: the bytes that build commands (ESC, GS, US, RS) and every
// other control byte of the input never reach the stream as such.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "document_text.h"
#include "mrxt/frontends.h"

namespace mrxt::frontends::test {
namespace {

// ESC GS "HNL" RS, a would-be command; then a header command with its fields;
// then every other control byte that has no meaning of its own in the text.
std::string hostile() {
    std::string s = "\x1b\x1dHNL\x1e";
    s += "\x1b\x1dHF2\x1f" "0\x1f" "0\x1f" "0\x1f" "0\x1f" "1\x1f\x1e";
    for (int b = 1; b < 32; ++b) {
        if (b != '\n' && b != '\r' && b != '\t' && b != '\f' && b != 27 && b != 29 && b != 30 && b != 31) {
            s += static_cast<char>(b);
        }
    }
    s += '\x7f';
    s += std::string("\0", 1);
    return s;
}

// What the document shows for it: "?" for each control byte.
std::string shown() {
    std::string s = hostile();
    for (char& c : s) {
        if (static_cast<unsigned char>(c) < 32 || c == 127) c = '?';
    }
    return s;
}

// Every byte of the stream outside a command is printable ASCII, and every
// command is one of those the front ends write, with fields of digits only
// (hex digits for the tab map), or the literal character with a byte of the
// code page's upper half or "#".
::testing::AssertionResult onlyMeantCommands(const std::string& stream) {
    static const std::set<std::string> names = {"HNL", "SNL", "STM", "TAB", "NTB", "RSM", "SFL", "HF2",
                                                "HF1", "HFX", "PPN", "CTX", "ECT", "HNP", "BBT", "EBT",
                                                "BUL", "EUL", "ITO", "ITF", "SPS", "EPS"};
    for (size_t i = 0; i < stream.size(); ++i) {
        auto b = static_cast<unsigned char>(stream[i]);
        if (b >= 32 && b <= 126) continue;
        if (b != 27 || i + 5 > stream.size() || stream[i + 1] != 29) {
            return ::testing::AssertionFailure() << "byte " << int(b) << " at " << i << " stands outside a command";
        }
        std::string name = stream.substr(i + 2, 3);
        size_t at = i + 5;
        if (name == "WWW") {
            auto v = static_cast<unsigned char>(stream[at]);
            if ((v < 128 && v != '#') || at + 1 >= stream.size() || stream[at + 1] != 30) {
                return ::testing::AssertionFailure() << "literal character " << int(v) << " at " << i;
            }
            i = at + 1;
            continue;
        }
        if (names.count(name) == 0) return ::testing::AssertionFailure() << "command " << name << " at " << i;
        size_t end = stream.find('\x1e', at);
        if (end == std::string::npos) return ::testing::AssertionFailure() << "command " << name << " not ended";
        for (size_t k = at; k < end; ++k) {
            char c = stream[k];
            bool ok = c == 31 || (c >= '0' && c <= '9') || (name == "NTB" && c >= 'A' && c <= 'F');
            if (!ok) return ::testing::AssertionFailure() << "field byte " << int(c) << " in " << name << " at " << k;
        }
        i = end;
    }
    return ::testing::AssertionSuccess();
}

TEST(NoInjection, MarkdownHoldsExactlyTheTextMeant) {
    const std::string h = hostile();
    const std::string md = "---\nheader: H" + h + "\n---\n"
                           "# T" + h + "\n\n"
                           "P" + h + "\n\n*e" + h + "*\n\n`c" + h + "`\n\n"
                           "- i" + h + "\n\n"
                           "[l](<u" + h + ">)\n\n"
                           "| a" + h + " |\n|---|\n| b" + h + " |\n\n"
                           "```\nk" + h + "\n```\n";
    Options o;
    Converted c = convertAndRead(InputKind::markdown, md, o);
    ASSERT_TRUE(c.front.ok);
    EXPECT_TRUE(onlyMeantCommands(c.front.stream));
    EXPECT_TRUE(c.front.warnings());
    // Nothing reached the filter that it would drop.
    EXPECT_EQ(c.status, 0);
    EXPECT_EQ(c.unknownMarks, 0u);
    const std::string s = shown();
    ASSERT_EQ(c.plain.size(), 16u);
    EXPECT_NE(c.plain[0].find("T" + s), std::string::npos) << c.plain[0];
    EXPECT_EQ(c.plain[2], "P" + s);
    EXPECT_EQ(c.plain[4], "e" + s);
    EXPECT_EQ(c.plain[6], "c" + s);
    EXPECT_EQ(c.plain[8], "- i" + s);
    EXPECT_EQ(c.plain[10], "l (u" + s + ")");
    EXPECT_EQ(c.plain[12], "a" + s);
    EXPECT_EQ(c.plain[13], "b" + s);
    EXPECT_EQ(c.plain[15], "    k" + s);
    EXPECT_EQ(c.headerLine, "H" + s);
}

TEST(NoInjection, PlainTextHoldsExactlyTheTextMeant) {
    const std::string h = hostile();
    Options o;
    std::string error;
    ASSERT_TRUE(setPageKey(o.page, "footer", "F" + h + "{page}", error));
    Converted c = convertAndRead(InputKind::text, "a" + h + "\n\n  b" + h + "\n", o);
    ASSERT_TRUE(c.front.ok);
    EXPECT_TRUE(onlyMeantCommands(c.front.stream));
    EXPECT_EQ(c.status, 0);
    const std::string s = shown();
    EXPECT_EQ(c.plain, (std::vector<std::string>{"a" + s, " ", "  b" + s}));
    EXPECT_EQ(c.footerLine, "F" + s + "*1*");
    // One warning per place.
    size_t controls = 0;
    for (char ch : h) controls += static_cast<unsigned char>(ch) < 32 || ch == 127;
    EXPECT_EQ(c.front.messages.size(), 3 * controls);
}

// An input with a fault in every byte: each byte is still written as "?",
// but only the first warnings of the kind are kept, and one closing line at
// the first one left out counts the rest. Unbounded, the list held one
// message per byte and each one rescanned the line.
TEST(ManyFaults, KeepAFixedNumberAndCountTheRest) {
    constexpr size_t n = 400000;
    struct Case {
        const char* name;
        InputKind kind;
        std::string input;
        size_t faults;
        size_t questions;   // "?" the stream holds
        const char* named;  // what the closing line names
        // The place of the first one left out (offset npos: not checked).
        int line;
        size_t offset;
    };
    constexpr size_t unchecked = std::string::npos;
    constexpr size_t k = kWarningsKept;
    const std::string nul(n, '\0');
    std::string html;
    for (size_t i = 0; i < n / 4; ++i) html += "<b>";
    const Case cases[] = {
        {"text, NUL bytes", InputKind::text, nul, n, n, "control characters", 1, k},
        {"text, one DEL a line", InputKind::text, [] {
             std::string s;
             for (size_t i = 0; i < n / 2; ++i) s += "\x7f\n";
             return s;
         }(), n / 2, n / 2, "control characters", static_cast<int>(k) + 1, 2 * k},
        // The Markdown parser reads NUL as U+FFFD, a character of no form;
        // places along its text count the bytes of the character it made.
        {"Markdown, NUL bytes", InputKind::markdown, nul, n, n, "characters with no form", 1, unchecked},
        {"Markdown, raw HTML on one line", InputKind::markdown, "a" + html, n / 4, 0, "raw HTML", 1, 1 + 3 * k},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Result r = convert(c.kind, c.input, Options{});
        ASSERT_TRUE(r.ok);
        EXPECT_EQ(static_cast<size_t>(std::count(r.stream.begin(), r.stream.end(), '?')), c.questions);
        ASSERT_EQ(r.messages.size(), kWarningsKept + 1);
        for (const Message& m : r.messages) {
            EXPECT_FALSE(m.error);
            EXPECT_GT(m.line, 0) << describe(m);
            EXPECT_GT(m.column, 0) << describe(m);
        }
        const Message& last = r.messages.back();
        EXPECT_EQ(last.text.rfind(std::to_string(c.faults - kWarningsKept) + " more like this (", 0), 0u) << last.text;
        EXPECT_NE(last.text.find(c.named), std::string::npos) << last.text;
        EXPECT_EQ(last.line, c.line);
        if (c.offset != unchecked) {
            EXPECT_EQ(last.offset, c.offset);
        }
    }
}

// A run whose stop flag is up ends with nothing: no stream, no warnings of
// the text it did not finish; the same input runs through once it is down.
TEST(Stop, AStoppedRunEndsWithNothing) {
    const std::string input = "a\x01b\n\n" + std::string(100000, '\0');
    for (InputKind kind : {InputKind::text, InputKind::markdown}) {
        SCOPED_TRACE(kind == InputKind::text ? "text" : "Markdown");
        std::atomic<int> stop{2};
        Options o;
        o.stop = &stop;
        Result r = convert(kind, input, o);
        EXPECT_TRUE(r.cancelled);
        EXPECT_FALSE(r.ok);
        EXPECT_TRUE(r.stream.empty());
        EXPECT_TRUE(r.messages.empty());
        stop = 0;
        r = convert(kind, input, o);
        EXPECT_FALSE(r.cancelled);
        EXPECT_TRUE(r.ok);
        EXPECT_FALSE(r.messages.empty());
    }
}

}  // namespace
}  // namespace mrxt::frontends::test
