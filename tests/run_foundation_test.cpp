// Whole runs through the entry point: the exact document of a plain text, the
// closing of the body, progress and cancellation, every status a run can end
// with, paths that are refused, one file in two roles, and parallel runs.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "entry/entry_point.h"
#include "mrxt/mrxt.h"
#include "support/run_helpers.h"
#include "support/stream_writer.h"
#include "tokens/run_context.h"

namespace mrxt::test {
namespace {

// Runs conversions end to end and compares the status, document bytes, remaining files and
// resource counts with values worked out in advance. Tests that go through runText give it a
// TempDir, an input and, where needed, RunOptions that arm a fault or a cancellation, then examine
// the RunResult; tests about the paths themselves call convert or MRXT directly. defaultHeader,
// kBodyStart and trailing spaces compose an exact document, while expectWholeDocument and
// expectNothingLeft check rules that hold whatever the text was. A completed run deletes its input
// unless told to keep it, so a test that converts the same path again writes the file first.
std::vector<int16_t> evens(int from, int to) {
    std::vector<int16_t> v;
    for (int p = from; p <= to; p += 2) v.push_back(static_cast<int16_t>(p));
    return v;
}

// Stores the low byte first whatever the byte order of the machine: 1025 (0x0401) becomes 01 04.
// The block must already reach offset + 1, since indexing does not make it grow.
void putWord(std::string& block, size_t offset, uint16_t value) {
    block[offset] = static_cast<char>(value & 0xFF);
    block[offset + 1] = static_cast<char>(value >> 8);
}

// The header block of a run without layout commands, built field by field.
std::string defaultHeader(uint16_t lineCount, uint16_t bodyLength, const char* typeMark = "IBM   ") {
    // Zero bytes stand for each field not set below, so the four text areas keep a zero length
    // byte in front of their 71 spaces. The replacements put in as many bytes as they take out,
    // which holds the block at 1024; a typeMark of other than six characters would shift the
    // fields after it.
    std::string h(1024, '\0');
    putWord(h, 0x000, 66);
    putWord(h, 0x002, 6);
    putWord(h, 0x004, 6);
    putWord(h, 0x006, lineCount);
    putWord(h, 0x008, bodyLength);
    putWord(h, 0x00A, 10);
    putWord(h, 0x00C, 70);
    putWord(h, 0x00E, 1);
    h[0x010] = 15;          // tab code of stop 0
    putWord(h, 0x0AC, 15);  // tab column of stop 0
    for (size_t area : {0x149, 0x193, 0x1E5, 0x22F}) h.replace(area, 71, 71, ' ');
    h[0x280] = 6;
    h.replace(0x281, 6, typeMark);
    h[0x288] = 4;
    h.replace(0x289, 4, "1.00");
    h.replace(0x293, 80, 80, ' ');
    h[0x2E4] = 4;
    h.replace(0x2E5, 4, "PRN:");
    return h;
}

// Where two byte strings first differ, for readable failures.
::testing::AssertionResult sameBytes(const std::string& actual, const std::string& expected) {
    // Contents are compared before sizes, so a document that is both wrong and too short is
    // reported at its first wrong byte, which says more than the sizes do. The casts to uint8_t
    // make bytes above 127 print as 128 to 255 and not as negative numbers.
    size_t n = std::min(actual.size(), expected.size());
    for (size_t i = 0; i < n; ++i) {
        if (actual[i] != expected[i]) {
            return ::testing::AssertionFailure()
                   << "byte " << i << " (0x" << std::hex << i << std::dec << ") is "
                   << int(static_cast<uint8_t>(actual[i])) << ", expected "
                   << int(static_cast<uint8_t>(expected[i]));
        }
    }
    if (actual.size() != expected.size()) {
        return ::testing::AssertionFailure() << "size " << actual.size() << ", expected " << expected.size();
    }
    return ::testing::AssertionSuccess();
}

// Nothing of the run stays in the host: every block released, every file
// closed, no spill queue alive.
void expectNothingLeft(const RunResult& r) {
    EXPECT_EQ(r.report.heapBlocksLive, 0u);
    EXPECT_EQ(r.report.filesOpened, r.report.filesClosed);
    EXPECT_EQ(r.report.spillQueuesLive, 0u);
}

// A completed document: header, body up to its end-of-text byte, and the
// padding that makes whole 512-byte blocks (512 when the body already does).
void expectWholeDocument(const std::string& doc) {
    // One padding block is the minimum even for the shortest body, because the padding runs from 1
    // to 512 bytes and is not left out. The ASSERT lines leave only this helper when they fail;
    // the calling test goes on.
    ASSERT_GE(doc.size(), 1024u + 512u);
    ASSERT_EQ((doc.size() - 1024) % 512, 0u);
    // The length comes from a 16-bit header field, so this helper suits bodies of up to 65535
    // bytes. A longer one would be looked up at its length modulo 65536, which is why the test for
    // such a body does its own arithmetic.
    size_t length = headerWord(doc, 8);
    ASSERT_LT(1024 + length, doc.size());
    EXPECT_EQ(doc[1024 + length - 1], '\x0e');
    size_t padding = doc.size() - 1024 - length;
    // A body of 5 bytes needs 507 spaces and one of 1023 needs 1. At 1024 the remainder is 0 and
    // the formula gives a full 512, not 0.
    EXPECT_EQ(padding, 512 - length % 512);
    EXPECT_EQ(doc.find_first_not_of(' ', 1024 + length), std::string::npos);
    EXPECT_EQ(doc.substr(0x281, 6), length <= 32768 ? "IBM   " : "TYPE 2");
}

const std::string kBodyStart = "\x0c\x0d";

TEST(WholeRun, TwoLettersGiveTheExactDocument) {
    TempDir dir;
    RunResult r = runText(dir, "AB");
    EXPECT_EQ(r.status, 0);
    // The body length of 5 counts the two opening bytes, the two letters and the end-of-text byte.
    // With 507 spaces the body fills one block, and the document comes to 1024 + 512 = 1536 bytes.
    std::string expected = defaultHeader(1, 5) + kBodyStart + "AB\x0e" + std::string(507, ' ');
    EXPECT_TRUE(sameBytes(r.document, expected));
    EXPECT_FALSE(r.intermediateExists);
    EXPECT_EQ(r.progress, evens(0, 100));
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"out.doc"});
    expectNothingLeft(r);
}

