// Input stream: block reads with read-ahead, the end of the input, push-back
// through the stack and its spill queue, and the set-up of the stream blocks.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "fileio/file_access.h"
#include "input/input_stream.h"
#include "input/spill_queue.h"
#include "support/run_helpers.h"
#include "tokens/run_context.h"

namespace mrxt::test {
namespace {

constexpr int16_t kDriverSize = 8192;

// Releases what openStreams allocated (the output side's own release is not
// what these tests are about).
void releaseStreamBlocks(RunContext& rc) {
    for (void* block : {static_cast<void*>(rc.input.readBuffer), static_cast<void*>(rc.input.pushbackStack),
                        static_cast<void*>(rc.output.firstHalf), static_cast<void*>(rc.output.secondHalf)}) {
        LocalFree(rc.heap, block);
    }
    rc.input.readBuffer = rc.input.pushbackStack = nullptr;
    rc.output.firstHalf = rc.output.secondHalf = nullptr;
}

std::string patterned(size_t n) {
    std::string s(n, '\0');
    for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i * 7 + i / 251) & 0xFF);
    return s;
}

class InputStreamTest : public ::testing::Test {
protected:
    void SetUp() override {
        LocalInit(rc->heap, 65536);
        // A total this large never reaches a step after the first, so the
        // consumed count is exactly the bytes reported.
        rc->progress.total = int64_t{1} << 40;
        std::string path = dir.file("in.tmp");
        std::snprintf(rc->state.intermediatePath, sizeof rc->state.intermediatePath, "%s", path.c_str());
    }

    void TearDown() override {
        releaseStreamBlocks(*rc);
        destroyAllSpillQueues(*rc);
        if (input != kNoFile) fileClose(*rc, input);
        input = kNoFile;
        EXPECT_EQ(rc->heap.liveBlocks, 0u);
    }

    // A fresh run context, for tables of cases.
    void reset() {
        TearDown();
        rc = std::make_unique<RunContext>();
        SetUp();
    }

    // Writes the intermediate file and opens the input side alone.
    int16_t openInput(const std::string& bytes, int16_t size = kDriverSize) {
        writeFile(dir.file("in.tmp"), bytes);
        input = openFile(*rc, dir.file("in.tmp").c_str(), kOpenReadOnly);
        return openStreams(*rc, input, kNoFile, size);
    }

    // Every byte up to the end, one getInputByte at a time.
    std::string drainBytes() {
        std::string got;
        for (int16_t b = getInputByte(*rc); b >= 0; b = getInputByte(*rc)) got.push_back(static_cast<char>(b));
        return got;
    }

    int64_t reported() const { return rc->progress.consumed; }

    std::unique_ptr<RunContext> rc = std::make_unique<RunContext>();
    TempDir dir;
    FileHandle input = kNoFile;
};

TEST_F(InputStreamTest, OneByteFileDeliversItsByteThenTheEnd) {
    ASSERT_EQ(openInput("Q"), 0);
    EXPECT_EQ(getInputByte(*rc), 'Q');
    EXPECT_EQ(getInputByte(*rc), -1);
    EXPECT_EQ(rc->state.statusCode, 0);
}

TEST_F(InputStreamTest, ReadInputStopsAtTheLastByteOfTheInput) {
    ASSERT_EQ(openInput("Q"), 0);
    uint8_t buffer[3] = {0, 0, 0};
    EXPECT_EQ(readInput(*rc, buffer, 3), 1);
    EXPECT_EQ(buffer[0], 'Q');
    // The next request meets the end again: 0 and a space where it met it.
    EXPECT_EQ(readInput(*rc, buffer, 3), 0);
    EXPECT_EQ(buffer[0], ' ');
}

TEST_F(InputStreamTest, EmptyFileReportsTheEndAtTheFirstRequest) {
    ASSERT_EQ(openInput(""), 0);
    EXPECT_EQ(rc->input.endCount, 1);
    uint8_t buffer[1] = {'x'};
    EXPECT_EQ(readInput(*rc, buffer, 1), 0);
    EXPECT_EQ(buffer[0], ' ');
    EXPECT_EQ(getInputByte(*rc), -1);
}

