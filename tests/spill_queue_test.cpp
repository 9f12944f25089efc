// Spill queues: chunks moved to a temporary file and back, the slot table, the
// step-down of the block, temporary file failures and the files' names.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "fileio/file_access.h"
#include "input/spill_queue.h"
#include "support/run_helpers.h"
#include "tokens/run_context.h"

namespace mrxt::test {
namespace {

// The fields are minute, second and hundredths. A spill file name strings them behind QX without
// padding, so 7, 5, 3 gives QX753.TMP and 12, 34, 56 gives QX123456.TMP; the hour has no part in
// it.
TimeOfDay at10h07m05s03() { return {7, 5, 3}; }
TimeOfDay at10h12m34s56() { return {12, 34, 56}; }
TimeOfDay at10h07m05s99() { return {7, 5, 99}; }

// The k-th byte pushed (1-based), varied enough that any reordering shows.
uint8_t nth(int k) { return static_cast<uint8_t>((k * 13 + k / 256) & 0xFF); }

// Each test gets its own context and an empty directory, with a clock that stands still so that
// file names can be foretold. Only the path of the intermediate file is set; the file itself is
// not created, so it does not show among the directory's entries.
class SpillQueueTest : public ::testing::Test {
protected:
    void SetUp() override {
        LocalInit(rc->heap, 65536);
        rc->files.clock = at10h07m05s03;
        setIntermediatePath(dir.file("MRX99INT.TMP"));
    }

    // Tests may leave queues behind: they are destroyed here first, and only then must the live
    // count and the heap blocks be back at zero.
    void TearDown() override {
        destroyAllSpillQueues(*rc);
        EXPECT_EQ(rc->spill.liveCount, 0);
        EXPECT_EQ(rc->heap.liveBlocks, 0u);
    }

    void setIntermediatePath(const std::string& path) {
        std::snprintf(rc->state.intermediatePath, sizeof rc->state.intermediatePath, "%s", path.c_str());
    }

    // Both ends are included, and k goes on counting across calls, so a later call must start
    // where the queue's contents end for expectPops to match. A failed ASSERT leaves only this
    // helper, not the test.
    void pushCount(int16_t queue, int from, int to) {
        for (int k = from; k <= to; ++k) ASSERT_EQ(pushSpillByte(*rc, nth(k), queue), 0) << k;
    }

    // Pops `count` bytes and checks they are the k-th pushed for k = from, from - 1, ...
    void expectPops(int16_t queue, int from, int count) {
        for (int i = 0; i < count; ++i) ASSERT_EQ(popSpillByte(*rc, queue), nth(from - i)) << "pop " << i;
    }

    // Lists whatever stands in the directory, so files and directories a test plants there are
    // counted too.
    std::vector<std::string> spillFiles() const { return dir.entries(); }