// A caller that hands the filter a file of its own has it kept: the document
// is the same, and only the deletion at the end is left out.
TEST(WholeRun, AnIntermediateFileToBeKeptStaysUnchanged) {
    TempDir dir;
    RunOptions o;
    o.settings.keepIntermediate = true;
    RunResult r = runText(dir, "AB", o);
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(r.report.closingReached);
    EXPECT_TRUE(r.intermediateExists);
    EXPECT_EQ(readFile(dir.file("in.tmp")), "AB");
    // The comparison run has a directory of its own, so it can neither overwrite in.tmp nor add to
    // the entries listed on the next line. The temporary TempDir lives to the end of this
    // statement, long enough for the run.
    EXPECT_TRUE(sameBytes(r.document, runText(TempDir(), "AB").document));
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"in.tmp", "out.doc"}));
    expectNothingLeft(r);
}

// Each row pins the body, the status and the line count together, because they do not move in
// step: removed spaces leave the status at 0, while dropped bytes raise it to 12. A body that
// would hold no text gets a single space before its end-of-text byte. The count field is 0 in the
// two rows whose input ends in spaces and 1 in the others, the empty input included.
TEST(WholeRun, ClosingTheBody) {
    struct Case {
        const char* what;
        std::string input;
        int16_t status;
        std::string body;
        uint16_t lineCount;
    };
    const Case cases[] = {
        {"trailing spaces are removed", "AB   ", 0, kBodyStart + "AB\x0e", 0},
        {"an empty input", "", 0, kBodyStart + " \x0e", 1},
        {"only spaces", "    ", 0, kBodyStart + " \x0e", 0},
        {"control bytes and bytes above 127 are dropped", "A\tB\x01\xc8\x7f", 12,
         kBodyStart + "AB\x7f\x0e", 1},
        {"a space between words stays", "A B", 0, kBodyStart + "A B\x0e", 1},
    };
    for (const Case& c : cases) {
        TempDir dir;
        RunResult r = runText(dir, c.input);
        EXPECT_EQ(r.status, c.status) << c.what;
        EXPECT_TRUE(sameBytes(bodyOf(r.document), c.body)) << c.what;
        EXPECT_EQ(headerWord(r.document, 6), c.lineCount) << c.what;
        expectWholeDocument(r.document);
        EXPECT_EQ(r.progress, evens(0, 100)) << c.what;
        expectNothingLeft(r);
    }
}

TEST(WholeRun, ABodyEndingWithALineEndGetsASpaceBeforeItsEnd) {
    TempDir dir;
    StreamWriter s;
    s.text("AB").cmd("HNL");
    RunResult r = runText(dir, s.str());
    EXPECT_EQ(r.status, 0);
    std::string body = bodyOf(r.document);
    // Guards the substr below: with a body shorter than three bytes the unsigned subtraction would
    // wrap round and substr would throw instead of reporting a failure.
    ASSERT_GE(body.size(), 5u);
    EXPECT_EQ(body.substr(body.size() - 3), "\r \x0e");
    expectWholeDocument(r.document);
}

TEST(WholeRun, NoLineEndsWithASpace) {
    TempDir dir;
    StreamWriter s;
    s.repeat("lorem ipsum dolor sit amet consectetur ", 60);
    RunResult r = runText(dir, s.str());
    EXPECT_EQ(r.status, 0);
    std::string body = bodyOf(r.document);
    // The input is 60 times 39 characters, 2340 in all, which at 70 columns makes more than 30
    // lines. Asking for over 20 line ends proves that wrapping took place; without it the search
    // for a space before a line end would pass on a text of one line.
    EXPECT_GT(std::count(body.begin(), body.end(), '\r'), 20);
    EXPECT_EQ(body.find(" \r"), std::string::npos);
    expectWholeDocument(r.document);
}