TEST_F(InputStreamTest, BlockSizedFileMeetsTheEndWithItsLastByte) {
    const std::string bytes = patterned(8192);
    ASSERT_EQ(openInput(bytes), 0);
    std::string got;
    for (int i = 0; i < 8191; ++i) got.push_back(static_cast<char>(getInputByte(*rc)));
    EXPECT_EQ(rc->input.endCount, 0);
    got.push_back(static_cast<char>(getInputByte(*rc)));
    // The read ahead that found nothing came with the 8192nd byte.
    EXPECT_EQ(rc->input.endCount, 1);
    EXPECT_EQ(got, bytes);
    EXPECT_EQ(getInputByte(*rc), -1);
}

// The same file read whole with getInputByte and in pieces with readInput
// gives the same bytes, across block boundaries.
TEST_F(InputStreamTest, WholeAndPiecewiseReadsAgree) {
    for (size_t length : {size_t{2}, size_t{8191}, size_t{8193}, size_t{20000}}) {
        for (int16_t piece : {int16_t{1}, int16_t{7}, int16_t{8192}, int16_t{9000}}) {
            SCOPED_TRACE("length " + std::to_string(length) + " piece " + std::to_string(piece));
            reset();
            const std::string bytes = patterned(length);
            ASSERT_EQ(openInput(bytes), 0);
            std::string got;
            std::vector<uint8_t> buffer(static_cast<size_t>(piece));
            int16_t n;
            while ((n = readInput(*rc, buffer.data(), piece)) > 0) {
                got.append(reinterpret_cast<const char*>(buffer.data()), static_cast<size_t>(n));
                // Only the request that meets the end may come back short.
                if (n < piece) break;
            }
            EXPECT_EQ(got, bytes);
            EXPECT_EQ(readInput(*rc, buffer.data(), piece), 0);
            EXPECT_EQ(reported(), 0) << "readInput leaves progress to its callers";
        }
        reset();
        const std::string bytes = patterned(length);
        ASSERT_EQ(openInput(bytes), 0);
        EXPECT_EQ(drainBytes(), bytes);
        EXPECT_EQ(reported(), static_cast<int64_t>(length) + 1);
    }
}

TEST_F(InputStreamTest, ReadingOnAfterTheEndWarnsFromThe25thRequest) {
    ASSERT_EQ(openInput("ab"), 0);
    EXPECT_EQ(drainBytes(), "ab");  // its last call was the 1st request after the end
    for (int request = 2; request <= 24; ++request) EXPECT_EQ(getInputByte(*rc), -1);
    EXPECT_EQ(rc->state.warningFlag, 0);
    EXPECT_EQ(getInputByte(*rc), -1);  // the 25th
    EXPECT_EQ(rc->state.statusCode, statusBadInput);
    EXPECT_EQ(rc->state.warningFlag, 1);
    EXPECT_EQ(rc->state.cancelFlag, 0);
    // However long a reader goes on, the end stays met and the warning stays.
    for (int request = 0; request < 40000; ++request) ASSERT_EQ(getInputByte(*rc), -1);
    EXPECT_GT(rc->input.endCount, 50);
    uint8_t buffer[2] = {0, 0};
    EXPECT_EQ(readInput(*rc, buffer, 2), 0);
    EXPECT_EQ(buffer[0], ' ');
    EXPECT_EQ(rc->state.statusCode, statusBadInput);
}

TEST_F(InputStreamTest, ReadInputAtTheEndReturnsZeroAfterPushedBackBytes) {
    ASSERT_EQ(openInput(""), 0);
    ungetInputByte(*rc, 'y');
    ungetInputByte(*rc, 'x');
    uint8_t buffer[4] = {0, 0, 0, 0};
    EXPECT_EQ(readInput(*rc, buffer, 4), 0);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), 3), "xy ");
}

TEST_F(InputStreamTest, ReadInputOfNothingReadsNothing) {
    ASSERT_EQ(openInput("ab"), 0);
    uint8_t buffer[1] = {'z'};
    EXPECT_EQ(readInput(*rc, buffer, 0), 0);
    EXPECT_EQ(readInput(*rc, buffer, -3), 0);
    EXPECT_EQ(buffer[0], 'z');
    EXPECT_EQ(drainBytes(), "ab");
}