    std::unique_ptr<RunContext> rc = std::make_unique<RunContext>();
    TempDir dir;
};

TEST_F(SpillQueueTest, HoldsCapacityLessOneInMemory) {
    int16_t q = createSpillQueue(*rc, 2048);
    ASSERT_EQ(q, 0);
    // The heap is charged the block and 100 bytes more: 2048 + 100 = 2148.
    EXPECT_EQ(rc->heap.used, 2148u);
    pushCount(q, 1, 2047);
    EXPECT_TRUE(spillFiles().empty());
    expectPops(q, 2047, 2047);
    EXPECT_EQ(popSpillByte(*rc, q), -1);
    // A second pop on the empty queue must not move its position below the start; the pushes that
    // follow would show it.
    EXPECT_EQ(popSpillByte(*rc, q), -1);
    EXPECT_EQ(rc->spill.liveCount, 1) << "an empty queue lives until it is destroyed";
    // It can be used again after running empty.
    pushCount(q, 1, 3);
    expectPops(q, 3, 3);
    EXPECT_EQ(rc->files.calls[static_cast<int>(FileOp::open)], 0u);
}

TEST_F(SpillQueueTest, FullBlockMovesItsNewerHalfToAFile) {
    int16_t q = createSpillQueue(*rc, 2048);
    // The 2048th push finds 2047 bytes in the block. It writes bytes 1024 to 2047 to the file
    // first and then stores its own, leaving 1 to 1023 and 2048 in memory.
    pushCount(q, 1, 2048);
    ASSERT_EQ(spillFiles(), std::vector<std::string>{"QX753.TMP"});
    const std::string chunk = readFile(dir.file("QX753.TMP"));
    ASSERT_EQ(chunk.size(), 1024u);
    for (int k = 1024; k <= 2047; ++k) ASSERT_EQ(static_cast<uint8_t>(chunk[k - 1024]), nth(k)) << k;
    struct stat st;
    ASSERT_EQ(::stat(dir.file("QX753.TMP").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u) << "spill files are private";

    // This pop empties the upper half, and the chunk is read back within the same call, not at the
    // next pop. That is why the file is already gone.
    EXPECT_EQ(popSpillByte(*rc, q), nth(2048));
    EXPECT_TRUE(spillFiles().empty()) << "the last chunk read back removes the file";
    expectPops(q, 2047, 2047);
    EXPECT_EQ(popSpillByte(*rc, q), -1);
}

TEST_F(SpillQueueTest, FileIsAStackOfChunks) {
    int16_t q = createSpillQueue(*rc, 2048);
    // Chunks leave at pushes 2048, 3072 and 4096, and the next would leave at 5120. So 5000 pushes
    // make three chunks of 1024 bytes, with bytes 4096 to 5000 above the older half in memory.
    pushCount(q, 1, 5000);
    ASSERT_EQ(spillFiles(), std::vector<std::string>{"QX753.TMP"});
    const std::string file = readFile(dir.file("QX753.TMP"));
    ASSERT_EQ(file.size(), 3072u);
    // Chunk k holds the bytes 1024 + 1024k to 2047 + 1024k.
    for (int i = 0; i < 3072; ++i) ASSERT_EQ(static_cast<uint8_t>(file[i]), nth(1024 + i)) << i;

    // Chunk 0 comes back at the 2953rd pop: 905 + 1024 + 1024 bytes after the start.
    expectPops(q, 5000, 2952);
    EXPECT_EQ(spillFiles().size(), 1u);
    // Byte 2048 is the last one above chunk 0, so popping it reads that chunk back and leaves
    // bytes 1 to 2047, all in memory.
    expectPops(q, 5000 - 2952, 1);
    EXPECT_TRUE(spillFiles().empty());
    expectPops(q, 5000 - 2953, 5000 - 2953);
    EXPECT_EQ(popSpillByte(*rc, q), -1);
}

TEST_F(SpillQueueTest, OverflowAfterDrainingMakesAFreshFile) {
    int16_t q = createSpillQueue(*rc, 2048);
    pushCount(q, 1, 2048);
    expectPops(q, 2048, 1);
    ASSERT_TRUE(spillFiles().empty());
    // The name is made when a file is created, not when the queue is, so the changed clock shows
    // in the second file.
    rc->files.clock = at10h12m34s56;
    pushCount(q, 2048, 2100);
    EXPECT_EQ(spillFiles(), std::vector<std::string>{"QX123456.TMP"});
    expectPops(q, 2100, 2100);
}

TEST_F(SpillQueueTest, SeventyFourQueuesAtMost) {
    std::vector<int16_t> ids;
    // At 64 + 100 = 164 bytes each, the heap of 65536 has room for 399 queues, so it is the slot
    // table that runs out and not the memory.
    for (int i = 0; i < kSpillSlots; ++i) ids.push_back(createSpillQueue(*rc, 64));
    for (int i = 0; i < kSpillSlots; ++i) EXPECT_EQ(ids[static_cast<size_t>(i)], i);
    const uint32_t used = rc->heap.used;
    EXPECT_EQ(createSpillQueue(*rc, 64), -1);
    EXPECT_EQ(rc->heap.used, used) << "a refused queue takes no memory";
    EXPECT_EQ(rc->spill.liveCount, kSpillSlots);

    destroySpillQueue(*rc, 17);
    destroySpillQueue(*rc, 5);
    EXPECT_EQ(rc->spill.liveCount, kSpillSlots - 2);
    // The lowest free slot is given out first: 5 comes before 17 although 17 was freed earlier.
    EXPECT_EQ(createSpillQueue(*rc, 64), 5);
    EXPECT_EQ(createSpillQueue(*rc, 64), 17);
    EXPECT_EQ(createSpillQueue(*rc, 64), -1);
    // Queues stay apart.
    pushCount(3, 1, 10);
    pushCount(4, 101, 105);
    expectPops(3, 10, 10);
    expectPops(4, 105, 5);
}

TEST_F(SpillQueueTest, InvalidIdentifiersChangeNothing) {
    // One identifier below the table, two inside it whose slots hold no queue, and two past its
    // end. Destroying any of them returns 0, while push and pop return -1.
    for (int16_t id : {int16_t{-1}, int16_t{0}, int16_t{73}, int16_t{74}, int16_t{1000}}) {
        EXPECT_EQ(popSpillByte(*rc, id), -1);
        EXPECT_EQ(pushSpillByte(*rc, 1, id), -1);
        EXPECT_EQ(destroySpillQueue(*rc, id), 0);
    }
    EXPECT_EQ(rc->spill.liveCount, 0);
}

// The block steps down by 128 while memory is short; its size shows in how
// many bytes the queue holds before its first file.
TEST_F(SpillQueueTest, ShortMemoryStepsTheBlockDown) {
    struct Case {
        uint32_t budget;
        int capacity;  // 0: no queue
    };
    // Each budget must cover the block and its 100 bytes. With 1000, 1024 + 100 is too much and
    // 896 + 100 = 996 fits. 228 just covers the smallest block of 128, and with 227 the next step
    // down would be 0, so no queue is made.
    const Case cases[] = {{2148, 2048}, {2147, 1920}, {1000, 896}, {228, 128}, {227, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.budget);
        // Starting the heap anew is possible here because the queue of the round before was
        // destroyed; that also frees slot 0, which the check below expects again.
        LocalInit(rc->heap, c.budget);
        int16_t q = createSpillQueue(*rc, 2048);
        if (c.capacity == 0) {
            EXPECT_EQ(q, -1);
            EXPECT_EQ(rc->spill.liveCount, 0);
            continue;
        }
        ASSERT_EQ(q, 0);
        EXPECT_EQ(rc->heap.used, static_cast<uint32_t>(c.capacity + 100));
        pushCount(q, 1, c.capacity - 1);
        EXPECT_TRUE(spillFiles().empty());
        pushCount(q, c.capacity, c.capacity);
        // A chunk is half the block actually obtained, not half the size asked for: 960 bytes for
        // a block of 1920, 64 for one of 128.
        EXPECT_EQ(fileSize(*rc, dir.file("QX753.TMP").c_str()), c.capacity / 2);
        expectPops(q, c.capacity, c.capacity);
        destroySpillQueue(*rc, q);
    }
}

TEST_F(SpillQueueTest, DestroyRemovesTheFileOnlyWhenThereIsOne) {
    int16_t withFile = createSpillQueue(*rc, 2048);
    int16_t withoutFile = createSpillQueue(*rc, 2048);
    // 3000 pushes spill once, at the 2048th; a second chunk would need 3072. The other queue stays
    // in memory with its 100 bytes.
    pushCount(withFile, 1, 3000);
    pushCount(withoutFile, 1, 100);
    ASSERT_EQ(spillFiles().size(), 1u);
    // Counting the calls shows that no removal is even tried for a queue without a file, which the
    // directory listing alone could not tell.
    const uint32_t removes = rc->files.calls[static_cast<int>(FileOp::remove)];
    destroySpillQueue(*rc, withoutFile);
    EXPECT_EQ(rc->files.calls[static_cast<int>(FileOp::remove)], removes);
    destroySpillQueue(*rc, withFile);
    EXPECT_TRUE(spillFiles().empty());
    EXPECT_EQ(rc->spill.liveCount, 0);
}

TEST_F(SpillQueueTest, EndOfRunDestroysEveryQueueWithItsFile) {
    for (int i = 0; i < 3; ++i) {
        // The first queue takes QX753.TMP and the second QX123456.TMP. The third finds the first
        // name taken and moves on to QX754.TMP, so three files stand side by side.
        rc->files.clock = i == 1 ? at10h12m34s56 : at10h07m05s03;
        int16_t q = createSpillQueue(*rc, 2048);
        pushCount(q, 1, 2048);
    }
    EXPECT_EQ(spillFiles().size(), 3u);
    // TearDown calls this again, so it must also cope with a table that has no queues left.
    destroyAllSpillQueues(*rc);
    EXPECT_TRUE(spillFiles().empty());
    EXPECT_EQ(rc->spill.liveCount, 0);
}

TEST_F(SpillQueueTest, ExistingFilesOfTheSameNameAreNeverEmptied) {
    writeFile(dir.file("QX753.TMP"), "keep me");
    // A directory does not count as a taken name, but it cannot be created over.
    ASSERT_EQ(::mkdir(dir.file("QX754.TMP").c_str(), 0700), 0);
    int16_t q = createSpillQueue(*rc, 2048);
    pushCount(q, 1, 2048);
    EXPECT_EQ(readFile(dir.file("QX753.TMP")), "keep me");
    // The look-up passes over 753, creation fails on the directory at 754, and the search goes on
    // to 755. A taken name is no error, so the status stays 0.
    EXPECT_EQ(fileSize(*rc, dir.file("QX755.TMP").c_str()), 1024);
    expectPops(q, 2048, 2048);
    EXPECT_EQ(spillFiles(), (std::vector<std::string>{"QX753.TMP", "QX754.TMP"}));
    EXPECT_EQ(rc->state.statusCode, 0);
}

// Every spill file failure is loud: a write side failure latches 4, a read
// side failure 2, and the queue goes on giving back what it still holds.
TEST_F(SpillQueueTest, SpillFileThatCannotBeCreatedLatchesAWriteError) {
    setIntermediatePath(dir.file("missing/MRX99INT.TMP"));
    int16_t q = createSpillQueue(*rc, 2048);
    pushCount(q, 1, 2047);
    // The byte whose push fails is not kept: the block still holds bytes 1 to 2047, and the pops
    // below start at 2047.
    EXPECT_EQ(pushSpillByte(*rc, nth(2048), q), statusWriteError);
    EXPECT_EQ(rc->state.statusCode, statusWriteError);
    EXPECT_EQ(rc->state.cancelFlag, 1);
    expectPops(q, 2047, 2047);
    EXPECT_EQ(popSpillByte(*rc, q), -1);
}

TEST_F(SpillQueueTest, AllNamesTakenLatchesAWriteError) {
    // These are all the names the standing clock can lead to, since only the hundredths, 0 to 99,
    // vary between tries.
    for (int h = 0; h < 100; ++h) writeFile(dir.file("QX75" + std::to_string(h) + ".TMP"), "x");
    int16_t q = createSpillQueue(*rc, 2048);
    pushCount(q, 1, 2047);
    EXPECT_EQ(pushSpillByte(*rc, 0, q), statusWriteError);
    EXPECT_EQ(spillFiles().size(), 100u);
    for (const std::string& name : spillFiles()) EXPECT_EQ(readFile(dir.file(name)), "x") << name;
}

TEST_F(SpillQueueTest, FailedChunkWriteLeavesNoFileBehind) {
    for (FileOp op : {FileOp::write, FileOp::writeNothing, FileOp::close}) {
        SCOPED_TRACE(static_cast<int>(op));
        // The first hard code stays latched, so without this reset the status check below would
        // pass on the code left by the round before.
        rc->state.statusCode = 0;
        rc->files.failOp = op;
        // Calls are counted over the whole run, so the failure is set for the next one. A write
        // that writes nothing is counted among the writes and has no count of its own here.
        rc->files.failAt = rc->files.calls[static_cast<int>(op == FileOp::writeNothing ? FileOp::write : op)] + 1;
        int16_t q = createSpillQueue(*rc, 2048);
        pushCount(q, 1, 2047);
        EXPECT_EQ(pushSpillByte(*rc, 0, q), statusWriteError);
        EXPECT_EQ(rc->state.statusCode, statusWriteError);
        EXPECT_TRUE(spillFiles().empty());
        expectPops(q, 2047, 2047);
        destroySpillQueue(*rc, q);
    }
}

TEST_F(SpillQueueTest, VanishedSpillFileIsNotRecreated) {
    int16_t q = createSpillQueue(*rc, 2048);
    pushCount(q, 1, 2048);
    ASSERT_EQ(::unlink(dir.file("QX753.TMP").c_str()), 0);
    // The next chunk would land behind a hole of zeros in a new file.
    pushCount(q, 2049, 3071);
    // Bytes 1 to 1023 and 2048 to 3071 fill the block again, so this push needs the file for a
    // second chunk. It must open the existing file without creating it, and fails.
    EXPECT_EQ(pushSpillByte(*rc, nth(3072), q), statusWriteError);
    EXPECT_TRUE(spillFiles().empty());
    // Reading the first chunk back fails too.
    expectPops(q, 3071, 1024);
    EXPECT_EQ(rc->state.statusCode, statusWriteError) << "the first hard code stays";
    EXPECT_EQ(rc->state.cancelFlag, 1);
}

TEST_F(SpillQueueTest, FailedChunkReadLatchesAReadErrorAndKeepsTheOlderHalf) {
    int16_t q = createSpillQueue(*rc, 2048);
    // Leaves three chunks in the file, and bytes 1 to 1023 and 4096 in memory.
    pushCount(q, 1, 4096);
    rc->files.failOp = FileOp::read;
    rc->files.failAt = 1;
    expectPops(q, 4096, 1);  // position 1024: the newest chunk is due
    EXPECT_EQ(rc->state.statusCode, statusReadError);
    EXPECT_EQ(rc->state.cancelFlag, 1);
    EXPECT_TRUE(spillFiles().empty()) << "the chunks are given up and the file removed";
    // Bytes 1024 to 4095 went with the file, so the pops jump from 4096 to 1023. The pop that met
    // the failure still returned its own byte.
    expectPops(q, 1023, 1023);
    EXPECT_EQ(popSpillByte(*rc, q), -1);
}

struct NameCase {
    const char* path;
    const char* expected;
};

TEST_F(SpillQueueTest, NamesGoIntoTheDirectoryOfThePath) {
    // The directory reaches through the last backslash, slash or colon, whichever stands furthest
    // right, and is kept as written. A path without any of them gives the bare name.
    const NameCase cases[] = {
        {"C:\\WORK\\MRX99INT.TMP", "C:\\WORK\\QX753.TMP"},
        {"MRX99INT.TMP", "QX753.TMP"},
        {"A:MRX99INT.TMP", "A:QX753.TMP"},
        {"\\MRX99INT.TMP", "\\QX753.TMP"},
        {"/var/tmp/in.tmp", "/var/tmp/QX753.TMP"},
        {"a\\b/c:d/e", "a\\b/c:d/QX753.TMP"},
        {"x/y\\z", "x/y\\QX753.TMP"},
        {"C:\\WORK\\", "C:\\WORK\\QX753.TMP"},
        {"", "QX753.TMP"},
    };
    for (const NameCase& c : cases) {
        char name[kPathCapacity];
        EXPECT_TRUE(makeSpillFileName(*rc, c.path, name, sizeof name)) << c.path;
        EXPECT_STREQ(name, c.expected);
    }
    char name[kPathCapacity];
    rc->files.clock = at10h12m34s56;
    ASSERT_TRUE(makeSpillFileName(*rc, "C:\\WORK\\MRX99INT.TMP", name, sizeof name));
    EXPECT_STREQ(name, "C:\\WORK\\QX123456.TMP");
}

TEST_F(SpillQueueTest, TakenNamesAdvanceTheHundredths) {
    const std::string base = dir.path() + "/";
    char name[kPathCapacity];
    writeFile(base + "QX753.TMP", "");
    ASSERT_TRUE(makeSpillFileName(*rc, (base + "in").c_str(), name, sizeof name));
    EXPECT_EQ(std::string(name), base + "QX754.TMP");

    rc->files.clock = at10h07m05s99;
    // With 99 taken, the next try is 0 and the minute and second stay as they are: QX750.TMP, with
    // no carry to second 6.
    writeFile(base + "QX7599.TMP", "");
    ASSERT_TRUE(makeSpillFileName(*rc, (base + "in").c_str(), name, sizeof name));
    EXPECT_EQ(std::string(name), base + "QX750.TMP") << "the hundredths wrap to 0";

    for (int h = 0; h < 100; ++h) writeFile(base + "QX75" + std::to_string(h) + ".TMP", "");
    EXPECT_FALSE(makeSpillFileName(*rc, (base + "in").c_str(), name, sizeof name));
    // After a failure the buffer holds only the directory and the prefix, so callers must go by
    // the result and not use the name.
    EXPECT_EQ(std::string(name), base + "QX");
}

TEST_F(SpillQueueTest, NamesThatDoNotFitAreRefusedNotCut) {
    char name[kPathCapacity];
    // The longest name, "QX" and six digits and ".TMP", must fit behind the directory.
    EXPECT_TRUE(makeSpillFileName(*rc, "in", name, 13));
    // The directory "d/" takes 2 characters, the longest name 12 and the terminator 1, so 15 bytes
    // are needed, even though the name made at this clock is shorter.
    EXPECT_FALSE(makeSpillFileName(*rc, "d/in", name, 14));
    EXPECT_TRUE(makeSpillFileName(*rc, "d/in", name, 15));
    // The directory is kPathCapacity - 12 characters long with its slash; with 12 for the name and
    // 1 for the terminator that is one byte too many. Dropping one character makes it fit exactly.
    const std::string longDirectory = std::string(kPathCapacity - 13, 'd') + "/";
    EXPECT_FALSE(makeSpillFileName(*rc, (longDirectory + "in").c_str(), name, sizeof name));
    EXPECT_TRUE(makeSpillFileName(*rc, (longDirectory.substr(1) + "in").c_str(), name, sizeof name));
    // A size of 0 leaves no room even for a terminator, and must be refused.
    EXPECT_FALSE(makeSpillFileName(*rc, "in", name, 0));
}

}  // namespace
}  // namespace mrxt::test