TEST(WholeRun, ProgressOfALongerInput) {
    TempDir dir;
    // The text has no space at all, so its lines must break inside the run of letters. The
    // progress list is the same as for two letters: the steps depend on the percentage and not on
    // the input size.
    RunResult r = runText(dir, std::string(5000, 'x'));
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.progress, evens(0, 100));
    expectWholeDocument(r.document);
}

// The body length a plain text gives; the search below looks for texts whose
// bodies have an exact length.
uint16_t bodyLengthFor(const std::string& input) {
    TempDir dir;
    RunResult r = runText(dir, input);
    EXPECT_EQ(r.status, 0);
    return headerWord(r.document, 8);
}

// Prefixes of one long text are tried, nearer each time, until the body has
// the length wanted; a wrap can skip a length, so other leads are tried too.
std::string textWithBodyLength(uint16_t target) {
    for (const char* lead : {"", "y", "yy"}) {
        std::string pattern = lead;
        while (pattern.size() < static_cast<size_t>(target) * 2) pattern += "abcdefghi ";
        // Starts a little below the target because the body comes out longer than its text: for
        // 1023 the first prefix has 992 characters.
        long n = static_cast<long>(target) * 97 / 100;
        std::set<long> tried;
        // A length that was tried before would give the same body again, so a failed insert ends
        // this lead before the search can swing between two values. The limit of 60 bounds the
        // number of conversions.
        for (int i = 0; i < 60 && tried.insert(n).second; ++i) {
            std::string text = pattern.substr(0, static_cast<size_t>(n));
            long diff = static_cast<long>(target) - bodyLengthFor(text);
            if (diff == 0) return text;
            // Large differences are scaled like the first guess. Small ones move by a single
            // character, because integer division would turn a difference of 1 into a step of 0
            // and the search would stand still.
            n += std::labs(diff) > 3 ? diff * 97 / 100 : (diff > 0 ? 1 : -1);
        }
    }
    ADD_FAILURE() << "no text found for a body of " << target;
    return {};
}

TEST(WholeRun, PaddingAndTypeMarkFollowTheBodyLength) {
    struct Case {
        uint16_t length;
        size_t padding;
        const char* mark;
    };
    // The lengths sit on both sides of two borders. Around 1024 the padding goes from 1 to 512 to
    // 511; between 32768 and 32769 the type mark changes, so 32768 still belongs to the lower
    // kind.
    const Case cases[] = {{1023, 1, "IBM   "}, {1024, 512, "IBM   "}, {1025, 511, "IBM   "},
                          {32768, 512, "IBM   "}, {32769, 511, "TYPE 2"}};
    for (const Case& c : cases) {
        std::string text = textWithBodyLength(c.length);
        TempDir dir;
        RunResult r = runText(dir, text);
        ASSERT_EQ(headerWord(r.document, 8), c.length);
        EXPECT_EQ(r.document.size(), 1024 + c.length + c.padding) << c.length;
        // Seven bytes are compared so that the zero byte after the six-character mark is checked
        // as well.
        EXPECT_EQ(r.document.substr(0x281, 7), std::string(c.mark) + '\0') << c.length;
        expectWholeDocument(r.document);
    }
}

TEST(WholeRun, ABodyBeyondSixteenBitsIsPaddedFromItsTrueLengthAndWarns) {
    TempDir dir;
    StreamWriter s;
    s.repeat("abcdefghi ", 7000);
    RunResult r = runText(dir, s.str());
    EXPECT_EQ(r.status, 12);
    ASSERT_EQ((r.document.size() - 1024) % 512, 0u);
    // The header field cannot give this length, so the end is found from the back: the padding is
    // all spaces, and the last other byte must be the end-of-text byte. With end as its index, the
    // body length is end + 1 - 1024.
    size_t end = r.document.find_last_not_of(' ');
    ASSERT_NE(end, std::string::npos);
    EXPECT_EQ(r.document[end], '\x0e');
    size_t length = end + 1 - 1024;
    EXPECT_GT(length, 65535u);
    // Only the low 16 bits are stored: a body of 70000 bytes, for example, would show as 4464.
    EXPECT_EQ(headerWord(r.document, 8), length & 0xFFFF);
    EXPECT_EQ(r.document.size() - 1024 - length, 512 - length % 512);
    EXPECT_EQ(r.document.substr(0x281, 6), "TYPE 2");
    EXPECT_TRUE(r.documentExists);
    EXPECT_FALSE(r.intermediateExists);
}

TEST(Cancel, ACancelledCleanRunLosesItsDocument) {
    // The first, a middle and the last report are tried. Even a cancellation at 100, when the
    // reading is over, must take the document and the input away.
    for (int at : {0, 50, 100}) {
        TempDir dir;
        RunOptions o;
        o.cancelAtPercent = at;
        RunResult r = runText(dir, std::string(1000, 'w'), o);
        EXPECT_EQ(r.status, 13) << at;
        EXPECT_FALSE(r.documentExists) << at;
        EXPECT_FALSE(r.intermediateExists) << at;
        // The remaining steps are still reported after the cancellation.
        EXPECT_EQ(r.progress, evens(0, 100)) << at;
        expectNothingLeft(r);
    }
}

