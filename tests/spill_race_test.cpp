// Spill files under a clock that stands still: a name that is taken, by a file
// or by anything else, is never opened, emptied, followed or deleted, also
// when another thread creates files of the same names at the same moment.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "fileio/file_access.h"
#include "input/spill_queue.h"
#include "support/run_helpers.h"
#include "tokens/run_context.h"

namespace mrxt::test {
namespace {

// 10:07:05.03: the first name tried is QX753.TMP, the next QX754.TMP.
TimeOfDay standingClock() { return {7, 5, 3}; }

uint8_t nth(int k) { return static_cast<uint8_t>((k * 29 + k / 253) & 0xFF); }

class SpillRace : public ::testing::Test {
protected:
    void SetUp() override {
        LocalInit(rc->heap, kDefaultHeapBudget);
        rc->files.clock = standingClock;
        std::snprintf(rc->state.intermediatePath, sizeof rc->state.intermediatePath, "%s",
                      dir.file("MRX99INT.TMP").c_str());
    }
    void TearDown() override {
        destroyAllSpillQueues(*rc);
        EXPECT_EQ(rc->heap.liveBlocks, 0u);
        EXPECT_EQ(rc->files.opened, rc->files.closed);
    }

    // Pushes enough bytes to move one chunk to a file and pops them all:
    // the name the spill file had, with its mode, and whether every byte
    // came back in order.
    struct Spilled {
        std::string name;
        unsigned mode = 0;
        bool bytesBack = false;
    };
    Spilled spillAndDrain(const std::set<std::string>& foreign) {
        Spilled s;
        int16_t q = createSpillQueue(*rc, 2048);
        EXPECT_GE(q, 0);
        for (int k = 1; k <= 2048; ++k) pushSpillByte(*rc, nth(k), q);
        for (const std::string& name : dir.entries()) {
            if (foreign.count(name) != 0) continue;
            struct stat st;
            if (::lstat(dir.file(name).c_str(), &st) == 0) {
                s.name = name;
                s.mode = st.st_mode & 07777;
            }
        }
        s.bytesBack = true;
        for (int k = 2048; k >= 1; --k) s.bytesBack = s.bytesBack && popSpillByte(*rc, q) == nth(k);
        s.bytesBack = s.bytesBack && popSpillByte(*rc, q) == -1;
        destroySpillQueue(*rc, q);
        return s;
    }

