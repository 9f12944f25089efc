// The blocks between a run's files and the system: bytes read ahead and bytes
// written behind must give every caller exactly what direct calls give, and a
// failure to store held bytes must never pass for success.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <unistd.h>


#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "core/status.h"
#include "entry/entry_point.h"
#include "platform/file_services.h"
#include "support/run_helpers.h"

namespace mrxt {
namespace {

using test::exists;
using test::readFile;
using test::TempDir;
using test::writeFile;

std::string pattern(size_t length) {
    std::string s(length, '\0');
    for (size_t i = 0; i < length; ++i) s[i] = static_cast<char>((i * 7 + i / 251) & 0xFF);
    return s;
}

enum class Op { read, write, seekStart, seekCurrent, seekEnd, truncate };

struct Step {
    Op op;
    int32_t amount;  // bytes to read or write, or the offset or length
};

// What a call returned and, for a read, what it delivered.
struct Outcome {
    int64_t result;
    std::string bytes;
    bool operator==(const Outcome&) const = default;
};

Outcome apply(FileServices& fs, int fd, const Step& step, uint8_t fill) {
    switch (step.op) {
        case Op::read: {
            std::string buffer(static_cast<size_t>(step.amount), '\0');
            int32_t n = platformRead(fs, fd, buffer.data(), step.amount);
            buffer.resize(n > 0 ? static_cast<size_t>(n) : 0);
            return {n, buffer};
        }
        case Op::write: {
            std::string data(static_cast<size_t>(step.amount), static_cast<char>(fill));
            return {platformWrite(fs, fd, data.data(), step.amount), {}};
        }
        case Op::seekStart: return {platformSeek(fs, fd, step.amount, SeekOrigin::start), {}};
        case Op::seekCurrent: return {platformSeek(fs, fd, step.amount, SeekOrigin::current), {}};
        case Op::seekEnd: return {platformSeek(fs, fd, step.amount, SeekOrigin::end), {}};
        case Op::truncate: return {platformTruncate(fs, fd, step.amount), {}};
    }
    return {};
}

struct CacheFixture : ::testing::Test {
    TempDir dir;
    FileServices direct;
    FileServices cached;

    int open(FileServices& fs, const std::string& name) {
        int fd = platformOpen(fs, dir.file(name).c_str(), O_RDWR, 0600);
        EXPECT_GE(fd, 0) << name;
        return fd;
    }