TEST(Cancel, StopsReadingAtTheCancellation) {
    TempDir dir;
    RunOptions o;
    o.cancelAtPercent = 50;
    std::string input = std::string(600, 'a') + std::string(400, '\x01');  // the control bytes would warn
    RunResult r = runText(dir, input, o);
    EXPECT_EQ(r.status, 13);
}

// Warnings do not make a cancelled run a result: its document ends where
// reading stopped, so it goes as that of a clean cancelled run, and so does
// the input. Kept for a look, the document is whole and cut off.
TEST(Cancel, ARunWithWarningsIsCancelledToo) {
    const std::string input = "\t" + std::string(1000, 'w');
    TempDir dir;
    RunOptions o;
    o.cancelAtPercent = 50;
    RunResult r = runText(dir, input, o);
    EXPECT_EQ(r.status, 13);
    EXPECT_FALSE(r.documentExists);
    EXPECT_FALSE(r.intermediateExists);

    TempDir keptDir;
    // The options are reused, so the cancellation at 50 percent still applies and only the keeping
    // of the document differs from the run above.
    o.settings.keepCancelledDocument = true;
    RunResult kept = runText(keptDir, input, o);
    EXPECT_EQ(kept.status, 13);
    ASSERT_TRUE(kept.documentExists);
    expectWholeDocument(kept.document);
    std::string body = bodyOf(kept.document);
    // Half of the 1001 input bytes is about 500; the limit of 600 leaves room for the reading to
    // stop a little later, yet is far from the 1000 letters of a full run.
    EXPECT_LT(std::count(body.begin(), body.end(), 'w'), 600) << "reading went on after the cancellation";
}

// The rows of the table below fill this struct by position. Inserting or moving a field would
// shift values into neighbours of a compatible type, often without a compile error. fileAt and
// heapAt count calls from 1, with 0 for no fault, and FileOp::count_ stands for no file operation.
struct FaultCase {
    const char* what;
    FileOp fileOp = FileOp::count_;
    uint32_t fileAt = 0;
    bool filePersistent = false;
    uint32_t heapBudget = kDefaultHeapBudget;
    uint32_t heapAt = 0;
    bool heapPersistent = false;
    int16_t status = 0;
    bool documentExists = true;
    bool intermediateExists = true;
    long documentSize = -1;  // -1: not checked
};

// The instantiation names its suite Seam/Faults, so the plain TEST cases below can use the name
// Faults without mixing two fixture classes in one suite.
class Faults : public ::testing::TestWithParam<FaultCase> {};

TEST_P(Faults, EndWithTheirStatusAndLeaveNothingBehindInTheHost) {
    const FaultCase& c = GetParam();
    TempDir dir;
    RunOptions o;
    o.settings.fileFailOp = c.fileOp;
    o.settings.fileFailAt = c.fileAt;
    o.settings.fileFailPersistent = c.filePersistent;
    o.settings.heapBudget = c.heapBudget;
    o.settings.heapFailAt = c.heapAt;
    o.settings.heapFailPersistent = c.heapPersistent;
    RunResult r = runText(dir, "AB", o);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.documentExists, c.documentExists);
    EXPECT_EQ(r.intermediateExists, c.intermediateExists);
    if (c.documentSize >= 0) {
        EXPECT_EQ(static_cast<long>(r.document.size()), c.documentSize);
    }
    // A row whose fault was not reached would prove nothing, so the report must confirm it. A
    // lowered heap budget is exempt, as it refuses by size and arms no numbered failure.
    EXPECT_TRUE(r.report.faultMet || (c.heapBudget != kDefaultHeapBudget));
    expectNothingLeft(r);
}