    std::unique_ptr<RunContext> rc = std::make_unique<RunContext>();
    TempDir dir;
};

struct Occupant {
    const char* what;
    std::function<void(const TempDir&)> plant;
    // What must still hold afterwards.
    std::function<void(const TempDir&)> check;
};

void removeEntry(const std::string& path) {
    if (::unlink(path.c_str()) != 0) ::rmdir(path.c_str());
}

std::string linkTarget(const std::string& path) {
    char buffer[4096];
    ssize_t n = ::readlink(path.c_str(), buffer, sizeof buffer);
    return n < 0 ? std::string() : std::string(buffer, static_cast<size_t>(n));
}

// Each occupies the first name. The links are what an attacker would plant:
// a spill file opened through one would write into, or empty, its target.
const Occupant kOccupants[] = {
    {"a file of the user's",
     [](const TempDir& d) {
         writeFile(d.file("QX753.TMP"), "keep me");
         ::chmod(d.file("QX753.TMP").c_str(), 0644);
     },
     [](const TempDir& d) {
         EXPECT_EQ(readFile(d.file("QX753.TMP")), "keep me");
         struct stat st;
         ASSERT_EQ(::stat(d.file("QX753.TMP").c_str(), &st), 0);
         EXPECT_EQ(st.st_mode & 0777, 0644u);
     }},
    {"a link to a file",
     [](const TempDir& d) {
         writeFile(d.file("victim"), "precious");
         ASSERT_EQ(::symlink(d.file("victim").c_str(), d.file("QX753.TMP").c_str()), 0);
     },
     [](const TempDir& d) {
         EXPECT_EQ(readFile(d.file("victim")), "precious");
         EXPECT_EQ(linkTarget(d.file("QX753.TMP")), d.file("victim"));
     }},
    // The look-up finds no file behind it; only the exclusive creation
    // sees that the name is taken. This is the moment of a race.
    {"a link to nothing yet",
     [](const TempDir& d) { ASSERT_EQ(::symlink(d.file("planted").c_str(), d.file("QX753.TMP").c_str()), 0); },
     [](const TempDir& d) {
         EXPECT_FALSE(exists(d.file("planted"))) << "a file was created through the link";
         EXPECT_EQ(linkTarget(d.file("QX753.TMP")), d.file("planted"));
     }},
    {"a named pipe", [](const TempDir& d) { ASSERT_EQ(::mkfifo(d.file("QX753.TMP").c_str(), 0600), 0); },
     [](const TempDir& d) {
         struct stat st;
         ASSERT_EQ(::lstat(d.file("QX753.TMP").c_str(), &st), 0);
         EXPECT_TRUE(S_ISFIFO(st.st_mode));
     }},
    {"a directory", [](const TempDir& d) { ASSERT_EQ(::mkdir(d.file("QX753.TMP").c_str(), 0700), 0); },
     [](const TempDir& d) {
         struct stat st;
         ASSERT_EQ(::lstat(d.file("QX753.TMP").c_str(), &st), 0);
         EXPECT_TRUE(S_ISDIR(st.st_mode));
     }},
};

TEST_F(SpillRace, ATakenFirstNameIsLeftAloneAndTheNextOneIsUsed) {
    for (const Occupant& o : kOccupants) {
        SCOPED_TRACE(o.what);
        TearDown();
        rc = std::make_unique<RunContext>();
        SetUp();
        o.plant(dir);
        std::set<std::string> before;
        for (const std::string& name : dir.entries()) before.insert(name);
        Spilled s = spillAndDrain(before);
        EXPECT_EQ(s.name, "QX754.TMP");
        EXPECT_EQ(s.mode, 0600u) << "spill files are the owner's alone";
        EXPECT_TRUE(s.bytesBack);
        EXPECT_EQ(rc->state.statusCode, 0);
        o.check(dir);
        // Draining removed the spill file and nothing else.
        std::vector<std::string> after = dir.entries();
        EXPECT_EQ(std::set<std::string>(after.begin(), after.end()), before);
        for (const std::string& name : before) removeEntry(dir.file(name));
    }
}

// Another thread creates the names the queue tries, exclusively, at the
// worst moment: after the queue's look-up found the name free and right
// before its own exclusive creation (the seam calls the rival there and waits
// for it). So the race happens every time, for the first 1 to 8 names: each
// taken name is given up, the rival's files keep what it wrote, and the queue
// spills under the next free name and gives every byte back.
struct Rival {
    int names = 0;  // how many of the names tried it takes
    std::vector<std::string> won;
    int spillOpens = 0;  // opens of spill file names the queue made
};

void rivalCreates(void* user, const char* path) {
    auto* rival = static_cast<Rival*>(user);
    const std::string name = std::string(path).substr(std::string(path).rfind('/') + 1);
    if (name.rfind("QX", 0) != 0) return;
    ++rival->spillOpens;
    if (static_cast<int>(rival->won.size()) >= rival->names) return;
    std::thread thread([rival, p = std::string(path)] {
        int fd = ::open(p.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd < 0) return;
        if (::write(fd, "rival", 5) == 5) rival->won.push_back(p);
        ::close(fd);
    });
    thread.join();
}

TEST_F(SpillRace, NamesCreatedByAnotherThreadAtTheSameMomentAreNeverTaken) {
    for (int taken = 1; taken <= 8; ++taken) {
        SCOPED_TRACE(taken);
        TearDown();
        rc = std::make_unique<RunContext>();
        SetUp();
        Rival rival;
        rival.names = taken;
        rc->files.beforeOpen = rivalCreates;
        rc->files.beforeOpenUser = &rival;
        int16_t q = createSpillQueue(*rc, 2048);
        ASSERT_GE(q, 0);
        for (int k = 1; k <= 2048; ++k) pushSpillByte(*rc, nth(k), q);  // the last one spills a chunk
        // The race happened at each name the rival took, and the queue's
        // file is the one behind them.
        ASSERT_EQ(static_cast<int>(rival.won.size()), taken);
        EXPECT_EQ(rival.spillOpens, taken + 1);
        std::set<std::string> theirs;
        for (const std::string& path : rival.won) theirs.insert(path.substr(path.rfind('/') + 1));
        std::vector<std::string> ours;
        for (const std::string& name : dir.entries()) {
            if (theirs.count(name) == 0) ours.push_back(name);
        }
        ASSERT_EQ(ours.size(), 1u) << "the queue's spill file";
        struct stat st;
        ASSERT_EQ(::lstat(dir.file(ours[0]).c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0600u);
        for (const std::string& path : rival.won) EXPECT_EQ(readFile(path), "rival") << path;
        bool inOrder = true;
        for (int k = 2048; k >= 1; --k) inOrder = inOrder && popSpillByte(*rc, q) == nth(k);
        EXPECT_TRUE(inOrder);
        EXPECT_EQ(popSpillByte(*rc, q), -1);
        EXPECT_EQ(rc->state.statusCode, 0);
        destroySpillQueue(*rc, q);
        for (const std::string& path : rival.won) EXPECT_EQ(readFile(path), "rival") << path;
        std::vector<std::string> left = dir.entries();
        EXPECT_EQ(std::set<std::string>(left.begin(), left.end()), theirs) << "only the rival's files stay";
        for (const std::string& name : left) ::unlink(dir.file(name).c_str());
        if (HasFailure()) return;
    }
}

}  // namespace
}  // namespace mrxt::test
