// The document's header block: the default of every byte, its 16-bit words,
// the placeholder ahead of the body, and the block a plain run completes.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "entry/driver.h"
#include "fileio/file_access.h"
#include "format/header_block.h"
#include "output/output_stream.h"
#include "platform/local_heap.h"
#include "support/run_helpers.h"
#include "tokens/run_context.h"

namespace mrxt::test {
namespace {

// The default block written out by hand, field by field, from the layout.
std::string expectedDefaultBlock() {
    std::string b(kHeaderBlockSize, '\0');
    auto put = [&b](size_t offset, const std::string& bytes) { b.replace(offset, bytes.size(), bytes); };
    auto word = [](unsigned v) { return std::string{static_cast<char>(v & 0xFF), static_cast<char>(v >> 8)}; };
    put(0x000, word(66));
    put(0x002, word(6));
    put(0x004, word(6));
    put(0x006, word(0));
    put(0x008, word(0));
    put(0x00A, word(10));
    put(0x00C, word(70));
    put(0x00E, word(1));
    put(0x010, std::string{15, 0});  // tab code entry 0
    put(0x0AC, word(15));            // tab column entry 0
    for (size_t text : {0x149, 0x193, 0x1E5, 0x22F}) put(text, std::string(71, ' '));
    put(0x280, std::string{6} + "IBM   ");
    put(0x288, std::string{4} + "1.00");
    put(0x293, std::string(80, ' '));
    put(0x2E4, std::string{4} + "PRN:");
    return b;
}

std::string asString(const uint8_t* bytes, size_t n) { return std::string(reinterpret_cast<const char*>(bytes), n); }

TEST(HeaderBlock, DefaultsCoverEveryByte) {
    uint8_t block[kHeaderBlockSize];
    std::memset(block, 0xAA, sizeof block);  // nothing of an earlier use survives
    fillDefaultHeaderBlock(block);
    const std::string expected = expectedDefaultBlock();
    for (int i = 0; i < kHeaderBlockSize; ++i) {
        ASSERT_EQ(block[i], static_cast<uint8_t>(expected[static_cast<size_t>(i)])) << "offset " << i;
    }
}

TEST(HeaderBlock, WordsAreLittleEndian) {
    struct Case {
        uint16_t value;
        uint8_t low;
        uint8_t high;
    };
    for (Case c : {Case{0, 0, 0}, Case{66, 66, 0}, Case{0x1234, 0x34, 0x12}, Case{0xFFFF, 0xFF, 0xFF}}) {
        uint8_t block[kHeaderBlockSize] = {};
        putHeaderWord(block, header::rightMargin, c.value);
        EXPECT_EQ(block[header::rightMargin], c.low);
        EXPECT_EQ(block[header::rightMargin + 1], c.high);
        EXPECT_EQ(block[header::rightMargin + 2], 0);
        EXPECT_EQ(getHeaderWord(block, header::rightMargin), c.value);
    }
}

// A run context with an output stream of `half` bytes per half over an empty
// document file, as openStreams leaves it.
struct Placeholder {
    explicit Placeholder(int16_t half) : rc(std::make_unique<RunContext>()) {
        LocalInit(rc->heap, 65536);
        path = dir.file("out.doc");
        doc = openFile(*rc, path.c_str(), kOpenCreate);
        OutputStream& out = rc->output;
        out.outputFile = doc;
        out.halfSize = half;
        out.firstHalf = static_cast<uint8_t*>(LocalAlloc(rc->heap, static_cast<uint32_t>(half) + 16));
        out.secondHalf = static_cast<uint8_t*>(LocalAlloc(rc->heap, static_cast<uint32_t>(half) + 16));
        out.currentHalf = out.writePosition = out.firstHalf;
        out.halfLimit = out.firstHalf + half;
        rc->state.headerBlock = block;
    }
    ~Placeholder() {
        releaseStreams(*rc);
        fileClose(*rc, doc);
    }
    TempDir dir;
    std::string path;
    std::unique_ptr<RunContext> rc;
    FileHandle doc = kNoFile;
    uint8_t block[kHeaderBlockSize] = {};
    uint8_t work[kWorkBufferSize] = {};
};

TEST(InitHeaderBlock, WritesThePlaceholderAndTheOpeningBytes) {
    Placeholder p(8192);
    ConversionState& s = p.rc->state;
    s.rightMargin = 5;
    s.leftMargin = 3;
    s.indentColumn = 7;
    s.column = 9;
    s.tabCount = 4;
    s.tabStops[0] = 2;
    s.tabStops[1] = 44;
    EXPECT_EQ(initHeaderBlock(*p.rc, p.work), 0);
    EXPECT_EQ(s.bodyLength, 2);
    EXPECT_EQ(s.bodyLengthFull, 2u);
    EXPECT_EQ(s.rightMargin, 70);
    EXPECT_EQ(s.leftMargin, 0);
    EXPECT_EQ(s.indentColumn, 0);
    EXPECT_EQ(s.column, 0);
    EXPECT_EQ(s.tabCount, 1);
    EXPECT_EQ(s.tabStops[0], 15);
    EXPECT_EQ(s.tabStops[1], 44);  // the other stops keep what they hold
    EXPECT_EQ(asString(p.block, kHeaderBlockSize), expectedDefaultBlock());
    closeStreams(*p.rc);
    EXPECT_EQ(readFile(p.path), expectedDefaultBlock() + "\f\r");
}

TEST(InitHeaderBlock, FailedPlaceholderWrite) {
    struct Case {
        FileOp fault;
        int16_t result;
        StatusCode latched;
    };
    // Halves smaller than the block, so that the placeholder itself makes
    // the stream write a half.
    for (Case c : {Case{FileOp::write, statusWriteError, statusWriteError}, Case{FileOp::writeNothing, 0, statusDiskFull}}) {
        SCOPED_TRACE(c.result);
        Placeholder p(512);
        p.rc->files.failOp = c.fault;
        p.rc->files.failAt = 1;
        EXPECT_EQ(initHeaderBlock(*p.rc, p.work), c.result);
        EXPECT_EQ(p.rc->state.statusCode, c.latched);
    }
}

TEST(DocumentLayout, TwoLettersMakeOneBlockOfBody) {
    TempDir dir;
    RunResult r = runText(dir, "AB");
    ASSERT_EQ(r.status, 0);
    ASSERT_EQ(r.document.size(), 1536u);
    EXPECT_EQ(r.document.substr(1024, 5), "\f\rAB\x0e");
    EXPECT_EQ(r.document.substr(1029), std::string(507, ' '));
    std::string header = expectedDefaultBlock();
    header[0x006] = 1;  // the unfinished last line
    header[0x008] = 5;
    EXPECT_EQ(r.document.substr(0, kHeaderBlockSize), header);
}

}  // namespace
}  // namespace mrxt::test