// The sizes tell which writes were stored for the text AB: 0 when none was, 1024 when only the
// header was written at the end, and 1536 when the body with its padding reached the file. Open 1
// is the document and open 2 the input, so a failure of the second leaves an empty document
// behind. Refused memory can also end the run before the document is created.
INSTANTIATE_TEST_SUITE_P(
    Seam, Faults,
    ::testing::Values(
        FaultCase{"document not created", FileOp::open, 1, false, kDefaultHeapBudget, 0, false, 1, false, true},
        FaultCase{"input not opened", FileOp::open, 2, false, kDefaultHeapBudget, 0, false, 3, true, true, 0},
        FaultCase{"first read fails", FileOp::read, 1, false, kDefaultHeapBudget, 0, false, 8, true, true, 0},
        FaultCase{"later read fails", FileOp::read, 2, false, kDefaultHeapBudget, 0, false, 2, true, true, 0},
        // A run whose body was not stored keeps its input for another run.
        FaultCase{"body write fails", FileOp::write, 1, false, kDefaultHeapBudget, 0, false, 4, true, true, 1024},
        FaultCase{"header rewrite fails", FileOp::write, 2, false, kDefaultHeapBudget, 0, false, 4, true, true,
                  1536},
        FaultCase{"header rewrite stores nothing", FileOp::writeNothing, 2, false, kDefaultHeapBudget, 0, false, 10,
                  true, true, 1536},
        FaultCase{"header seek fails", FileOp::seek, 1, false, kDefaultHeapBudget, 0, false, 4, true, true},
        FaultCase{"disk full", FileOp::writeNothing, 1, false, kDefaultHeapBudget, 0, false, 10, true, true, 1024},
        FaultCase{"every write fails", FileOp::write, 1, true, kDefaultHeapBudget, 0, false, 4, true, true, 0},
        FaultCase{"a failed close is not examined", FileOp::close, 1, true, kDefaultHeapBudget, 0, false, 0,
                  true, false, 1536},
        FaultCase{"a failed delete is not examined", FileOp::remove, 1, false, kDefaultHeapBudget, 0, false, 0,
                  true, true, 1536},
        FaultCase{"no memory for anything", FileOp::count_, 0, false, 100, 0, false, 8, false, true},
        FaultCase{"work buffer refused", FileOp::count_, 0, false, kDefaultHeapBudget, 1, false, 8, false, true},
        FaultCase{"stream blocks refused", FileOp::count_, 0, false, kDefaultHeapBudget, 2, true, 8, true, true, 0}),
    [](const ::testing::TestParamInfo<FaultCase>& p) { return "case" + std::to_string(p.index); });

// Fails the 1st, 2nd, 3rd ... call of one kind until a run no longer meets
// the fault, once with a single failure and once with failures that persist:
// every run must end with a status of its own kind and leave nothing behind.
TEST(Faults, EveryFailurePointEndsCleanly) {
    StreamWriter s;
    for (int i = 0; i < 600; ++i) s.text("several words on a line of text ").cmd("HNL");
    ASSERT_GT(s.size(), 2u * 8192u);  // enough for the stream to write halves
    // Left out are 5, 7 and 13, which other tests here get from a malformed command, a token that
    // cannot be listed and a cancellation. This input causes none of them, so a fault that ended
    // in one would be reported under the wrong status.
    const std::set<int16_t> allowed = {0, 1, 2, 3, 4, 8, 10, 12};
    struct Kind {
        FileOp op;  // FileOp::count_: the heap
        const char* name;
    };
    const Kind kinds[] = {{FileOp::open, "open"},   {FileOp::read, "read"},   {FileOp::write, "write"},
                          {FileOp::writeNothing, "full"}, {FileOp::seek, "seek"}, {FileOp::close, "close"},
                          {FileOp::remove, "remove"}, {FileOp::count_, "heap"}};
    for (const Kind& kind : kinds) {
        for (bool persistent : {false, true}) {
            for (uint32_t at = 1; at < 200; ++at) {
                TempDir dir;
                RunOptions o;
                if (kind.op == FileOp::count_) {
                    o.settings.heapFailAt = at;
                    o.settings.heapFailPersistent = persistent;
                } else {
                    o.settings.fileFailOp = kind.op;
                    o.settings.fileFailAt = at;
                    o.settings.fileFailPersistent = persistent;
                }
                RunResult r = runText(dir, s.str(), o);
                std::string where = std::string(kind.name) + (persistent ? " from " : " at ") + std::to_string(at);
                SCOPED_TRACE(where);
                EXPECT_TRUE(allowed.count(r.status)) << where << ": status " << r.status;
                EXPECT_EQ(r.report.heapBlocksLive, 0u) << where;
                EXPECT_EQ(r.report.filesOpened, r.report.filesClosed) << where;
                EXPECT_EQ(r.report.spillQueuesLive, 0u) << where;
                // Status 0 is possible with a fault met, since a failed close or delete is not
                // examined. The document must then be as complete as that of a run without faults.
                if (r.status == 0) expectWholeDocument(r.document);
                // Once the number lies beyond the last call of this kind, the fault is not met and
                // larger numbers would repeat the same run. That last run has passed through the
                // checks above as well.
                if (!r.report.faultMet) break;
            }
        }
    }
}

TEST(Faults, AHeaderRewriteFailureLeavesThePlaceholder) {
    TempDir dir;
    RunOptions o;
    o.settings.fileFailOp = FileOp::write;
    o.settings.fileFailAt = 2;
    RunResult r = runText(dir, "AB", o);
    EXPECT_EQ(r.status, 4);
    // The placeholder differs from the final header in the line count and the body length, both
    // still 0; the other fields already hold their final values. The body is stored in full.
    std::string expected = defaultHeader(0, 0) + kBodyStart + "AB\x0e" + std::string(507, ' ');
    EXPECT_TRUE(sameBytes(r.document, expected));
}

