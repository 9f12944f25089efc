// The budgeted heap, the file services' fault seam and the file access layer:
// the four open modes, directories, literal names, look-ups and deletion.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "fileio/file_access.h"
#include "platform/file_services.h"
#include "platform/local_heap.h"
#include "support/run_helpers.h"
#include "tokens/run_context.h"

namespace mrxt {
namespace {

using test::exists;
using test::readFile;
using test::TempDir;
using test::writeFile;

// The budget counts requested bytes: 600 and 400 fill 1000 exactly, so neither padding nor
// bookkeeping is charged to `used`.
TEST(LocalHeap, KeepsToItsBudgetAndGivesBackWhatIsReleased) {
    LocalHeap heap;
    LocalInit(heap, 1000);
    void* a = LocalAlloc(heap, 600);
    ASSERT_NE(a, nullptr);
    // 600 + 401 is 1001, one byte over, so the request is refused. The next one, for 400, shows
    // that a refusal takes nothing from the budget.
    EXPECT_EQ(LocalAlloc(heap, 401), nullptr);
    void* b = LocalAlloc(heap, 400);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(heap.used, 1000u);
    EXPECT_EQ(heap.liveBlocks, 2u);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(a) % 16, 0u);
    // Both blocks are filled to their full length before any release, so blocks that overlap or
    // are too short have a chance to upset the frees that follow.
    std::memset(a, 0xAA, 600);
    std::memset(b, 0xBB, 400);
    LocalFree(heap, a);
    EXPECT_EQ(heap.used, 400u);
    // 400 bytes are still in use, so these 600 fit only if the release of `a` was credited in
    // full.
    void* c = LocalAlloc(heap, 600);
    ASSERT_NE(c, nullptr);
    LocalFree(heap, b);
    LocalFree(heap, c);
    // Releasing null is allowed and must leave both counters as they are, which the two checks
    // below confirm at zero.
    LocalFree(heap, nullptr);
    EXPECT_EQ(heap.used, 0u);
    EXPECT_EQ(heap.liveBlocks, 0u);
    // The peak keeps the highest use reached and does not fall with the releases.
    EXPECT_EQ(heap.peak, 1000u);
    // A refusal for lack of budget is not an injected fault, so it must not set this flag.
    EXPECT_FALSE(heap.faultMet);
}

// Allocations are counted from 1. With failAt at 2, a single fault gives success, failure,
// success, success; a persistent one keeps failing from the second on.
TEST(LocalHeap, FaultSeamFailsTheChosenAllocation) {
    struct Case {
        bool persistent;
        bool succeeds[4];
    };
    const Case cases[] = {{false, {true, false, true, true}}, {true, {true, false, false, false}}};
    for (const Case& c : cases) {
        LocalHeap heap;
        LocalInit(heap, 65536);
        heap.failAt = 2;
        heap.failPersistent = c.persistent;
        for (int i = 0; i < 4; ++i) {
            void* p = LocalAlloc(heap, 10);
            EXPECT_EQ(p != nullptr, c.succeeds[i]) << "allocation " << i + 1 << " persistent " << c.persistent;
            // Releasing in each round keeps use at 10 bytes or less, so the budget cannot cause a
            // failure here. After an injected failure `p` is null, and releasing it must be
            // harmless.
            LocalFree(heap, p);
        }
        EXPECT_TRUE(heap.faultMet);
        EXPECT_EQ(heap.used, 0u);
    }
}

TEST(LocalHeap, ReleaseAllFreesWhatALeakLeftBehind) {
    LocalHeap heap;
    LocalInit(heap, 5000);
    void* a = LocalAlloc(heap, 100);
    void* b = LocalAlloc(heap, 200);
    void* c = LocalAlloc(heap, 300);
    LocalFree(heap, b);  // a block in the middle of the list
    (void)a;
    (void)c;
    // The result is the number of blocks still live: three were allocated and `b` was released,
    // which leaves two.
    EXPECT_EQ(LocalReleaseAll(heap), 2u);
    EXPECT_EQ(heap.used, 0u);
    EXPECT_EQ(heap.liveBlocks, 0u);
    EXPECT_EQ(LocalReleaseAll(heap), 0u);
    // A request for the whole budget succeeds only if the earlier leaks were fully credited back.
    EXPECT_NE(LocalAlloc(heap, 5000), nullptr);
    EXPECT_EQ(LocalReleaseAll(heap), 1u);
}

struct FileFixture : ::testing::Test {
    TempDir dir;
    std::unique_ptr<RunContext> rc = std::make_unique<RunContext>();
    std::string path(const std::string& name) const { return dir.file(name); }
    void TearDown() override {
        // The counts are compared before platformCloseAll, because that call evens them out and
        // would hide a leak. Tests that make their own FileServices are not covered by this check
        // and compare the counts themselves where it matters.
        EXPECT_EQ(rc->files.opened, rc->files.closed) << "a file was left open";
        platformCloseAll(rc->files);
    }
};

TEST_F(FileFixture, FaultSeamFailsTheChosenCallOfItsKind) {
    struct Case {
        FileOp op;
        bool persistent;
    };
    const Case cases[] = {{FileOp::open, false}, {FileOp::open, true},  {FileOp::read, false},
                          {FileOp::write, true}, {FileOp::seek, false}, {FileOp::remove, false}};
    for (const Case& c : cases) {
        // Fresh services for each case start the call counts anew, so failAt = 2 always means the
        // second round of the loop below.
        FileServices fs;
        fs.failOp = c.op;
        fs.failAt = 2;
        fs.failPersistent = c.persistent;
        std::string name = path("seam");
        writeFile(name, "abc");
        bool failed[3];
        for (int i = 0; i < 3; ++i) {
            char buffer[4];
            switch (c.op) {
                case FileOp::open: {
                    int fd = platformOpen(fs, name.c_str(), O_RDONLY, 0);
                    failed[i] = fd < 0;
                    // In a failing round `fd` is negative. Closing it must not count as a close,
                    // or opened and closed would differ at the end of the case.
                    platformClose(fs, fd);
                    break;
                }
                case FileOp::remove:
                    // A successful removal takes the file away, so it is written again each round.
                    // Otherwise the third removal would fail because the file is missing, not
                    // because of the seam.
                    writeFile(name, "abc");
                    failed[i] = platformRemove(fs, name.c_str()) != 0;
                    break;
                default: {
                    int fd = platformOpen(fs, name.c_str(), O_RDWR, 0);
                    // Faults are counted by kind, so the opens that prepare a read, write or seek
                    // must succeed in all three rounds.
                    ASSERT_GE(fd, 0);
                    if (c.op == FileOp::read) failed[i] = platformRead(fs, fd, buffer, 3) < 0;
                    if (c.op == FileOp::write) failed[i] = platformWrite(fs, fd, "xyz", 3) < 0;
                    if (c.op == FileOp::seek) failed[i] = platformSeek(fs, fd, 1, SeekOrigin::start) < 0;
                    platformClose(fs, fd);
                }
            }
        }
        EXPECT_FALSE(failed[0]) << static_cast<int>(c.op);
        EXPECT_TRUE(failed[1]) << static_cast<int>(c.op);
        // The third call tells the two kinds of fault apart: it fails again when the fault is
        // persistent and works when it is not.
        EXPECT_EQ(failed[2], c.persistent) << static_cast<int>(c.op);
        EXPECT_TRUE(fs.faultMet);
        EXPECT_EQ(fs.opened, fs.closed);
    }
}

TEST_F(FileFixture, AWriteThatStoresNothingReturnsZero) {
    FileServices fs;
    fs.failOp = FileOp::writeNothing;
    fs.failAt = 1;
    std::string name = path("full");
    int fd = platformOpen(fs, name.c_str(), O_RDWR | O_CREAT, 0600);
    ASSERT_GE(fd, 0);
    // This fault reports zero bytes written instead of the -1 of an ordinary write failure, so
    // callers have to treat a short count as a case of its own.
    EXPECT_EQ(platformWrite(fs, fd, "abc", 3), 0);
    EXPECT_EQ(platformWrite(fs, fd, "abc", 3), 3);
    platformClose(fs, fd);
    // A single "abc" shows that the first write stored nothing and did not move the file position.
    EXPECT_EQ(readFile(name), "abc");
}

TEST_F(FileFixture, AFailedCloseStillReleasesAndCloseAllEndsLeaks) {
    FileServices fs;
    fs.failOp = FileOp::close;
    fs.failAt = 1;
    writeFile(path("a"), "a");
    int fd = platformOpen(fs, path("a").c_str(), O_RDONLY, 0);
    EXPECT_EQ(platformClose(fs, fd), -1);
    EXPECT_EQ(fs.closed, 1u);
    // fcntl with F_GETFD fails on a descriptor that is not open, so this asks the system itself
    // and does not rely on the counters.
    EXPECT_LT(::fcntl(fd, F_GETFD), 0) << "the descriptor is still open";

    int leaked1 = platformOpen(fs, path("a").c_str(), O_RDONLY, 0);
    int leaked2 = platformOpen(fs, path("a").c_str(), O_RDONLY, 0);
    // The descriptor whose close reported failure was already released, so just the two leaked
    // ones are counted.
    EXPECT_EQ(platformCloseAll(fs), 2u);
    EXPECT_EQ(fs.opened, fs.closed);
    EXPECT_LT(::fcntl(leaked1, F_GETFD), 0);
    EXPECT_LT(::fcntl(leaked2, F_GETFD), 0);
}

// Each mode on an existing file holding "abc" and on a missing one; "XY" is
// written at the start (where the mode allows writing).
TEST_F(FileFixture, OpenModes) {
    struct Case {
        int16_t mode;
        bool existing;
        bool opens;
        const char* after;  // nullptr: the file does not exist afterwards
    };
    // On "abc", mode 2 empties the file first (XY), mode 3 overwrites from the start (XYc) and
    // mode 4 appends (abcXY). The out-of-range modes 0, 7 and -1 behave like mode 1: read-only,
    // and no file is created.
    const Case cases[] = {
        {1, true, true, "abc"},     {1, false, false, nullptr}, {2, true, true, "XY"},
        {2, false, true, "XY"},     {3, true, true, "XYc"},     {3, false, true, "XY"},
        {4, true, true, "abcXY"},   {4, false, true, "XY"},     {0, true, true, "abc"},
        {7, false, false, nullptr}, {-1, true, true, "abc"},
    };
    for (const Case& c : cases) {
        for (bool firstOpenFails : {false, true}) {
            // Modes 3 and 4 fall back to creating the file when the first open
            // fails; an existing file must still not be emptied.
            if (firstOpenFails && c.mode != 3 && c.mode != 4) continue;
            // Each combination gets its own name, such as "mode3ef", so a file left by one pass
            // cannot turn up as the missing file of another.
            std::string name = path("mode" + std::to_string(c.mode) + (c.existing ? "e" : "m") +
                                    (firstOpenFails ? "f" : ""));
            if (c.existing) writeFile(name, "abc");
            rc->files.failOp = FileOp::open;
            // `rc` is shared by all passes and its open count keeps running, so the fault is set
            // relative to it: after 5 opens, failAt becomes 6. Zero means no fault.
            rc->files.failAt = firstOpenFails ? rc->files.calls[static_cast<int>(FileOp::open)] + 1 : 0;
            FileHandle h = openFile(*rc, name.c_str(), c.mode);
            rc->files.failAt = 0;
            EXPECT_EQ(h != kNoFile, c.opens) << "mode " << c.mode;
            if (h != kNoFile) {
                int32_t written = fileWrite(*rc, h, "XY", 2);
                bool writable = c.mode >= 2 && c.mode <= 4;
                // A read-only handle still opens, but the write through it must not report 2
                // bytes.
                EXPECT_EQ(written == 2, writable) << "mode " << c.mode;
                EXPECT_EQ(fileClose(*rc, h), 0);
            }
            if (c.after == nullptr) {
                EXPECT_FALSE(exists(name)) << "mode " << c.mode;
            } else {
                EXPECT_EQ(readFile(name), c.after) << "mode " << c.mode << (firstOpenFails ? ", first open failed" : "");
            }
        }
    }
}

TEST_F(FileFixture, ReadSeekAndEndOfFile) {
    writeFile(path("r"), "hello");
    FileHandle h = openFile(*rc, path("r").c_str(), kOpenReadOnly);
    ASSERT_NE(h, kNoFile);
    char buffer[8] = {};
    EXPECT_EQ(fileSeek(*rc, h, 1, SeekOrigin::start), 1);
    // From offset 1 of "hello" 4 bytes remain, so a request for 8 returns 4. The buffer began
    // zeroed, which ends the string for the comparison below.
    EXPECT_EQ(fileRead(*rc, h, buffer, 8), 4);
    EXPECT_STREQ(buffer, "ello");
    // At the end of the file a read returns 0, distinct from the -1 of a failure.
    EXPECT_EQ(fileRead(*rc, h, buffer, 8), 0);
    // Offsets count from the origin given: 5 - 2 is 3, then 3 - 1 is 2. The next seek would land
    // at -8, before the start, and is refused with -1.
    EXPECT_EQ(fileSeek(*rc, h, -2, SeekOrigin::end), 3);
    EXPECT_EQ(fileSeek(*rc, h, -1, SeekOrigin::current), 2);
    EXPECT_EQ(fileSeek(*rc, h, -10, SeekOrigin::current), -1);
    fileClose(*rc, h);
    EXPECT_EQ(fileRead(*rc, kNoFile, buffer, 1), -1);
    EXPECT_EQ(fileWrite(*rc, kNoFile, buffer, 1), -1);
    EXPECT_EQ(fileClose(*rc, kNoFile), -1);
}

TEST_F(FileFixture, DirectoriesAreNeverOpenedNorFound) {
    std::string sub = path("sub");
    ASSERT_EQ(::mkdir(sub.c_str(), 0700), 0);
    for (int16_t mode = 1; mode <= 4; ++mode) {
        // POSIX open accepts a directory for reading, so a plain open would let mode 1 through;
        // the layer has to refuse it.
        EXPECT_EQ(openFile(*rc, sub.c_str(), mode), kNoFile) << "mode " << mode;
    }
    EXPECT_EQ(fileSize(*rc, sub.c_str()), 0);
    EXPECT_EQ(fileExists(*rc, sub.c_str()), -1);
    EXPECT_EQ(openFileExclusive(*rc, sub.c_str()), kNoFile);
}

TEST_F(FileFixture, NamesAreLiteral) {
    writeFile(path("a.tmp"), "12345");
    // "a.tmp" would match both patterns below if they were expanded, giving size 5 and a found
    // file.
    EXPECT_EQ(fileSize(*rc, path("*.tmp").c_str()), 0);
    EXPECT_EQ(fileExists(*rc, path("*.tmp").c_str()), -1);
    EXPECT_EQ(fileExists(*rc, path("?.tmp").c_str()), -1);
    writeFile(path("*"), "xy");
    EXPECT_EQ(fileSize(*rc, path("*").c_str()), 2);
    EXPECT_EQ(fileExists(*rc, path("*").c_str()), 0);
    // Deleting the file called "*" must remove that one entry and leave "a.tmp" in place.
    EXPECT_EQ(deleteFile(*rc, path("*").c_str()), 0);
    EXPECT_TRUE(exists(path("a.tmp")));
}

TEST_F(FileFixture, SizesExistenceAndDeletion) {
    writeFile(path("five"), "12345");
    writeFile(path("empty"), "");
    EXPECT_EQ(fileSize(*rc, path("five").c_str()), 5);
    // An empty file and a missing one both have size 0; fileExists is what tells them apart, with
    // 0 against -1.
    EXPECT_EQ(fileSize(*rc, path("empty").c_str()), 0);
    EXPECT_EQ(fileExists(*rc, path("empty").c_str()), 0);
    EXPECT_EQ(fileSize(*rc, path("missing").c_str()), 0);
    EXPECT_EQ(fileExists(*rc, path("missing").c_str()), -1);
    EXPECT_EQ(fileSize(*rc, ""), 0);
    EXPECT_EQ(deleteFile(*rc, path("five").c_str()), 0);
    EXPECT_FALSE(exists(path("five")));
    EXPECT_EQ(deleteFile(*rc, path("five").c_str()), -1);
}

TEST_F(FileFixture, ExclusiveCreationIsPrivateAndNeverReusesAName) {
    std::string name = path("spill");
    FileHandle h = openFileExclusive(*rc, name.c_str());
    ASSERT_NE(h, kNoFile);
    fileClose(*rc, h);
    struct stat st;
    ASSERT_EQ(::stat(name.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // The first handle is already closed, so it is the existing name, not an open file, that makes
    // the second creation fail.
    EXPECT_EQ(openFileExclusive(*rc, name.c_str()), kNoFile);
}

TEST_F(FileFixture, SameFileFollowsLinksNotSpelling) {
    writeFile(path("one"), "1");
    // Same content as "one", so a comparison by size or bytes would wrongly call the two the same
    // file.
    writeFile(path("two"), "1");
    ASSERT_EQ(::symlink(path("one").c_str(), path("link").c_str()), 0);
    EXPECT_TRUE(sameFile(path("one").c_str(), path("link").c_str()));
    EXPECT_TRUE(sameFile(path("one").c_str(), (dir.path() + "/./one").c_str()));
    EXPECT_FALSE(sameFile(path("one").c_str(), path("two").c_str()));
    EXPECT_FALSE(sameFile(path("one").c_str(), path("missing").c_str()));
    EXPECT_FALSE(sameFile("", ""));
}

}  // namespace
}  // namespace mrxt