TEST_F(InputStreamTest, PushedBackBytesComeBackNewestFirstWithoutProgress) {
    ASSERT_EQ(openInput("ab"), 0);
    EXPECT_EQ(getInputByte(*rc), 'a');
    EXPECT_EQ(reported(), 1);
    for (int16_t b : {1, 2, 3}) ungetInputByte(*rc, b);
    // Only the low 8 bits are kept.
    ungetInputByte(*rc, 0x1FF);
    EXPECT_EQ(getInputByte(*rc), 0xFF);
    EXPECT_EQ(getInputByte(*rc), 3);
    EXPECT_EQ(getInputByte(*rc), 2);
    EXPECT_EQ(getInputByte(*rc), 1);
    EXPECT_EQ(reported(), 1);
    EXPECT_EQ(getInputByte(*rc), 'b');
    EXPECT_EQ(reported(), 2);
    // The request that meets the end is reported too.
    EXPECT_EQ(getInputByte(*rc), -1);
    EXPECT_EQ(reported(), 3);
    // Pushed-back bytes are still delivered at the end, before it is met again.
    ungetInputByte(*rc, 'z');
    EXPECT_EQ(getInputByte(*rc), 'z');
    EXPECT_EQ(getInputByte(*rc), -1);
}

TEST_F(InputStreamTest, PushedBackRunsComeBackInTheirOrder) {
    // Runs of every length up to three words of eight, on a stack that holds
    // bytes already.
    for (int16_t n = 1; n <= 25; ++n) {
        SCOPED_TRACE(n);
        reset();
        ASSERT_EQ(openInput("xy"), 0);
        ungetInputByte(*rc, 'z');
        std::string run;
        for (int16_t i = 0; i < n; ++i) run.push_back(static_cast<char>('a' + i));
        ungetInputBytes(*rc, reinterpret_cast<const uint8_t*>(run.data()), n);
        EXPECT_EQ(rc->input.pushbackCount, n + 1);
        EXPECT_EQ(drainBytes(), run + "zxy");
    }
}

// A caller that names another place for the spill files gets them there, and
// none beside the intermediate file.
TEST_F(InputStreamTest, SpillFilesGoWhereTheCallerSays) {
    TempDir elsewhere;
    const std::string near = elsewhere.file("anything");
    rc->spillNear = near.c_str();
    // Whatever happens, the queues go before the place they were made in.
    struct Release {
        RunContext& rc;
        ~Release() {
            destroyAllSpillQueues(rc);
            rc.spillNear = nullptr;
        }
    } release{*rc};
    ASSERT_EQ(openInput("tail"), 0);
    // Beyond what the queue holds in memory, so that a chunk goes to a file.
    const std::string pushed = patterned(4200);
    for (char c : pushed) ungetInputByte(*rc, static_cast<uint8_t>(c));
    ASSERT_NE(rc->input.spillQueue, -1);
    std::vector<std::string> spilled = elsewhere.entries();
    ASSERT_EQ(spilled.size(), 1u);
    EXPECT_EQ(spilled[0].rfind("QX", 0), 0u) << spilled[0];
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"in.tmp"});

    std::string got;
    for (size_t i = 0; i < pushed.size(); ++i) got.push_back(static_cast<char>(getInputByte(*rc)));
    EXPECT_EQ(got, std::string(pushed.rbegin(), pushed.rend()));
    EXPECT_TRUE(elsewhere.entries().empty()) << "a drained queue takes its file away";
}

TEST_F(InputStreamTest, PushBackBeyondTheStackOverflowsIntoASpillQueue) {
    ASSERT_EQ(openInput("tail"), 0);
    const std::string pushed = patterned(1030);
    for (char c : pushed) ungetInputByte(*rc, static_cast<uint8_t>(c));
    EXPECT_EQ(rc->input.pushbackCount, 1025);
    ASSERT_NE(rc->input.spillQueue, -1);
    EXPECT_EQ(rc->spill.liveCount, 1);

    std::string got;
    for (int i = 0; i < 6; ++i) got.push_back(static_cast<char>(getInputByte(*rc)));
    EXPECT_EQ(rc->spill.liveCount, 1) << "the queue is released only when found empty";
    got.push_back(static_cast<char>(getInputByte(*rc)));
    EXPECT_EQ(rc->spill.liveCount, 0);
    EXPECT_EQ(rc->input.spillQueue, -1);
    for (int i = 7; i < 1030; ++i) got.push_back(static_cast<char>(getInputByte(*rc)));
    EXPECT_EQ(got, std::string(pushed.rbegin(), pushed.rend()));
    EXPECT_EQ(reported(), 0);
    EXPECT_EQ(drainBytes(), "tail");
}

