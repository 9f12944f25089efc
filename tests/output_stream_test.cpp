// The output stream over a real document file: forward writing, take-backs
// from memory and from the file, the close, and failed writes and re-reads.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "fileio/file_access.h"
#include "output/output_stream.h"
#include "platform/local_heap.h"
#include "support/run_helpers.h"
#include "tokens/run_context.h"

namespace mrxt::test {
namespace {

constexpr int16_t kHalf = 8192;

// The byte put at stream position i: no two neighbours are equal, and the
// pattern does not repeat with the half size.
uint8_t patternByte(uint32_t i) { return static_cast<uint8_t>((i * 7 + i / 251) % 253 + 1); }

std::string pattern(uint32_t from, uint32_t to) {
    std::string bytes;
    for (uint32_t i = from; i < to; ++i) bytes.push_back(static_cast<char>(patternByte(i)));
    return bytes;
}

// A run context whose output stream is set up as openStreams leaves it, over
// an empty document file in a private directory.
class StreamFixture : public ::testing::Test {
protected:
    void SetUp() override {
        rc = std::make_unique<RunContext>();
        LocalInit(rc->heap, 65536);
        path = dir.file("out.doc");
        doc = openFile(*rc, path.c_str(), kOpenCreate);
        ASSERT_NE(doc, kNoFile);
        OutputStream& out = rc->output;
        out.outputFile = doc;
        out.halfSize = kHalf;
        out.firstHalf = static_cast<uint8_t*>(LocalAlloc(rc->heap, kHalf + 16));
        out.secondHalf = static_cast<uint8_t*>(LocalAlloc(rc->heap, kHalf + 16));
        ASSERT_NE(out.firstHalf, nullptr);
        ASSERT_NE(out.secondHalf, nullptr);
        out.currentHalf = out.firstHalf;
        out.writePosition = out.firstHalf;
        out.halfLimit = out.firstHalf + kHalf;
    }
    void TearDown() override {
        releaseStreams(*rc);
        fileClose(*rc, doc);
    }

    void putPattern(uint32_t from, uint32_t to) {
        for (uint32_t i = from; i < to; ++i) putByte(*rc, patternByte(i));
    }
    uint32_t calls(FileOp op) const { return rc->files.calls[static_cast<int>(op)]; }
    std::string fileBytes() const { return readFile(path); }

