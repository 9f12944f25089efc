// The settings interface as a host sees it: the record that grows, progress
// with user data and its cancellation, the input kept, the heap budget, the
// conversion in memory, status texts and the version. Every case goes
// through the public header only, and holds its result against MRXT's.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "../fuzz/sample_streams.h"
#include "mrxt/mrxt.h"
#include "support/run_helpers.h"
#include "support/stream_writer.h"

namespace mrxt::test {
namespace {

// The document MRXT makes of `input` with these strings, and its status.
struct Made {
    int status = -1;
    std::string document;
};

Made viaMrxt(const std::string& input, const char* versionText, const char* extraOption) {
    TempDir dir;
    writeFile(dir.file("in.tmp"), input);
    Made m;
    m.status = MRXT(dir.file("in.tmp").c_str(), dir.file("out.doc").c_str(), versionText, extraOption, nullptr);
    if (exists(dir.file("out.doc"))) m.document = readFile(dir.file("out.doc"));
    return m;
}

Made viaConvert(const std::string& input, const mrxt_settings* settings) {
    TempDir dir;
    writeFile(dir.file("in.tmp"), input);
    Made m;
    m.status = mrxt_convert(dir.file("in.tmp").c_str(), dir.file("out.doc").c_str(), settings);
    if (exists(dir.file("out.doc"))) m.document = readFile(dir.file("out.doc"));
    return m;
}

Made viaBuffer(const std::string& input, const mrxt_settings* settings) {
    unsigned char* bytes = reinterpret_cast<unsigned char*>(1);  // must be overwritten
    size_t size = 99;
    Made m;
    m.status = mrxt_convert_buffer(input.data(), input.size(), &bytes, &size, settings);
    if (bytes != nullptr) m.document.assign(reinterpret_cast<const char*>(bytes), size);
    EXPECT_EQ(bytes == nullptr, m.status != MRXT_STATUS_OK && m.status != MRXT_STATUS_WARNINGS);
    EXPECT_EQ(size, m.document.size());
    mrxt_free(bytes);
    return m;
}

std::string text() {
    StreamWriter s;
    s.text("Plain words on a line").cmd("HNL").text("and a second paragraph");
    return s.str();
}

// An unknown command between words, for the extra options to act on.
std::string withUnknown() {
    StreamWriter s;
    s.text("before ").cmd("ABC", {"f"}).text(" after");
    return s.str();
}

TEST(PublicSettings, TheRecordGrowsAtItsEnd) {
    // A record of a later version: this one's fields, then some of its own.
    struct Later {
        mrxt_settings known;
        unsigned char more[24];
    };
    struct Case {
        const char* what;
        size_t size;
        unsigned char tail;  // the byte in the fields this version does not know
        int status;
    };
    const Case cases[] = {
        {"no size", 0, 0, MRXT_STATUS_INVALID_ARGUMENT},
        {"shorter than the first version", sizeof(mrxt_settings) - 1, 0, MRXT_STATUS_INVALID_ARGUMENT},
        {"this version", sizeof(mrxt_settings), 0, MRXT_STATUS_OK},
        {"a later one, asking nothing more", sizeof(Later), 0, MRXT_STATUS_OK},
        {"a later one, asking for more", sizeof(Later), 1, MRXT_STATUS_INVALID_ARGUMENT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Later record{};
        mrxt_settings_init(&record.known);
        record.known.size = c.size;
        record.more[sizeof record.more - 1] = c.tail;
        EXPECT_EQ(viaConvert(text(), &record.known).status, c.status);
        EXPECT_EQ(viaBuffer(text(), &record.known).status, c.status);
    }
    // No record at all is the default settings.
    EXPECT_EQ(viaConvert(text(), nullptr).status, MRXT_STATUS_OK);
    mrxt_settings fromMacro = MRXT_SETTINGS_INIT;
    EXPECT_EQ(fromMacro.size, sizeof(mrxt_settings));
}

// The new entry makes byte for byte what MRXT makes with the same strings,
// from a file and in memory.
TEST(PublicSettings, SameDocumentAsMrxt) {
    struct Case {
        const char* versionText;
        const char* extraOption;
    };
    const Case cases[] = {{nullptr, nullptr}, {"2.00", ""}, {"", "/PC"}, {"1.0", "/B"}, {"12345678", "/N"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.versionText ? c.versionText : "NULL") + " " + (c.extraOption ? c.extraOption : "NULL"));
        const Made expected = viaMrxt(withUnknown(), c.versionText, c.extraOption);
        ASSERT_EQ(expected.status, MRXT_STATUS_OK);
        mrxt_settings s;
        mrxt_settings_init(&s);
        s.version_text = c.versionText;
        s.extra_option = c.extraOption;
        const Made file = viaConvert(withUnknown(), &s);
        EXPECT_EQ(file.status, expected.status);
        EXPECT_EQ(file.document, expected.document);
        const Made memory = viaBuffer(withUnknown(), &s);
        EXPECT_EQ(memory.status, expected.status);
        EXPECT_EQ(memory.document, expected.document);
    }
    for (const SampleStream& sample : sampleStreams()) {
        if (sample.report == Report::list) continue;  // the list is a file of its own
        SCOPED_TRACE(sample.name);
        const char* extra = sample.report == Report::marks ? "/PC" : "";
        const Made expected = viaMrxt(sample.bytes, "1.0", extra);
        mrxt_settings s;
        mrxt_settings_init(&s);
        s.version_text = "1.0";
        s.extra_option = extra;
        const Made memory = viaBuffer(sample.bytes, &s);
        EXPECT_EQ(memory.status, expected.status);
        EXPECT_TRUE(memory.document == expected.document) << "the documents differ";
    }
}

struct Host {
    std::vector<int> seen;
    int answerAt = -1;  // the percentage from which the host gives `answer`
    int answer = 0;
};

int hostProgress(void* user, int percent) {
    auto* host = static_cast<Host*>(user);
    host->seen.push_back(percent);
    return host->answerAt >= 0 && percent >= host->answerAt ? host->answer : 0;
}

// Only a negative answer cancels: an answer is an int, and one that does not
// fit 16 bits must not turn into -1 on its way to the run.
TEST(PublicSettings, ANegativeAnswerCancels) {
    struct Case {
        int answer;
        bool cancels;
    };
    const Case cases[] = {{0, false}, {1, false}, {65535, false}, {INT_MAX, false},
                          {-1, true}, {-2, true},  {INT_MIN, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        for (bool inMemory : {false, true}) {
            Host host;
            host.answerAt = 50;
            host.answer = c.answer;
            mrxt_settings s;
            mrxt_settings_init(&s);
            s.progress = hostProgress;
            s.progress_user = &host;
            const Made made = inMemory ? viaBuffer(prose(), &s) : viaConvert(prose(), &s);
            EXPECT_EQ(made.status, c.cancels ? MRXT_STATUS_CANCELLED : MRXT_STATUS_OK);
            EXPECT_EQ(made.document.empty(), c.cancels) << "a cancelled run leaves no document";
            ASSERT_EQ(host.seen.size(), 51u);
            EXPECT_EQ(host.seen.back(), 100);
        }
    }
}

// Runs in threads at once, each with its own host: every host sees its own
// run's reports, all 51 of them, and gets its own document.
TEST(PublicSettings, EachRunReportsToItsOwnHost) {
    constexpr int kRuns = 6;
    std::vector<Host> hosts(kRuns);
    std::vector<Made> made(kRuns);
    std::vector<std::thread> threads;
    for (int i = 0; i < kRuns; ++i) {
        threads.emplace_back([&, i] {
            mrxt_settings s;
            mrxt_settings_init(&s);
            s.progress = hostProgress;
            s.progress_user = &hosts[static_cast<size_t>(i)];
            std::string input = prose(10 + i);
            made[static_cast<size_t>(i)] = i % 2 == 0 ? viaBuffer(input, &s) : viaConvert(input, &s);
        });
    }
    for (std::thread& t : threads) t.join();
    for (int i = 0; i < kRuns; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(made[static_cast<size_t>(i)].status, MRXT_STATUS_OK);
        EXPECT_EQ(made[static_cast<size_t>(i)].document, viaMrxt(prose(10 + i), nullptr, nullptr).document);
        std::vector<int> evens;
        for (int p = 0; p <= 100; p += 2) evens.push_back(p);
        EXPECT_EQ(hosts[static_cast<size_t>(i)].seen, evens);
    }
}

// keep_input: the input stays whatever the outcome, and nothing is left
// beside it or in the temporary directory; without it a converted input goes.
// What the library left in a temporary directory: the test's own
// directories made there aside.
std::vector<std::string> leftIn(const TempDir& tmp) {
    std::vector<std::string> left;
    for (const std::string& name : tmp.entries()) {
        if (name.rfind("mrxt-test-", 0) != 0) left.push_back(name);
    }
    return left;
}

TEST(PublicSettings, AKeptInputStaysAndGetsNothingBeside) {
    TempDir tmp;
    const char* oldTmp = std::getenv("TMPDIR");
    std::string savedTmp = oldTmp != nullptr ? oldTmp : "";
    setenv("TMPDIR", tmp.path().c_str(), 1);
    struct Case {
        const char* what;
        std::string input;
        int keep;
        int status;
        bool inputStays;
    };
    const Case cases[] = {
        {"converted, kept", text(), 1, MRXT_STATUS_OK, true},
        {"converted, not kept", text(), 0, MRXT_STATUS_OK, false},
        {"malformed, kept", std::string("a\x1b" "b"), 1, MRXT_STATUS_BAD_INPUT, true},
        {"malformed, not kept", std::string("a\x1b" "b"), 0, MRXT_STATUS_BAD_INPUT, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        writeFile(dir.file("in.tmp"), c.input);
        mrxt_settings s;
        mrxt_settings_init(&s);
        s.keep_input = c.keep;
        EXPECT_EQ(mrxt_convert(dir.file("in.tmp").c_str(), dir.file("out.doc").c_str(), &s), c.status);
        EXPECT_EQ(exists(dir.file("in.tmp")), c.inputStays);
        if (c.inputStays) {
            EXPECT_EQ(readFile(dir.file("in.tmp")), c.input) << "an input is never changed";
        }
        std::vector<std::string> beside;
        for (const std::string& name : dir.entries()) {
            if (name != "in.tmp" && name != "out.doc") beside.push_back(name);
        }
        EXPECT_TRUE(beside.empty()) << beside.front();
        EXPECT_TRUE(leftIn(tmp).empty()) << "the private directory is removed";
    }
    // In memory nothing is left in the temporary directory either.
    EXPECT_EQ(viaBuffer(text(), nullptr).status, MRXT_STATUS_OK);
    EXPECT_EQ(viaBuffer("a\x1b" "b", nullptr).status, MRXT_STATUS_BAD_INPUT);
    EXPECT_TRUE(leftIn(tmp).empty());
    if (oldTmp != nullptr) {
        setenv("TMPDIR", savedTmp.c_str(), 1);
    } else {
        unsetenv("TMPDIR");
    }
}

// The exception list names the document as the caller knows it: its path,
// the name the settings give, or "-" for a document in memory, never the
// memory file or temporary file the run wrote.
TEST(PublicSettings, TheExceptionListNamesTheDocumentAsTheCallerKnowsIt) {
    struct Case {
        const char* what;
        bool inMemory;
        const char* documentName;
        const char* listed;  // nullptr: the document's path
    };
    const Case cases[] = {
        {"a file, no name", false, nullptr, nullptr},
        {"a file, an empty name", false, "", nullptr},
        {"a file, a name", false, "letter.doc", "letter.doc"},
        {"in memory, no name", true, nullptr, "-"},
        {"in memory, a name", true, "archive/7.doc", "archive/7.doc"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const std::string option = "/PE=" + dir.file("except.lst");
        mrxt_settings s;
        mrxt_settings_init(&s);
        s.extra_option = option.c_str();
        s.document_name = c.documentName;
        const Made made = c.inMemory ? viaBuffer(withUnknown(), &s) : viaConvert(withUnknown(), &s);
        ASSERT_EQ(made.status, MRXT_STATUS_OK);
        const std::string list = readFile(dir.file("except.lst"));
        const size_t label = list.find("For file ==> ");
        ASSERT_NE(label, std::string::npos) << list;
        const size_t start = list.find('\0', label) + 1;
        const std::string named = list.substr(start, list.find('\r', start) - start);
        if (c.listed != nullptr) {
            EXPECT_EQ(named, c.listed);
        } else {
            // viaConvert writes the document as out.doc in a directory of its own.
            EXPECT_EQ(named.substr(named.rfind('/') + 1), "out.doc") << named;
        }
        EXPECT_NE(list.find("<ABC>"), std::string::npos) << list;
    }
}

TEST(PublicSettings, TheHeapBudgetBoundsTheRun) {
    struct Case {
        size_t budget;
        int status;
    };
    // 0 is the default budget; a budget that holds no stream block fails the
    // run as out of memory; a larger one changes nothing in the document.
    const Case cases[] = {{0, MRXT_STATUS_OK}, {600, MRXT_STATUS_NO_MEMORY}, {size_t{1} << 40, MRXT_STATUS_OK}};
    const Made expected = viaMrxt(prose(), nullptr, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.budget);
        mrxt_settings s;
        mrxt_settings_init(&s);
        s.heap_budget = c.budget;
        const Made file = viaConvert(prose(), &s);
        const Made memory = viaBuffer(prose(), &s);
        EXPECT_EQ(file.status, c.status);
        EXPECT_EQ(memory.status, c.status);
        if (c.status == MRXT_STATUS_OK) {
            EXPECT_EQ(file.document, expected.document);
            EXPECT_EQ(memory.document, expected.document);
        }
    }
}

TEST(PublicBuffer, CallsWithoutABufferAreRefused) {
    unsigned char* bytes = nullptr;
    size_t size = 0;
    EXPECT_EQ(mrxt_convert_buffer(nullptr, 1, &bytes, &size, nullptr), MRXT_STATUS_INVALID_ARGUMENT);
    EXPECT_EQ(mrxt_convert_buffer("AB", 2, nullptr, &size, nullptr), MRXT_STATUS_INVALID_ARGUMENT);
    EXPECT_EQ(mrxt_convert_buffer("AB", 2, &bytes, nullptr, nullptr), MRXT_STATUS_INVALID_ARGUMENT);
    // No bytes at all are an empty stream: the smallest document.
    ASSERT_EQ(mrxt_convert_buffer(nullptr, 0, &bytes, &size, nullptr), MRXT_STATUS_OK);
    EXPECT_EQ(size, 1536u);
    mrxt_free(bytes);
    mrxt_free(nullptr);
}

TEST(PublicStatus, EveryCodeHasItsOwnText) {
    const int known[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 10, 12, 13, 14};
    std::vector<std::string> texts;
    for (int code : known) {
        const char* t = mrxt_status_text(code);
        ASSERT_NE(t, nullptr);
        EXPECT_NE(std::string(t), "unknown status") << code;
        for (const std::string& other : texts) EXPECT_NE(other, t) << code;
        texts.emplace_back(t);
    }
    for (int code : {-1, 9, 11, 15, 255, INT_MIN, INT_MAX}) EXPECT_STREQ(mrxt_status_text(code), "unknown status");
}

TEST(PublicVersion, OneVersionEverywhere) {
    EXPECT_STREQ(mrxt_version(), MRXT_VERSION_STRING);
    EXPECT_STREQ(mrxt_version(), MRXT_PROJECT_VERSION);  // CMake's, given to the tests
    EXPECT_EQ(std::to_string(MRXT_VERSION_MAJOR) + "." + std::to_string(MRXT_VERSION_MINOR) + "." +
                  std::to_string(MRXT_VERSION_PATCH),
              MRXT_VERSION_STRING);
}

}  // namespace
}  // namespace mrxt::test