TEST(Status, WarningsNeverCoverAFailedWrite) {
    // A dropped control byte makes a warning; a body that was not stored
    // must still fail the run, and the input stays for another try.
    struct Case {
        FileOp op;
        int16_t status;
        bool intermediateExists;
    };
    const Case cases[] = {{FileOp::count_, 12, false}, {FileOp::writeNothing, 10, true}, {FileOp::write, 4, true}};
    for (const Case& c : cases) {
        TempDir dir;
        RunOptions o;
        o.settings.fileFailOp = c.op;
        // A position of 0 arms nothing, so the first row is the plain warning run that the two
        // failing rows are measured against.
        o.settings.fileFailAt = c.op == FileOp::count_ ? 0 : 1;
        // The literal is split because a hex escape takes every hex digit that follows it: written
        // in one piece, C and D would become part of the escape.
        RunResult r = runText(dir, "AB\x01" "CD", o);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.intermediateExists, c.intermediateExists);
        // The input is deleted only by a run that reaches its closing, so the two outcomes must be
        // opposites in every row.
        EXPECT_EQ(r.report.closingReached, !c.intermediateExists);
    }
}

TEST(Status, MalformedCommandEndsTheRunOnTheSpot) {
    TempDir dir;
    StreamWriter s;
    s.text("AB").byte(27).text("XYZ more text");
    RunResult r = runText(dir, s.str());
    EXPECT_EQ(r.status, 5);
    EXPECT_TRUE(r.intermediateExists);
    EXPECT_TRUE(r.documentExists);
    EXPECT_EQ(r.document.size(), 0u) << "no closing, no header rewrite";
    EXPECT_EQ(r.progress.back() < 100, true);
    expectNothingLeft(r);
}

TEST(Status, ARunAfterAnEarlierOneStartsAfresh) {
    TempDir dir;
    RunOptions cancel;
    cancel.cancelAtPercent = 0;
    // Cancels at the first report and then converts in the same process and directory. A
    // cancellation kept anywhere outside the run would end the second one with 13 too.
    EXPECT_EQ(runText(dir, "AB", cancel).status, 13);
    RunResult second = runText(dir, "AB");
    EXPECT_EQ(second.status, 0);
    EXPECT_EQ(bodyOf(second.document), kBodyStart + "AB\x0e");
}

// Runs the entry point on the given paths, recording nothing.
int16_t convert(const std::string& in, const std::string& out, const std::string& extra = "",
                RunReport* report = nullptr) {
    RunSettings settings;
    return runEntry(in.c_str(), out.c_str(), "1.0", extra.c_str(), settings, report);
}

TEST(Paths, AnOverlongDocumentPathCreatesNothing) {
    TempDir dir;
    writeFile(dir.file("in.tmp"), "AB");
    // The slash and the name fill the path to exactly 4096 characters, one more than the longest
    // path accepted. No opened file in the report shows that the refusal comes before any file is
    // touched.
    std::string longPath = dir.path() + "/" + std::string(4096 - dir.path().size() - 1, 'd');
    ASSERT_EQ(longPath.size(), 4096u);
    RunReport report;
    EXPECT_EQ(convert(dir.file("in.tmp"), longPath, "", &report), 1);
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"in.tmp"});
    EXPECT_EQ(report.filesOpened, 0u);
}

TEST(Paths, AnOverlongIntermediatePathIsRefusedNotCut) {
    TempDir dir;
    // dir/./././.../name, exactly 4095 characters, names an existing file;
    // one character more must not be cut back to it.
    size_t room = 4095 - dir.path().size() - 1;
    // Each hop adds two characters without leaving the directory, and the name takes what remains:
    // with a directory path of 20 characters, room is 4074, hops 1987 and the name 100 long. An
    // odd room gives 101, so the name stays well below common limits for a single file name.
    size_t hops = (room - 100) / 2;
    std::string name(room - 2 * hops, 'i');
    std::string path4095 = dir.path() + "/";
    for (size_t i = 0; i < hops; ++i) path4095 += "./";
    path4095 += name;
    ASSERT_EQ(path4095.size(), 4095u);
    writeFile(dir.file(name), "AB");
    ASSERT_TRUE(exists(path4095));
    EXPECT_EQ(convert(path4095 + "x", dir.file("out.doc")), 3);
    EXPECT_EQ(readFile(dir.file(name)), "AB");
    // The document is created before the input path is turned down, so an empty one stays behind
    // with status 3.
    EXPECT_TRUE(exists(dir.file("out.doc")));
    EXPECT_EQ(readFile(dir.file("out.doc")), "");
    EXPECT_EQ(convert(path4095, dir.file("out2.doc")), 0) << "4095 characters fit";
    EXPECT_FALSE(exists(dir.file(name)));
}

TEST(Paths, AnIntermediateDirectoryNamesTheDefaultFileInIt) {
    TempDir dir;
    writeFile(dir.file("MRX99INT.TMP"), "AB");
    EXPECT_EQ(convert(dir.path() + "/", dir.file("out.doc")), 0);
    EXPECT_FALSE(exists(dir.file("MRX99INT.TMP")));
    EXPECT_EQ(bodyOf(readFile(dir.file("out.doc"))), kBodyStart + "AB\x0e");
}