TEST_F(InputStreamTest, LongPushBackGoesThroughASpillFileAndComesBackWhole) {
    ASSERT_EQ(openInput("end"), 0);
    const std::string pushed = patterned(6000);
    for (char c : pushed) ungetInputByte(*rc, static_cast<uint8_t>(c));
    EXPECT_EQ(dir.entries().size(), 2u) << "the spill file lies beside the intermediate file";
    std::string got;
    for (size_t i = 0; i < pushed.size(); ++i) got.push_back(static_cast<char>(getInputByte(*rc)));
    EXPECT_EQ(got, std::string(pushed.rbegin(), pushed.rend()));
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"in.tmp"});
    EXPECT_EQ(drainBytes(), "end");
    EXPECT_EQ(rc->state.statusCode, 0);
}

TEST_F(InputStreamTest, SmallStackKeepsOrderAcrossItsOverflow) {
    ASSERT_EQ(openInput("z", 3), 0);
    EXPECT_EQ(rc->input.pushbackCapacity, 3);
    for (int16_t b : {1, 2, 3, 4, 5}) ungetInputByte(*rc, b);
    EXPECT_EQ(drainBytes(), std::string("\x05\x04\x03\x02\x01z"));
}

TEST_F(InputStreamTest, PushBackThatFindsNoSpillQueueIsAHardFailure) {
    ASSERT_EQ(openInput("x"), 0);
    for (int i = 0; i < 1024; ++i) ungetInputByte(*rc, 'a');
    rc->heap.failAt = rc->heap.allocations + 1;
    rc->heap.failPersistent = true;
    ungetInputByte(*rc, 'b');
    EXPECT_EQ(rc->state.statusCode, statusNoMemory);
    EXPECT_EQ(rc->state.cancelFlag, 1);
    EXPECT_EQ(rc->input.spillQueue, -1);
    EXPECT_EQ(rc->input.pushbackCount, 1024);
    // What the stack holds is still delivered.
    EXPECT_EQ(drainBytes(), std::string(1024, 'a') + "x");
}

TEST_F(InputStreamTest, FailedRefillLosesOneByteAndTheNextRequestReadsAgain) {
    const std::string bytes = patterned(10000);
    ASSERT_EQ(openInput(bytes), 0);
    for (int i = 0; i < 8191; ++i) ASSERT_EQ(getInputByte(*rc), static_cast<uint8_t>(bytes[i]));
    rc->files.failOp = FileOp::read;
    rc->files.failAt = rc->files.calls[static_cast<int>(FileOp::read)] + 1;
    EXPECT_EQ(getInputByte(*rc), -1);
    EXPECT_EQ(rc->state.statusCode, statusReadError);
    EXPECT_EQ(rc->state.cancelFlag, 1);
    // The byte taken with the failed refill is lost; nothing stale follows.
    EXPECT_EQ(drainBytes(), bytes.substr(8192));
}

TEST_F(InputStreamTest, FailedReadReachesReadInputCallersUnlatched) {
    const std::string bytes = patterned(9000);
    ASSERT_EQ(openInput(bytes), 0);
    std::vector<uint8_t> buffer(8191);
    ASSERT_EQ(readInput(*rc, buffer.data(), 8191), 8191);
    rc->files.failOp = FileOp::read;
    rc->files.failAt = rc->files.calls[static_cast<int>(FileOp::read)] + 1;
    EXPECT_EQ(readInput(*rc, buffer.data(), 4), -1);
    EXPECT_EQ(rc->state.statusCode, 0);
    EXPECT_EQ(readInput(*rc, buffer.data(), 4), 4);
    EXPECT_EQ(std::string(buffer.begin(), buffer.begin() + 4), bytes.substr(8192, 4));
}

TEST_F(InputStreamTest, ClosedStreamsTakeNothingMoreFromTheBuffer) {
    // Closed with bytes still buffered: no reader may find them in the freed
    // block.
    ASSERT_EQ(openInput(patterned(100)), 0);
    EXPECT_GE(getInputByte(*rc), 0);
    closeStreams(*rc);
    EXPECT_EQ(rc->input.readBuffer, nullptr);
    EXPECT_EQ(countedRunLength(*rc), 0);
    EXPECT_EQ(getInputByte(*rc), -1);
    uint8_t bytes[4] = {};
    EXPECT_EQ(readInput(*rc, bytes, 1), 0);
    EXPECT_EQ(readInput(*rc, bytes, 4), 0);
}

TEST_F(InputStreamTest, FailedFirstReadLeavesNothingAllocated) {
    rc->files.failOp = FileOp::read;
    rc->files.failAt = 1;
    EXPECT_EQ(openInput("abc"), statusReadError);
    EXPECT_EQ(rc->heap.liveBlocks, 0u);
    EXPECT_EQ(rc->input.readBuffer, nullptr);
}