    TempDir dir;
    std::string path;
    std::unique_ptr<RunContext> rc;
    FileHandle doc = kNoFile;
};

TEST_F(StreamFixture, FileLagsOneHalfBehindTheNewestByte) {
    putPattern(0, kHalf + 100);
    EXPECT_EQ(calls(FileOp::write), 0u);
    EXPECT_EQ(fileBytes(), "");
    EXPECT_EQ(rc->output.byteCount, uint32_t{kHalf + 100});

    putPattern(kHalf + 100, 2 * kHalf - 1);
    EXPECT_EQ(calls(FileOp::write), 0u);
    putPattern(2 * kHalf - 1, 2 * kHalf);  // the 16,384th byte fills the second half
    EXPECT_EQ(calls(FileOp::write), 1u);
    EXPECT_EQ(fileBytes(), pattern(0, kHalf));
}

TEST_F(StreamFixture, ReadBacksWithinBothHalvesNeedNoFileAccess) {
    putPattern(0, kHalf + 100);
    for (uint32_t i = 0; i < 101; ++i) {
        ASSERT_EQ(readBack(*rc), patternByte(kHalf + 99 - i)) << "read-back " << i;
    }
    EXPECT_EQ(rc->output.currentHalf, rc->output.firstHalf);  // the last came from the first half
    EXPECT_EQ(rc->output.byteCount, uint32_t{kHalf - 1});
    EXPECT_EQ(calls(FileOp::read) + calls(FileOp::seek) + calls(FileOp::write), 0u);
}

TEST_F(StreamFixture, DeepTakeBackRereadsTheHalfAndForwardWritingOverwritesIt) {
    const uint32_t total = 3 * kHalf + 10;  // two halves already in the file
    putPattern(0, total);
    ASSERT_EQ(fileBytes(), pattern(0, 2 * kHalf));

    for (uint32_t i = 0; i < kHalf + 11; ++i) {
        ASSERT_EQ(readBack(*rc), patternByte(total - 1 - i)) << "read-back " << i;
    }
    EXPECT_EQ(calls(FileOp::read), 1u);
    const uint32_t kept = total - (kHalf + 11);
    EXPECT_EQ(rc->output.byteCount, kept);

    // Forward again with other bytes: the file is overwritten from 8192 on.
    std::string fresh;
    for (uint32_t i = 0; i < 2 * kHalf; ++i) {
        uint8_t b = static_cast<uint8_t>(0x80 | (i % 101));
        putByte(*rc, b);
        fresh.push_back(static_cast<char>(b));
    }
    closeStreams(*rc);
    EXPECT_EQ(fileBytes(), pattern(0, kept) + fresh);
}

TEST_F(StreamFixture, ReadBackOnAnEmptyStreamGivesNothing) {
    EXPECT_EQ(readBack(*rc), -1);
    EXPECT_EQ(rc->output.byteCount, 0u);
    putByte(*rc, 'x');
    EXPECT_EQ(readBack(*rc), 'x');
    EXPECT_EQ(readBack(*rc), -1);
    EXPECT_EQ(rc->output.byteCount, 0u);
    // Nothing taken back, nothing uncounted.
    rc->state.bodyLength = 7;
    EXPECT_EQ(takeBackText(*rc), -1);
    EXPECT_EQ(rc->state.bodyLength, 7);
}

TEST_F(StreamFixture, CloseWritesPendingHalfThenThePartialOne) {
    struct Case {
        uint32_t bytes;
        uint32_t writes;  // write calls in all, the close's included
    };
    // Exactly two halves: the second is written whole at the close and there
    // is no partial write; nothing at all writes nothing.
    for (Case c : {Case{0, 0}, Case{5, 1}, Case{kHalf, 1}, Case{2 * kHalf, 2}, Case{2 * kHalf + 5, 3}}) {
        SCOPED_TRACE(c.bytes);
        TearDown();
        SetUp();
        putPattern(0, c.bytes);
        closeStreams(*rc);
        EXPECT_EQ(calls(FileOp::write), c.writes);
        EXPECT_EQ(fileBytes(), pattern(0, c.bytes));
        EXPECT_EQ(rc->heap.liveBlocks, 0u);
    }
}

TEST_F(StreamFixture, CloseAndReleaseFreeTheBlocksOfBothStreams) {
    for (bool write : {true, false}) {
        SCOPED_TRACE(write);
        TearDown();
        SetUp();
        rc->input.readBuffer = static_cast<uint8_t*>(LocalAlloc(rc->heap, kHalf + 16));
        rc->input.pushbackStack = static_cast<uint8_t*>(LocalAlloc(rc->heap, 1040));
        putPattern(0, 300);
        if (write) {
            closeStreams(*rc);
            EXPECT_EQ(fileBytes(), pattern(0, 300));
        } else {
            releaseStreams(*rc);
            EXPECT_EQ(fileBytes(), "");  // the bytes in memory never reach the file
        }
        EXPECT_EQ(rc->heap.liveBlocks, 0u);
        EXPECT_EQ(readBack(*rc), -1);  // a released stream serves nothing
        EXPECT_EQ(putByte(*rc, 'x'), 0);
    }
}

TEST_F(StreamFixture, BodyBytesAreCountedAndALookLeavesEverythingAsItWas) {
    const uint8_t head[] = {'h', 'e', 'a', 'd'};
    ASSERT_EQ(writeRaw(*rc, head, 4), 4);
    const uint8_t text[] = {'a', 'b', 'c'};
    writeText(*rc, text, 3);
    EXPECT_EQ(rc->state.bodyLength, 3);
    EXPECT_EQ(rc->state.bodyLengthFull, 3u);
    EXPECT_EQ(rc->output.byteCount, 7u);

    int16_t last = takeBackText(*rc);
    EXPECT_EQ(last, 'c');
    EXPECT_EQ(rc->state.bodyLength, 2);
    EXPECT_EQ(rc->state.bodyLengthFull, 2u);
    uint8_t again = static_cast<uint8_t>(last);
    writeText(*rc, &again, 1);
    EXPECT_EQ(rc->state.bodyLength, 3);
    EXPECT_EQ(rc->output.byteCount, 7u);
    EXPECT_EQ(peekLastByte(*rc), 'c');
    EXPECT_EQ(rc->output.byteCount, 7u);

    closeStreams(*rc);
    EXPECT_EQ(fileBytes(), "headabc");
}

// The single byte put in place leaves the stream and the body counts as
// writeText leaves them, and stands aside where writeText must take the byte:
// a pair mark somewhere in the stream, or the byte would fill the half.
struct InPlaceCase {
    const char* name;
    uint32_t before;     // bytes written first
    uint32_t pairMarks;  // the wrap's count of marks
    bool inPlace;
};

const InPlaceCase kInPlaceCases[] = {
    {"EmptyStream", 0, 0, true},
    {"TwoBytesShortOfFull", kHalf - 2, 0, true},
    {"ByteWouldFillTheHalf", kHalf - 1, 0, false},
    {"InTheSecondHalf", kHalf + 5, 0, true},
    {"APairMarkStands", 10, 1, false},
};

TEST_F(StreamFixture, ByteInPlaceAgreesWithWriteTextOrStandsAside) {
    for (const InPlaceCase& c : kInPlaceCases) {
        SCOPED_TRACE(c.name);
        // Each case starts a stream of its own in the same halves.
        OutputStream& out = rc->output;
        out.currentHalf = out.writePosition = out.firstHalf;
        out.halfLimit = out.firstHalf + kHalf;
        out.firstPending = out.secondPending = 0;
        out.byteCount = 0;
        putPattern(0, c.before);
        rc->state.bodyLength = 0xFFFF;  // the 16-bit count wraps with the byte
        rc->state.bodyLengthFull = 0xFFFF;
        rc->wrap.pairMarks = c.pairMarks;
        uint8_t* const at = out.writePosition;
        const uint32_t count = out.byteCount;
        ASSERT_EQ(putTextByteInPlace(out, rc->state, rc->wrap.pairMarks, 'q'), c.inPlace);
        rc->wrap.pairMarks = 0;
        if (c.inPlace) {
            EXPECT_EQ(*at, 'q');
            EXPECT_EQ(out.writePosition, at + 1);
            EXPECT_EQ(out.byteCount, count + 1);
            EXPECT_EQ(rc->state.bodyLength, 0);
            EXPECT_EQ(rc->state.bodyLengthFull, 0x10000u);
        } else {
            EXPECT_EQ(out.writePosition, at);
            EXPECT_EQ(out.byteCount, count);
            EXPECT_EQ(rc->state.bodyLength, 0xFFFF);
            EXPECT_EQ(rc->state.bodyLengthFull, 0xFFFFu);
        }
    }

    // Without an open stream there is no room at all.
    OutputStream closed;
    ConversionState s;
    EXPECT_FALSE(putTextByteInPlace(closed, s, 0, 'q'));
    EXPECT_EQ(s.bodyLength, 0);
}

TEST_F(StreamFixture, BodyLengthWrapsAtSixteenBitsWhileTheFullCountGoesOn) {
    rc->state.bodyLength = 65535;
    rc->state.bodyLengthFull = 65535;
    const uint8_t two[] = {'x', 'y'};
    writeText(*rc, two, 2);
    EXPECT_EQ(rc->state.bodyLength, 1);
    EXPECT_EQ(rc->state.bodyLengthFull, 65537u);
}

TEST_F(StreamFixture, PeekFindsTheLastByteWhereverItLives) {
    putPattern(0, 3 * kHalf);  // current half empty, the other pending
    EXPECT_EQ(peekLastByte(*rc), patternByte(3 * kHalf - 1));
    for (int i = 0; i < kHalf; ++i) readBack(*rc);
    // Now the current half is the one that was pending and is at its start:
    // the last byte is only in the file.
    for (int i = 0; i < kHalf; ++i) readBack(*rc);
    uint32_t count = rc->output.byteCount;
    EXPECT_EQ(peekLastByte(*rc), patternByte(count - 1));
    EXPECT_EQ(rc->output.byteCount, count);
    EXPECT_EQ(readBack(*rc), patternByte(count - 1));
}

TEST_F(StreamFixture, HalfWriteThatStoresNothingLatchesDiskFullAndLosesThatHalf) {
    rc->files.failOp = FileOp::writeNothing;
    rc->files.failAt = 1;
    putPattern(0, 2 * kHalf - 1);
    EXPECT_EQ(putByte(*rc, patternByte(2 * kHalf - 1)), statusDiskFull);
    EXPECT_EQ(rc->state.statusCode, statusDiskFull);
    EXPECT_EQ(rc->state.cancelFlag, 1);

    // The next byte lands in the spare bytes behind the full half and never
    // reaches the file; the halves then switch without a write.
    EXPECT_EQ(putByte(*rc, patternByte(2 * kHalf)), 0);
    putPattern(2 * kHalf + 1, 2 * kHalf + 10);
    closeStreams(*rc);
    EXPECT_EQ(fileBytes(), pattern(kHalf, 2 * kHalf) + pattern(2 * kHalf + 1, 2 * kHalf + 10));
    EXPECT_EQ(rc->state.statusCode, statusDiskFull);
}

TEST_F(StreamFixture, HalfStoredInPartLatchesDiskFull) {
    // A file size limit makes the system store the start of the half and
    // refuse the rest, as a disk that fills up during the write does.
    ASSERT_TRUE(withFileSizeLimit(5000, [&] { putPattern(0, 2 * kHalf); }));
    EXPECT_EQ(fileBytes(), pattern(0, 5000));
    EXPECT_EQ(rc->state.statusCode, statusDiskFull);
    EXPECT_EQ(rc->state.cancelFlag, 1);
}

TEST_F(StreamFixture, WriteRawReportsAFailedHalfWriteAndDropsTheRest) {
    struct Case {
        FileOp fault;
        int16_t result;
        StatusCode latched;
    };
    for (Case c : {Case{FileOp::count_, 100, statusOk}, Case{FileOp::write, -1, statusWriteError},
                   Case{FileOp::writeNothing, 0, statusDiskFull}}) {
        SCOPED_TRACE(static_cast<int>(c.fault));
        TearDown();
        SetUp();
        rc->files.failOp = c.fault;
        rc->files.failAt = 1;
        putPattern(0, 2 * kHalf - 50);
        std::string bytes = pattern(2 * kHalf - 50, 2 * kHalf + 50);
        EXPECT_EQ(writeRaw(*rc, reinterpret_cast<const uint8_t*>(bytes.data()), 100), c.result);
        EXPECT_EQ(rc->state.statusCode, c.latched);
        // A failure stops at the byte that filled the half.
        EXPECT_EQ(rc->output.byteCount, c.result == 100 ? 2u * kHalf + 50 : 2u * kHalf);
    }
    const uint8_t one = 'x';
    EXPECT_EQ(writeRaw(*rc, &one, 0), 0);
    EXPECT_EQ(writeRaw(*rc, &one, -3), 0);
}

TEST_F(StreamFixture, CloseLatchesFailedWritesAndStillReleases) {
    struct Case {
        FileOp fault;
        uint32_t failAt;
        StatusCode latched;
        std::string kept;
    };
    const Case cases[] = {
        {FileOp::write, 1, statusWriteError, pattern(kHalf, kHalf + 7)},  // the pending half
        {FileOp::writeNothing, 2, statusDiskFull, pattern(0, kHalf)},     // the partial half
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.failAt);
        TearDown();
        SetUp();
        putPattern(0, kHalf + 7);
        rc->files.failOp = c.fault;
        rc->files.failAt = c.failAt;
        EXPECT_EQ(closeStreams(*rc), 0);
        EXPECT_EQ(rc->state.statusCode, c.latched);
        EXPECT_EQ(calls(FileOp::write), 2u);  // the second write is made after a failed first
        EXPECT_EQ(fileBytes(), c.kept);
        EXPECT_EQ(rc->heap.liveBlocks, 0u);
    }
}

TEST_F(StreamFixture, FailedRereadLeavesTheStreamAsItWas) {
    for (FileOp fault : {FileOp::read, FileOp::seek}) {
        SCOPED_TRACE(static_cast<int>(fault));
        TearDown();
        SetUp();
        putPattern(0, 3 * kHalf);
        for (int i = 0; i < kHalf; ++i) readBack(*rc);  // served by the pending half
        uint32_t count = rc->output.byteCount;
        rc->files.failOp = fault;
        rc->files.failAt = 1;
        EXPECT_EQ(readBack(*rc), -1);
        EXPECT_EQ(rc->output.byteCount, count);
        // The caller's take-back stops short, so the run cannot end as if
        // the document were laid out as asked.
        EXPECT_EQ(rc->state.statusCode, statusWriteError);

        // Once the file answers again nothing is missing.
        rc->files.failAt = 0;
        EXPECT_EQ(readBack(*rc), patternByte(count - 1));
        uint8_t b = patternByte(count - 1);
        putByte(*rc, b);
        closeStreams(*rc);
        EXPECT_EQ(fileBytes(), pattern(0, count));
    }
}

}  // namespace
}  // namespace mrxt::test