TEST(Paths, FilesThatCannotBeOpened) {
    struct Case {
        const char* what;
        std::string in;
        std::string out;
        int16_t status;
    };
    TempDir dir;
    writeFile(dir.file("in.tmp"), "AB");
    ASSERT_EQ(::mkdir(dir.file("sub").c_str(), 0700), 0);
    const Case cases[] = {
        {"missing input", dir.file("missing.tmp"), dir.file("a.doc"), 3},
        {"input is a directory", dir.file("sub"), dir.file("b.doc"), 3},
        {"document in a missing directory", dir.file("in.tmp"), dir.file("nowhere/c.doc"), 1},
        {"document is a directory", dir.file("in.tmp"), dir.file("sub"), 1},
        {"empty document path", dir.file("in.tmp"), "", 1},
    };
    for (const Case& c : cases) {
        RunReport report;
        EXPECT_EQ(convert(c.in, c.out, "", &report), c.status) << c.what;
        EXPECT_EQ(report.heapBlocksLive, 0u) << c.what;
        EXPECT_EQ(report.filesOpened, report.filesClosed) << c.what;
    }
    // The same input serves three of the rows, so this also shows that a run which could not open
    // its document leaves the input alone.
    EXPECT_EQ(readFile(dir.file("in.tmp")), "AB");
    EXPECT_EQ(readFile(dir.file("a.doc")), "") << "the document is created before the input is opened";
}

TEST(Paths, ADocumentThatIsTheInputEndsTheRunBeforeAnythingChanges) {
    TempDir dir;
    writeFile(dir.file("in.tmp"), "AB");
    ASSERT_EQ(::symlink(dir.file("in.tmp").c_str(), dir.file("link.doc").c_str()), 0);
    // The same file is reached by its own name, through a symbolic link and by a path with an
    // extra dot, so comparing path texts would miss two of the three. The check has to come before
    // the document is opened for writing, which would empty the input.
    for (const std::string& doc : {dir.file("in.tmp"), dir.file("link.doc"), dir.path() + "/./in.tmp"}) {
        EXPECT_EQ(convert(dir.file("in.tmp"), doc), 1) << doc;
        EXPECT_EQ(readFile(dir.file("in.tmp")), "AB") << doc;
    }
}

TEST(Paths, ADocumentThatIsTheListEndsTheRun) {
    TempDir dir;
    writeFile(dir.file("in.tmp"), "AB");
    EXPECT_EQ(convert(dir.file("in.tmp"), dir.file("out.doc"), "/PE=" + dir.file("out.doc")), 1);
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"in.tmp"});
    // With marks in the text no list is opened: no conflict.
    EXPECT_EQ(convert(dir.file("in.tmp"), dir.file("out.doc"), "/PC"), 0);
}

TEST(Paths, AListThatCannotBeUsedFailsOnlyWhenATokenMustBeListed) {
    TempDir dir;
    StreamWriter unknown;
    unknown.text("A").cmd("ABC").text("B");
    struct Case {
        const char* what;
        std::string extra;
    };
    const Case cases[] = {
        {"overlong list path", "/PE=" + dir.path() + "/" + std::string(4100, 'l')},
        {"directory whose default name does not fit", "/PE=" + std::string(4090, 'l') + "/"},
        {"the list is the input", "/PE=" + dir.file("in.tmp")},
    };
    for (const Case& c : cases) {
        // Each row runs twice: a text without unknown tokens succeeds although the list is
        // unusable, and the same option fails with 7 once ABC has to be listed. The first run
        // deletes the input, so it is written anew for the second.
        writeFile(dir.file("in.tmp"), "AB");
        EXPECT_EQ(convert(dir.file("in.tmp"), dir.file("out.doc"), c.extra), 0) << c.what;
        writeFile(dir.file("in.tmp"), unknown.str());
        EXPECT_EQ(convert(dir.file("in.tmp"), dir.file("out.doc"), c.extra), 7) << c.what;
        EXPECT_EQ(readFile(dir.file("in.tmp")), unknown.str()) << c.what;
        EXPECT_EQ(dir.entries(), (std::vector<std::string>{"in.tmp", "out.doc"})) << c.what;
    }
}

TEST(EntryPoint, BuildsTheArgumentVector) {
    struct Case {
        const char* intermediate;
        const char* document;
        const char* version;
        const char* extra;
        std::vector<std::string> vector;
    };
    // The first four entries have fixed places: an empty one, the document, the version with 0 for
    // a missing one, and /N. The /T= entry and the extra option are added only when given, so the
    // extra option stands fourth or fifth counting from 0. Null pointers count as empty strings.
    const Case cases[] = {
        {"", "doc", "", "", {"", "doc", "/V0", "/N"}},
        {nullptr, nullptr, nullptr, nullptr, {"", "", "/V0", "/N"}},
        {"C:\\T\\IN.TMP", "d", "", "/PC", {"", "d", "/V0", "/N", "/T=C:\\T\\IN.TMP", "/PC"}},
        {"", "d", "", "/PE", {"", "d", "/V0", "/N", "/PE"}},
        {"in", "d", "2.00", "", {"", "d", "/V2.00", "/N", "/T=in"}},
    };
    auto rc = std::make_unique<RunContext>();
    for (const Case& c : cases) {
        // The same context each time: nothing of the previous call may remain.
        EXPECT_EQ(buildArgumentVector(*rc, c.intermediate, c.document, "12345", c.extra), 0);
        EXPECT_EQ(buildArgumentVector(*rc, c.intermediate, c.document, c.version, c.extra), 0);
        std::vector<std::string> built;
        for (int i = 0; i < rc->entry.count; ++i) built.push_back(rc->entry.vector[i]);
        EXPECT_EQ(built, c.vector);
    }
}