TEST_F(InputStreamTest, OpenSetsUpTheBlocksEachSideNeeds) {
    struct Case {
        bool withInput, withOutput;
        uint32_t blocks;  // the push-back stack included
    };
    for (const Case& c : {Case{true, false, 2}, Case{false, true, 3}, Case{true, true, 4}}) {
        SCOPED_TRACE(std::to_string(c.withInput) + std::to_string(c.withOutput));
        writeFile(dir.file("in.tmp"), "abc");
        FileHandle in = c.withInput ? openFile(*rc, dir.file("in.tmp").c_str(), kOpenReadOnly) : kNoFile;
        FileHandle out = c.withOutput ? openFile(*rc, dir.file("out.doc").c_str(), kOpenCreate) : kNoFile;
        const uint32_t readsBefore = rc->files.calls[static_cast<int>(FileOp::read)];
        ASSERT_EQ(openStreams(*rc, in, out, kDriverSize), 0);
        EXPECT_EQ(rc->heap.liveBlocks, c.blocks);
        EXPECT_EQ(rc->heap.used, (c.blocks - 1) * 8208u + 1040u);
        EXPECT_EQ(rc->files.calls[static_cast<int>(FileOp::read)] - readsBefore, c.withInput ? 1u : 0u);
        EXPECT_EQ(rc->input.readBuffer != nullptr, c.withInput);
        const OutputStream& o = rc->output;
        EXPECT_EQ(o.outputFile, out);
        EXPECT_EQ(o.byteCount, 0u);
        if (c.withOutput) {
            EXPECT_EQ(o.halfSize, 8192);
            EXPECT_NE(o.firstHalf, o.secondHalf);
            EXPECT_EQ(o.currentHalf, o.firstHalf);
            EXPECT_EQ(o.writePosition, o.firstHalf);
            EXPECT_EQ(o.halfLimit, o.firstHalf + 8192);
            EXPECT_EQ(o.firstPending + o.secondPending, 0);
        } else {
            EXPECT_EQ(o.firstHalf, nullptr);
        }
        releaseStreamBlocks(*rc);
        if (in != kNoFile) fileClose(*rc, in);
        if (out != kNoFile) fileClose(*rc, out);
    }
    EXPECT_EQ(openStreams(*rc, kNoFile, kNoFile, kDriverSize), -1);
    EXPECT_EQ(rc->heap.liveBlocks, 0u);
}

// With a short heap the blocks step down by a quarter of the request; the
// push-back stack keeps the size that follows the request.
TEST_F(InputStreamTest, ShortMemoryStepsTheBlockSizeDown) {
    struct Case {
        uint32_t budget;
        int16_t expected;  // the block size obtained; 0: openStreams fails
    };
    const Case cases[] = {
        {65536, 8192},
        {3 * 6160 + 1040, 6144},
        {3 * 6160 + 1039, 0},  // the blocks fit, the stack does not
        {3 * 4112 + 1040, 4096},
        {3 * 2064 + 1040, 2048},
        {3 * 2064 + 1039, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.budget);
        auto run = std::make_unique<RunContext>();
        LocalInit(run->heap, c.budget);
        FileHandle in = openFile(*run, dir.file("in.tmp").c_str(), kOpenUpdate);
        FileHandle out = openFile(*run, dir.file("out.doc").c_str(), kOpenCreate);
        int16_t result = openStreams(*run, in, out, kDriverSize);
        if (c.expected == 0) {
            EXPECT_EQ(result, -1);
            EXPECT_EQ(run->heap.liveBlocks, 0u);
        } else {
            ASSERT_EQ(result, 0);
            EXPECT_EQ(run->input.readSize, c.expected);
            EXPECT_EQ(run->output.halfSize, c.expected);
            EXPECT_EQ(run->input.pushbackCapacity, 1024);
            EXPECT_EQ(run->heap.used, 3u * (static_cast<uint32_t>(c.expected) + 16u) + 1040u);
            releaseStreamBlocks(*run);
        }
        fileClose(*run, in);
        fileClose(*run, out);
    }
}

TEST_F(InputStreamTest, TinyRequestThatCannotBeHadFailsWithoutLooping) {
    LocalInit(rc->heap, 10);
    EXPECT_EQ(openInput("abc", 3), -1);
    EXPECT_EQ(rc->heap.liveBlocks, 0u);
    LocalInit(rc->heap, 65536);
    EXPECT_EQ(openStreams(*rc, input, kNoFile, 0), -1);
}

}  // namespace
}  // namespace mrxt::test