    // Runs the steps on two copies of one file, one through direct calls and
    // one read ahead and written behind, and compares every result, what
    // each read delivered, and the files at the end.
    void compare(const std::string& start, const std::vector<Step>& steps, bool readAhead, bool writeBehind) {
        writeFile(dir.file("direct"), start);
        writeFile(dir.file("cached"), start);
        int a = open(direct, "direct");
        int b = open(cached, "cached");
        ASSERT_TRUE(!readAhead || platformReadAhead(cached, b));
        ASSERT_TRUE(!writeBehind || platformWriteBehind(cached, b));
        for (size_t i = 0; i < steps.size(); ++i) {
            uint8_t fill = static_cast<uint8_t>('A' + i % 26);
            Outcome want = apply(direct, a, steps[i], fill);
            Outcome got = apply(cached, b, steps[i], fill);
            ASSERT_EQ(got.result, want.result) << "step " << i;
            ASSERT_TRUE(got.bytes == want.bytes) << "step " << i;
            // Asking for the position empties the read-ahead block: ask only now
            // and then, so that writes also meet bytes read ahead.
            if (i % 4 != 3) continue;
            Outcome wantAt = apply(direct, a, {Op::seekCurrent, 0}, 0);
            Outcome gotAt = apply(cached, b, {Op::seekCurrent, 0}, 0);
            ASSERT_EQ(gotAt.result, wantAt.result) << "position after step " << i;
        }
        EXPECT_EQ(platformClose(direct, a), 0);
        EXPECT_EQ(platformClose(cached, b), 0);
        EXPECT_TRUE(readFile(dir.file("cached")) == readFile(dir.file("direct")));
    }
};

TEST_F(CacheFixture, SequentialReadsDeliverWhatDirectReadsDeliver) {
    // Requests of the streams' size, odd sizes, and one larger than the block,
    // through the end of the file and past it.
    std::vector<Step> steps;
    for (int32_t size : {8192, 8192, 1, 3, 70000, 8192, 65536, 8191, 8192, 8192, 8192, 8192, 8192, 8192})
        steps.push_back({Op::read, size});
    compare(pattern(200001), steps, true, false);
    compare("", {{Op::read, 8192}, {Op::read, 8192}}, true, false);
}

TEST_F(CacheFixture, MixedCallsSeeTheFileAsDirectCallsDo) {
    // Writing, reading back, seeking in every way and cutting, the way the
    // document is written and taken back, and at random.
    std::vector<Step> halves = {{Op::write, 1024},       {Op::write, 8192},     {Op::write, 8192},
                                {Op::seekCurrent, 0},    {Op::seekStart, 9216}, {Op::read, 8192},
                                {Op::seekStart, 9216},   {Op::write, 8192},     {Op::write, 5000},
                                {Op::truncate, 20000},   {Op::seekStart, 0},    {Op::write, 1024},
                                {Op::seekEnd, 0},        {Op::write, 100000},   {Op::seekEnd, -50},
                                {Op::read, 100}};
    for (bool readAhead : {false, true}) compare(std::string(), halves, readAhead, true);

    std::mt19937 random(20261230);
    std::vector<Step> steps;
    for (int i = 0; i < 600; ++i) {
        int32_t amount = static_cast<int32_t>(random() % 3 == 0 ? random() % 70000 : random() % 9000);
        Op op = static_cast<Op>(random() % 6);
        if (op == Op::seekCurrent) amount -= 35000;
        if (op == Op::seekEnd) amount = -amount % 20000;
        steps.push_back({op, amount});
    }
    for (int which = 0; which < 3; ++which) compare(pattern(150000), steps, which != 1, which != 0);
}

// Reads at the end of the input, which the streams repeat, ask the system
// once. The end stays remembered until the position is set again: bytes that
// another writer adds are read from there on, none skipped.
TEST_F(CacheFixture, AnEndOnceReachedIsRememberedUntilThePositionIsSet) {
    writeFile(dir.file("input"), "abc");
    int fd = open(cached, "input");
    ASSERT_TRUE(platformReadAhead(cached, fd));
    char buffer[8192];
    ASSERT_EQ(platformRead(cached, fd, buffer, sizeof buffer), 3);
    EXPECT_EQ(std::string(buffer, 3), "abc");
    EXPECT_EQ(platformRead(cached, fd, buffer, sizeof buffer), 0);

    int other = ::open(dir.file("input").c_str(), O_WRONLY | O_APPEND);
    ASSERT_GE(other, 0);
    ASSERT_EQ(::write(other, "def", 3), 3);
    ::close(other);
    EXPECT_EQ(platformRead(cached, fd, buffer, sizeof buffer), 0);
    EXPECT_EQ(platformSeek(cached, fd, 0, SeekOrigin::current), 3);
    ASSERT_EQ(platformRead(cached, fd, buffer, sizeof buffer), 3);
    EXPECT_EQ(std::string(buffer, 3), "def");
    EXPECT_EQ(platformRead(cached, fd, buffer, sizeof buffer), 0);
    EXPECT_EQ(platformClose(cached, fd), 0);
}

TEST_F(CacheFixture, HeldBytesThatCannotBeStoredFailEveryLaterCall) {
    // The full-disk device takes nothing: the bytes held are lost, and the
    // first look at them says so.
    FileServices fs;
    int full = platformOpen(fs, "/dev/full", O_WRONLY, 0);
    ASSERT_GE(full, 0);
    ASSERT_TRUE(platformWriteBehind(fs, full));
    std::string data(8192, 'x');
    EXPECT_EQ(platformWrite(fs, full, data.data(), 8192), 8192);
    EXPECT_EQ(platformWriteThrough(fs, full), -2);
    EXPECT_EQ(platformWrite(fs, full, data.data(), 8192), -1) << "written straight through afterwards";

    ASSERT_TRUE(platformWriteBehind(fs, full));
    for (int i = 0; i < 8; ++i) ASSERT_EQ(platformWrite(fs, full, data.data(), 8192), 8192);
    EXPECT_EQ(platformWrite(fs, full, data.data(), 8192), 0) << "the block is full and cannot be stored";
    EXPECT_EQ(platformWrite(fs, full, data.data(), 10), 0);
    EXPECT_EQ(platformSeek(fs, full, 0, SeekOrigin::start), -1);
    EXPECT_EQ(platformClose(fs, full), -1);
    EXPECT_EQ(fs.opened, fs.closed);

    // A descriptor that cannot be written at all: an error, not a full disk.
    writeFile(dir.file("read-only"), "abc");
    int ro = platformOpen(fs, dir.file("read-only").c_str(), O_RDONLY, 0);
    ASSERT_TRUE(platformWriteBehind(fs, ro));
    EXPECT_EQ(platformWrite(fs, ro, data.data(), 100), 100);
    EXPECT_EQ(platformRead(fs, ro, data.data(), 3), -1);
    EXPECT_EQ(platformWriteThrough(fs, ro), -1);
    EXPECT_EQ(platformRead(fs, ro, data.data(), 3), 3);
    EXPECT_EQ(platformClose(fs, ro), 0);
}

TEST_F(CacheFixture, OneDescriptorAtATimeIsWrittenBehind) {
    writeFile(dir.file("a"), "");
    writeFile(dir.file("b"), "");
    int a = open(cached, "a");
    int b = open(cached, "b");
    ASSERT_TRUE(platformWriteBehind(cached, a));
    EXPECT_FALSE(platformWriteBehind(cached, b));
    EXPECT_EQ(platformWrite(cached, b, "direct", 6), 6);
    EXPECT_EQ(readFile(dir.file("b")), "direct");
    EXPECT_EQ(platformWrite(cached, a, "held", 4), 4);
    EXPECT_EQ(readFile(dir.file("a")), "");
    EXPECT_EQ(platformClose(cached, a), 0);
    EXPECT_EQ(readFile(dir.file("a")), "held");
    EXPECT_TRUE(platformWriteBehind(cached, b)) << "free again once the first is closed";
    EXPECT_EQ(platformClose(cached, b), 0);
}

TEST(WholeRunOnAFullDisk, FailsAndKeepsTheInput) {
    // The document is small enough to be held whole until the closing.
    TempDir dir;
    std::string input = dir.file("in.tmp");
    writeFile(input, "Some text that never reaches the disk.");
    RunSettings settings;
    StatusCode code = runEntry(input.c_str(), "/dev/full", "", nullptr, settings, nullptr);
    EXPECT_NE(code, statusOk);
    EXPECT_NE(code, statusWarnings);
    EXPECT_TRUE(exists(input));
}

TEST(WholeRunOnAFullDisk, ADocumentStoredInPartNeverPassesAsComplete) {
    // A file size limit makes the system store part of a write and refuse
    // the rest, as a disk that fills up during the run does.
    TempDir dir;
    std::string input = dir.file("in.tmp");
    std::string text;
    while (text.size() < 200000) text += "Words enough for several blocks of the document. ";
    writeFile(input, text);
    std::string document = dir.file("out.doc");

    StatusCode code = statusOk;
    ASSERT_TRUE(test::withFileSizeLimit(30000, [&] {
        RunSettings settings;
        code = runEntry(input.c_str(), document.c_str(), "", nullptr, settings, nullptr);
    }));

    EXPECT_TRUE(code == statusDiskFull || code == statusWriteError) << code;
    EXPECT_TRUE(exists(input));
}

}  // namespace
}  // namespace mrxt