TEST(EntryPoint, RefusesPathsThatDoNotFit) {
    auto rc = std::make_unique<RunContext>();
    std::string path4095(4095, 'p');
    std::string path4096(4096, 'p');
    EXPECT_EQ(buildArgumentVector(*rc, path4095.c_str(), path4095.c_str(), "", ""), 0);
    EXPECT_EQ(std::string(rc->entry.vector[4]), "/T=" + path4095);
    EXPECT_EQ(std::string(rc->entry.vector[1]), path4095);
    EXPECT_FALSE(rc->state.intermediatePathRefused);

    // An overlong intermediate path does not fail here: the entry is left as a bare /T= and the
    // flag carries the refusal to the run. An overlong document path is refused at once by status,
    // as the last call of this group shows.
    EXPECT_EQ(buildArgumentVector(*rc, path4096.c_str(), "d", "", ""), 0);
    EXPECT_EQ(std::string(rc->entry.vector[4]), "/T=");
    EXPECT_TRUE(rc->state.intermediatePathRefused);
    EXPECT_EQ(buildArgumentVector(*rc, "", path4096.c_str(), "", ""), statusCannotCreateDocument);

    // A long extra option is kept far enough to be refused as a whole.
    std::string option = "/PE=" + std::string(9000, 'x');
    EXPECT_EQ(buildArgumentVector(*rc, "", "d", "", option.c_str()), 0);
    // The limit is the four characters of /PE= plus the longest path accepted. Cut to that size,
    // the option would look like a path that fits, and a list could be made under a wrong name.
    EXPECT_GT(std::strlen(rc->entry.vector[4]), 4u + 4095u);
}

// The host callback is a plain function without an argument for the caller's data, so the count
// has to live outside it; a test sets it to 0 before use. Returning 0 lets the run go on.
std::atomic<int> hostCalls{0};
int16_t countingHost(int16_t) {
    ++hostCalls;
    return 0;
}

TEST(EntryPoint, TheExportedFunctionConverts) {
    TempDir dir;
    writeFile(dir.file("in.tmp"), "AB");
    hostCalls = 0;
    EXPECT_EQ(MRXT(dir.file("in.tmp").c_str(), dir.file("out.doc").c_str(), nullptr, nullptr, countingHost), 0);
    // One call for each even percentage from 0 to 100, both ends included: 100 / 2 + 1 = 51.
    EXPECT_EQ(hostCalls.load(), 51);
    EXPECT_EQ(bodyOf(readFile(dir.file("out.doc"))), kBodyStart + "AB\x0e");
    writeFile(dir.file("in.tmp"), "CD");
    EXPECT_EQ(MRXT(dir.file("in.tmp").c_str(), dir.file("out.doc").c_str(), "", "", nullptr), 0);
    EXPECT_EQ(bodyOf(readFile(dir.file("out.doc"))), kBodyStart + "CD\x0e");
}

TEST(Parallel, TwoRunsInTwoThreadsGiveTheDocumentsOfOneAfterTheOther) {
    StreamWriter first, second;
    first.repeat("the quick brown fox jumps over the lazy dog ", 400);
    // The tab at the end is dropped with a warning, so this run ends with 12 and the other does
    // not. State shared between the threads could then show in the statuses as well as in the
    // bytes.
    second.repeat("pack my box with five dozen liquor jugs ", 300).text("\t");
    TempDir d1, d2;
    RunResult a = runText(d1, first.str());
    RunResult b = runText(d2, second.str());
    RunResult pa, pb;
    TempDir p1, p2;
    // Each thread has a directory and a result of its own and only reads its text, so nothing
    // needs a lock. The results are looked at after both joins, and the runs made one after the
    // other above serve as the reference.
    std::thread t1([&] { pa = runText(p1, first.str()); });
    std::thread t2([&] { pb = runText(p2, second.str()); });
    t1.join();
    t2.join();
    EXPECT_EQ(pa.status, a.status);
    EXPECT_EQ(pb.status, b.status);
    EXPECT_EQ(b.status, 12);
    EXPECT_TRUE(sameBytes(pa.document, a.document));
    EXPECT_TRUE(sameBytes(pb.document, b.document));
    EXPECT_EQ(pa.progress, evens(0, 100));
    EXPECT_EQ(pb.progress, evens(0, 100));
}

}  // namespace
}  // namespace mrxt::test
