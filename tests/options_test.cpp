// Option strings: prefix matching in table order, the flag bits, the path and
// version settings, and paths that do not fit their setting.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "options/options.h"
#include "tokens/run_context.h"

namespace mrxt {
namespace {

// Applies the options to a fresh context; the strings are kept so that the
// in-place upper-casing can be seen.
struct Applied {
    // Owned by the result, so the settings can still be read after apply has returned.
    std::unique_ptr<RunContext> rc = std::make_unique<RunContext>();
    std::vector<std::string> strings;
};

// Passes parseOptions an array of writable strings in the manner of argv and expects it to return
// 0.
Applied apply(const std::vector<std::string>& options) {
    Applied a;
    // The pointers must lead into this copy: the parser changes the strings in place, and the
    // caller's are const. The vector must not grow once the pointers are taken.
    a.strings = options;
    std::vector<char*> pointers;
    for (std::string& s : a.strings) pointers.push_back(s.data());
    EXPECT_EQ(parseOptions(*a.rc, static_cast<int>(pointers.size()), pointers.data()), 0);
    return a;
}

struct OptionCase {
    const char* what;
    std::vector<std::string> options;
    // The whole flag word, compared for equality, so a bit set by mistake fails as surely as one
    // missing. The default bit 0x0001 has to be included.
    uint16_t flags;
    // nullptr: the setting keeps its default.
    const char* intermediatePath = nullptr;
    const char* exceptionListPath = nullptr;
    const char* definitionsPath = nullptr;
    const char* versionText = nullptr;
};

class OptionTable : public ::testing::TestWithParam<OptionCase> {};

TEST_P(OptionTable, SetsFlagsAndSettings) {
    const OptionCase& c = GetParam();
    Applied a = apply(c.options);
    const ConversionState& s = a.rc->state;
    EXPECT_EQ(s.optionFlags, c.flags);
    // A null pointer and an empty string mean different things in a row: null expects the default
    // name, "" expects a setting that was emptied, as /T= does.
    EXPECT_STREQ(s.intermediatePath, c.intermediatePath ? c.intermediatePath : "MRX99INT.TMP");
    EXPECT_STREQ(s.exceptionListPath, c.exceptionListPath ? c.exceptionListPath : "EXCEPT.LST");
    EXPECT_STREQ(s.definitionsPath, c.definitionsPath ? c.definitionsPath : "MRXDEF.LST");
    EXPECT_STREQ(s.versionText, c.versionText ? c.versionText : "0");
    // The paths in this table are short, so a refusal here would be wrong; the limits have a table
    // of their own below.
    EXPECT_FALSE(s.intermediatePathRefused);
    EXPECT_FALSE(s.exceptionListPathRefused);
    EXPECT_FALSE(s.definitionsPathRefused);
}

// The flags add up from the default 0x0001: /V brings 0x0100 and /N 0x0080, which makes 0x0181,
// and /PC with /PE gives 0x0001 + 0x0020 + 0x0008 = 0x0029. /I sets 0x0002 and clears 0x0001,
// which a later /B sets again, so their order matters. A path that ends in a slash or backslash
// gets the default file name appended. /T and /F count only with their equals sign, while /PE
// matches without one.
INSTANTIATE_TEST_SUITE_P(
    Cases, OptionTable,
    ::testing::Values(
        OptionCase{"none", {}, 0x0001},
        OptionCase{"the two always passed", {"/V0", "/N"}, 0x0181},
        OptionCase{"list directory, lower case", {"/pe=c:\\lists\\"}, 0x0009, nullptr, "c:\\lists\\EXCEPT.LST"},
        OptionCase{"list directory with a slash", {"/PE=/var/lists/"}, 0x0009, nullptr, "/var/lists/EXCEPT.LST"},
        OptionCase{"list file", {"/PE=my.lst"}, 0x0009, nullptr, "my.lst"},
        OptionCase{"report without a path", {"/PE"}, 0x0009},
        OptionCase{"/PE matches whatever follows", {"/PEXYZ"}, 0x0009},
        OptionCase{"input directory", {"/T=C:\\WORK\\"}, 0x0011, "C:\\WORK\\MRX99INT.TMP"},
        OptionCase{"input file", {"/T=C:\\WORK\\IN.TMP"}, 0x0011, "C:\\WORK\\IN.TMP"},
        OptionCase{"input empty", {"/T="}, 0x0011, ""},
        OptionCase{"input directory with a slash", {"/t=/tmp/work/"}, 0x0011, "/tmp/work/MRX99INT.TMP"},
        OptionCase{"the last of two paths wins", {"/T=a", "/T=b"}, 0x0011, "b"},
        OptionCase{"marks then list", {"/PC", "/PE=x.lst"}, 0x0029, nullptr, "x.lst"},
        OptionCase{"list then marks", {"/PE=x.lst", "/pc"}, 0x0029, nullptr, "x.lst"},
        OptionCase{"/I after /B clears bit 1", {"/B", "/I"}, 0x0002},
        OptionCase{"/B after /I sets it again", {"/I", "/B"}, 0x0003},
        OptionCase{"/D and /O", {"/D", "/Oanything"}, 0x0045},
        OptionCase{"version cut at 7, first letter upper-cased", {"/Vabcdefghij"}, 0x0101, nullptr, nullptr,
                   nullptr, "Abcdefg"},
        OptionCase{"version empty", {"/V"}, 0x0101, nullptr, nullptr, nullptr, ""},
        OptionCase{"definitions directory", {"/F=defs/"}, 0x0201, nullptr, nullptr, "defs/MRXDEF.LST"},
        OptionCase{"definitions file", {"/f=my.def"}, 0x0201, nullptr, nullptr, "my.def"},
        OptionCase{"unknown strings are ignored", {"/X", "PE", "-PE", "", "/T", "/F", "/Tx", "T=/a"}, 0x0001}),
    [](const ::testing::TestParamInfo<OptionCase>& p) { return "case" + std::to_string(p.index); });

// Upper-casing ends before the fourth character, so a path after /t= keeps its case. A version
// text starts at the third character, which is why its first letter changes in the table above.
TEST(ParseOptions, UpperCasesOnlyTheFirstThreeCharacters) {
    Applied a = apply({"/t=abc/in.tmp", "/pe", "/v", "/n"});
    EXPECT_EQ(a.strings[0], "/T=abc/in.tmp");
    EXPECT_EQ(a.strings[1], "/PE");
    EXPECT_EQ(a.strings[2], "/V");
    EXPECT_EQ(a.strings[3], "/N");
    EXPECT_STREQ(a.rc->state.intermediatePath, "abc/in.tmp");
}

TEST(ParseOptions, StartsFromTheDefaultFlagsEveryTime) {
    auto rc = std::make_unique<RunContext>();
    // Sets every bit beforehand: if the parser added to the old flags instead of starting over,
    // the result would stay 0xFFFF and not be 0x0001 + 0x0080.
    rc->state.optionFlags = 0xFFFF;
    std::string n = "/N";
    // A std::string provides the writable buffer the parser needs to upper-case in place; a string
    // literal must not be modified.
    char* options[] = {n.data()};
    parseOptions(*rc, 1, options);
    EXPECT_EQ(rc->state.optionFlags, 0x0081);
}

// Paths hold up to 4095 characters; a longer one, or a directory whose
// default name no longer fits, is refused rather than cut.
struct PathLimitCase {
    const char* option;    // option name
    size_t valueLength;    // characters of the value ("/" last when directory)
    // When true, the value ends in a slash, and the default file name has to fit behind it within
    // the same limit.
    bool directory;
    bool refused;
};

class PathLimits : public ::testing::TestWithParam<PathLimitCase> {};

TEST_P(PathLimits, RefuseWhatDoesNotFit) {
    const PathLimitCase& c = GetParam();
    // The value is filler of an exact length, since only the length and the last character decide
    // the outcome.
    std::string value(c.valueLength, 'p');
    if (c.directory) value.back() = '/';
    Applied a = apply({std::string(c.option) + value});
    const ConversionState& s = a.rc->state;
    std::string name = c.option;
    // The option name selects which of the three settings and refusal flags the row is about, so
    // one test body serves them all.
    const char* setting = name == "/T=" ? s.intermediatePath : name == "/PE=" ? s.exceptionListPath : s.definitionsPath;
    bool refused = name == "/T=" ? s.intermediatePathRefused
                                 : name == "/PE=" ? s.exceptionListPathRefused : s.definitionsPathRefused;
    EXPECT_EQ(refused, c.refused);
    if (c.refused) {
        // A refused path leaves the setting empty: neither a shortened path nor the default name
        // may remain, as either would name a different file.
        EXPECT_STREQ(setting, "");
    } else {
        const char* defaultName = name == "/T=" ? "MRX99INT.TMP" : name == "/PE=" ? "EXCEPT.LST" : "MRXDEF.LST";
        // Comparing the full text shows that a path of the greatest length is stored without
        // losing a character.
        EXPECT_EQ(std::string(setting), c.directory ? value + defaultName : value);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, PathLimits,
                         ::testing::Values(PathLimitCase{"/T=", 4095, false, false},
                                           PathLimitCase{"/T=", 4096, false, true},
                                           PathLimitCase{"/T=", 10000, false, true},
                                           PathLimitCase{"/T=", 4083, true, false},  // + 12 = 4095
                                           PathLimitCase{"/T=", 4084, true, true},
                                           PathLimitCase{"/PE=", 4095, false, false},
                                           PathLimitCase{"/PE=", 4096, false, true},
                                           PathLimitCase{"/PE=", 4085, true, false},  // + 10 = 4095
                                           PathLimitCase{"/PE=", 4086, true, true},
                                           PathLimitCase{"/F=", 4096, false, true},
                                           PathLimitCase{"/F=", 4086, true, true}));

// The path and its refusal flag follow different rules: the later path replaces the setting, but
// the flag, once set, is not cleared by a path that fits.
TEST(PathLimits, ARefusalStaysForTheRun) {
    Applied a = apply({"/T=" + std::string(5000, 'x'), "/T=ok.tmp"});
    EXPECT_TRUE(a.rc->state.intermediatePathRefused);
    EXPECT_STREQ(a.rc->state.intermediatePath, "ok.tmp");
}

TEST(CopyLimited, CopiesAtMostLimitMinusOneAndTerminates) {
    struct Case {
        const char* source;
        // Counts the terminating zero, so at most limit - 1 characters are copied: "abcd" with 4
        // gives "abc", and a limit of 1 leaves room for the zero alone.
        int limit;
        int copied;
        const char* result;
    };
    const Case cases[] = {
        {"abc", 8, 3, "abc"}, {"abcdefghij", 8, 7, "abcdefg"}, {"", 8, 0, ""}, {"abc", 1, 0, ""}, {"abc", 4, 3, "abc"},
        {"abcd", 4, 3, "abc"},
    };
    for (const Case& c : cases) {
        char destination[16];
        // Fills the buffer with a known mark, so that a byte written too far can be told from one
        // left alone.
        std::memset(destination, '#', sizeof destination);
        EXPECT_EQ(copyLimited(destination, c.source, c.limit), c.copied) << c.source << " " << c.limit;
        EXPECT_STREQ(destination, c.result);
        // The zero stands at index copied, so the byte after it must still be the mark. The
        // largest index looked at is 8, well inside the 16 bytes.
        EXPECT_EQ(destination[c.copied + 1], '#') << "wrote past the terminating zero";
    }
    char untouched[2] = {'#', '#'};
    // With a limit of 0 there is no room even for the terminating zero, so the destination must
    // stay exactly as it was.
    EXPECT_EQ(copyLimited(untouched, "abc", 0), 0);
    EXPECT_EQ(untouched[0], '#');
}

}  // namespace
}  // namespace mrxt
