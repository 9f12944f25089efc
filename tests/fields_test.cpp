// Command fields and token codes: field readers, skippers, the token look-ahead,
// the leading setup command, token packing and number texts.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/progress.h"
#include "fileio/file_access.h"
#include "input/fields.h"
#include "input/input_stream.h"
#include "input/spill_queue.h"
#include "output/breaks.h"
#include "support/run_helpers.h"
#include "support/stream_writer.h"
#include "support/token_spelling.h"
#include "tokens/run_context.h"

namespace mrxt::test {
namespace {

const std::string RS(1, kRs);
const std::string US(1, kUs);
const std::string ESC_GS = std::string(1, kEsc) + std::string(1, kGs);

class FieldsTest : public ::testing::Test {
protected:
    void SetUp() override {
        LocalInit(rc->heap, 65536);
        rc->progress.total = int64_t{1} << 40;  // the consumed count stays exact
    }

    void TearDown() override { close(); }

    // Opens the streams on a fresh context reading `bytes`.
    void feed(const std::string& bytes) {
        close();
        rc = std::make_unique<RunContext>();
        SetUp();
        writeFile(dir.file("in.tmp"), bytes);
        input = openFile(*rc, dir.file("in.tmp").c_str(), kOpenReadOnly);
        ASSERT_EQ(openStreams(*rc, input, kNoFile, 8192), 0);
    }

    void close() {
        LocalFree(rc->heap, rc->input.readBuffer);
        LocalFree(rc->heap, rc->input.pushbackStack);
        rc->input.readBuffer = rc->input.pushbackStack = nullptr;
        destroyAllSpillQueues(*rc);
        if (input != kNoFile) fileClose(*rc, input);
        input = kNoFile;
        EXPECT_EQ(rc->heap.liveBlocks, 0u);
    }

    // Opens the streams on `lead` bytes, a "y" and `after`, and reads up to
    // the "y" under a progress of `total`: the lead plainly, the "y" counted,
    // taking the first step as the command's introducer does in a run.
    void feedAfterLead(size_t lead, const std::string& after, int64_t total, bool byteByByte) {
        feed(std::string(lead, 'x') + "y" + after);
        rc->byteByByte = byteByByte;
        std::string skipped(lead, '\0');
        if (lead > 0) readInput(*rc, reinterpret_cast<uint8_t*>(skipped.data()), static_cast<int16_t>(lead));
        beginProgress(*rc, total);
        EXPECT_EQ(getInputByte(*rc), 'y');
    }

    // What is left to read.
    std::string rest() {
        std::string got;
        for (int16_t b = getInputByte(*rc); b >= 0; b = getInputByte(*rc)) got.push_back(static_cast<char>(b));
        return got;
    }

    std::unique_ptr<RunContext> rc = std::make_unique<RunContext>();
    TempDir dir;
    FileHandle input = kNoFile;
};

// What a read of fields to the command's end leaves: the values, the byte
// left in the buffer, the progress and the rest of the input.
struct FieldRead {
    std::vector<int16_t> values;
    uint8_t last;
    ProgressState progress;
    std::string rest;
};

void expectSameRead(const FieldRead& got, const FieldRead& want) {
    EXPECT_EQ(got.values, want.values);
    EXPECT_EQ(got.last, want.last);
    EXPECT_EQ(got.progress.consumed, want.progress.consumed);
    EXPECT_EQ(got.progress.percent, want.progress.percent);
    EXPECT_EQ(got.progress.threshold, want.progress.threshold);
    EXPECT_EQ(got.rest, want.rest);
}

// Where a command is put in the stream: at its start, two bytes in, and at
// every place from `reach` bytes before the first read buffer's end to its
// last byte.
std::vector<size_t> leadsUpToTheBufferEnd(size_t reach) {
    std::vector<size_t> leads = {0, 2};
    for (size_t k = 1; k <= reach; ++k) leads.push_back(8192 - k);
    return leads;
}

struct FieldCase {
    std::string input;
    int16_t value;
    std::string rest;  // what the reader leaves
};

TEST_F(FieldsTest, DecimalFieldReadsUpToItsEnd) {
    const FieldCase cases[] = {
        {"12" + US + "x", 12, "x"},
        {"12" + RS + "x", 12, RS + "x"},
        {RS, -1, RS},
        {US, 0, ""},
        {"1a2" + US, 12, ""},
        {"0" + RS, -1, RS},
        {"0" + US, 0, ""},
        {"40000" + US, -25536, ""},
        {"40000" + RS, -1, RS},
        {"65537" + US, 1, ""},  // 16-bit wrap-around
        {"-5" + US, 5, ""},     // a sign is just another byte to skip
        {"12", 12, ""},         // the end of the input ends the field
        {"", -1, ""},
        {"7" + US + "8" + US, 7, "8" + US},
    };
    for (const FieldCase& c : cases) {
        SCOPED_TRACE(c.input);
        feed(c.input);
        EXPECT_EQ(readDecimalField(*rc), c.value);
        EXPECT_EQ(rest(), c.rest);
    }
}

TEST_F(FieldsTest, HexFieldReadsUpToItsEnd) {
    const FieldCase cases[] = {
        {"1F" + US, 31, ""},
        {"ff" + RS, 255, RS},
        {"aB" + US, 0xAB, ""},
        {"G1" + US, 1, ""},
        {"7fff" + RS, 32767, RS},
        {"FFFF" + US, -1, ""},
        {"8000" + RS, -1, RS},  // negative after the wrap: -1 at RS
        {"10000" + US, 0, ""},
        {US, 0, ""},
        {"", -1, ""},
    };
    for (const FieldCase& c : cases) {
        SCOPED_TRACE(c.input);
        feed(c.input);
        EXPECT_EQ(readHexField(*rc), c.value);
        EXPECT_EQ(rest(), c.rest);
    }
}

// Fields read in a row must read exactly as the single reader called once per
// field: values, bytes left, progress counted and the steps taken, also where
// a run of fields crosses a progress step or the read buffer's end, or the
// input ends among them.
TEST_F(FieldsTest, FieldsInARowReadAsSingleFieldsDo) {
    std::string many;
    for (int i = 0; i < 3000; ++i) many += std::to_string(i % 97) + US;  // crosses the 8192-byte buffer
    struct RowCase {
        std::string input;
        int count;
        int64_t total;  // progress total: small totals put steps among the fields
    };
    const RowCase cases[] = {
        {"1" + US + "22" + US + "333" + US + "x", 3, int64_t{1} << 40},
        {"1" + US + "22" + RS + "x", 5, int64_t{1} << 40},
        {RS + "x", 4, int64_t{1} << 40},
        {"0" + US + "0" + RS, 3, int64_t{1} << 40},
        {"12" + US + "3", 4, int64_t{1} << 40},  // the input ends inside the second field
        {"", 3, int64_t{1} << 40},
        {"ff" + US + "1F" + US + "g0" + US + "7" + RS + "z", 6, 40},
        {many + RS + "z", 3100, 9000},
        {many + "z", 2990, 20000},
    };
    for (const RowCase& c : cases) {
        SCOPED_TRACE(c.input.substr(0, 40));
        for (bool hex : {false, true}) {
            feed(c.input);
            beginProgress(*rc, c.total);
            std::vector<int16_t> single;
            for (int i = 0; i < c.count; ++i) single.push_back(hex ? readHexField(*rc) : readDecimalField(*rc));
            const ProgressState p1 = rc->progress;
            const std::string rest1 = rest();

            feed(c.input);
            beginProgress(*rc, c.total);
            std::vector<int16_t> row(static_cast<size_t>(c.count));
            if (hex) {
                readHexFields(*rc, row.data(), c.count);
            } else {
                readDecimalFields(*rc, row.data(), c.count);
            }
            const ProgressState p2 = rc->progress;
            EXPECT_EQ(row, single);
            EXPECT_EQ(p2.consumed, p1.consumed);
            EXPECT_EQ(p2.percent, p1.percent);
            EXPECT_EQ(p2.threshold, p1.threshold);
            EXPECT_EQ(rest(), rest1);
        }
    }
}

// Fields that stand on the push-back stack, as a command whose text was
// given back leaves them, read where they lie exactly as the single reads
// pop them: also a field that goes on in the read buffer, an RS on the
// stack or behind it, and a stack that has spilled over.
TEST_F(FieldsTest, PushedBackFieldsReadAsTheSingleReadsDo) {
    const std::string spilled = std::string(1100, '5') + US + "7" + RS;
    struct Case {
        std::string pushed;
        std::string buffered;
        int count;
    };
    const Case cases[] = {
        {"0" + US + "12" + RS + "text", "z", 3},
        {"1" + US + "2" + US + "3" + US, "4" + US + RS + "z", 5},
        {"12", "34" + US + "5" + RS, 2},
        {"1F" + US + "x9", "g" + RS, 3},
        {RS + "1" + US, "z", 2},
        {"99999" + US, "1" + US, 2},
        {spilled, "z", 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pushed.substr(0, 30));
        for (int reader = 0; reader < 3; ++reader) {
            struct Result {
                std::vector<int16_t> values;
                ProgressState progress;
                std::string rest;
            };
            auto read = [&](bool byteByByte) {
                feed(c.buffered);
                beginProgress(*rc, 30);
                rc->byteByByte = byteByByte;
                ungetInputBytes(*rc, reinterpret_cast<const uint8_t*>(c.pushed.data()),
                                static_cast<int16_t>(c.pushed.size()));
                std::vector<int16_t> values(static_cast<size_t>(c.count));
                if (reader == 0) {
                    readDecimalFields(*rc, values.data(), c.count);
                } else if (reader == 1) {
                    readHexFields(*rc, values.data(), c.count);
                } else {
                    for (int16_t& v : values) v = readDecimalField(*rc);
                }
                const ProgressState progress = rc->progress;
                return Result{values, progress, rest()};
            };
            SCOPED_TRACE(reader);
            const Result single = read(true);
            const Result inPlace = read(false);
            EXPECT_EQ(inPlace.values, single.values);
            EXPECT_EQ(inPlace.progress.consumed, single.progress.consumed);
            EXPECT_EQ(inPlace.progress.percent, single.progress.percent);
            EXPECT_EQ(inPlace.rest, single.rest);
        }
    }
}

// Fields read to the command's end take what the field readers and the
// taking of the rest would take, and count it the same: the in-place reads
// match the byte by byte ones, where the command crosses the read buffer's
// end or a progress step, and where the command ends among the fields.
TEST_F(FieldsTest, FieldsToTheEndReadAsTheSingleReadsDo) {
    std::string twenty;
    for (int i = 0; i < 20; ++i) twenty += "80" + US;
    const std::string commands[] = {
        "1" + US + "2" + US + "60" + US + RS,
        "1" + US + "2" + RS,
        RS,
        "12" + US + "x3" + US + "ff" + US + "7" + US + "rest" + US + "more" + RS,
        "0" + US + "0" + RS + "0" + RS,
        twenty + "40" + US + "00" + US + "1" + US + "G0" + US + "001" + US + RS,
        twenty + "40" + US + "00" + RS,
        "80" + US + "80" + RS,
        "12" + US + "3",  // the input ends inside
        twenty + "ab",
        std::string(40, '9') + US + RS,
        // Map bytes of the usual form, five in a look, with one out of place
        // at every place of a look and the command's end after them.
        twenty + "0F" + US + "a1" + US + "B2" + US + "c3" + US + "D4" + US + "e5" + US + "F6" + US + "07" + US +
            "18" + US + "29" + US + RS,
        twenty + "0F" + US + "a1" + US + "B2" + US + "c3" + US + "D4" + US + "e5" + US + "F6" + US + "07" + US +
            "18" + US + "29" + RS,
        twenty + "ff" + US + "FF" + US + "g0" + US + "00" + US + "11" + US + RS,
        twenty + "ff" + US + "FF" + US + "0" + "@" + US + "00" + US + "11" + US + RS,
        twenty + "ff" + US + "F/" + US + "00" + US + "11" + US + "22" + US + RS,
        twenty + "ff" + US + "F:" + US + "00" + US + "11" + US + "22" + US + RS,
        twenty + "ff" + US + "Fg" + US + "00" + US + "11" + US + "`0" + US + RS,
        twenty + "12" + US + "34" + US + "56" + US + "78" + "9" + US + "ab" + US + RS,
        twenty + "12" + US + "34" + US + "56" + US + "78" + RS + "ab" + US + RS,
        twenty + "12" + US + "34" + US + "56" + US + "7\xC1" + US + "ab" + US + RS,
        std::string("80") + US + "80" + US + "80" + US + "8" + RS + US + "80" + US + twenty + RS,
        std::string("80") + US + "80" + US + "80" + US + "80" + US + "8" + US + "80" + US + twenty + RS,
        std::string("80") + US + "80" + US + "80" + US + "80" + US + "80" + US + "8\x1E" + US + twenty + RS,
        twenty + twenty + "00" + US + RS,
    };
    const int64_t totals[] = {int64_t{1} << 40, 500, 30};
    for (const std::string& command : commands) {
        SCOPED_TRACE(command);
        for (size_t lead : leadsUpToTheBufferEnd(command.size() + 3)) {
            for (int64_t total : totals) {
                for (bool hex : {false, true}) {
                    SCOPED_TRACE(testing::Message() << "lead " << lead << " total " << total << " hex " << hex);
                    const int unused = hex ? 20 : 0;
                    auto read = [&](bool byteByByte) {
                        feedAfterLead(lead, command + "z", total, byteByByte);
                        std::vector<int16_t> values(30, 0);
                        uint8_t buffer[4] = {'?', '?', '?', '?'};
                        const int count = static_cast<int>(values.size());
                        const bool ended = hex ? readHexFieldsToEnd(*rc, values.data(), count, buffer, unused)
                                               : readDecimalFieldsToEnd(*rc, values.data(), count, buffer);
                        if (!ended) consumeRestOfCommand(*rc, buffer, true);
                        values.erase(values.begin(), values.begin() + unused);
                        return FieldRead{values, buffer[0], rc->progress, rest()};
                    };
                    const FieldRead single = read(true);
                    expectSameRead(read(false), single);
                }
            }
        }
    }
}

// The readers for a count fixed where they are called read as the counted
// reader reads byte by byte, in the look and wherever it does not apply: a
// field that meets the command's end, a long or odd field, an RS past the
// look, a run cut short by the buffer's end or a progress step.
TEST_F(FieldsTest, FixedCountFieldsReadAsTheCountedReaderDoes) {
    const std::string commands[] = {
        "1" + US + "2" + US + "60" + US + RS,
        "3" + US + "4" + US + RS,
        "1" + US + "2" + US + "10" + US + "60" + US + RS,
        "0" + US + "00" + US + "000" + US + "0000" + US + RS,
        "9999" + US + "65" + US + "7" + US + "1" + US + "x" + RS,
        US + US + US + US + RS,
        "12345" + US + "1" + US + "2" + US + "3" + US + RS,
        "1x" + US + "2" + US + "3" + US + "4" + US + RS,
        "1" + US + "2" + US + "3" + US + "4" + US + "ab" + ESC_GS + "XYZ" + RS + RS,
        "1234" + US + "1234" + US + "1234" + US + "1234" + US + "zz" + RS,
        "1" + US + "2" + RS,
        "7" + RS,
        RS,
        "1" + US + "2" + US + "3",  // the input ends inside
    };
    const int64_t totals[] = {int64_t{1} << 40, 500, 30};
    for (const std::string& command : commands) {
        for (int count = 1; count <= 4; ++count) {
            SCOPED_TRACE(testing::Message() << command << " count " << count);
            for (size_t lead : leadsUpToTheBufferEnd(command.size() + 18)) {
                for (int64_t total : totals) {
                    SCOPED_TRACE(testing::Message() << "lead " << lead << " total " << total);
                    auto read = [&](bool fixed) {
                        feedAfterLead(lead, command + "z" + std::string(20, 'w'), total, !fixed);
                        int16_t values[4] = {5, 5, 5, 5};
                        uint8_t buffer[4] = {'?', '?', '?', '?'};
                        bool ended = false;
                        if (!fixed) {
                            ended = readDecimalFieldsToEnd(*rc, values, count, buffer);
                        } else if (count == 1) {
                            ended = readDecimalFieldsToEnd(*rc, reinterpret_cast<int16_t(&)[1]>(values), buffer);
                        } else if (count == 2) {
                            ended = readDecimalFieldsToEnd(*rc, reinterpret_cast<int16_t(&)[2]>(values), buffer);
                        } else if (count == 3) {
                            ended = readDecimalFieldsToEnd(*rc, reinterpret_cast<int16_t(&)[3]>(values), buffer);
                        } else {
                            ended = readDecimalFieldsToEnd(*rc, values, buffer);
                        }
                        if (!ended) consumeRestOfCommand(*rc, buffer, true);
                        return FieldRead{std::vector<int16_t>(values, values + count), buffer[0], rc->progress, rest()};
                    };
                    const FieldRead single = read(false);
                    expectSameRead(read(true), single);
                }
            }
        }
    }
}

TEST_F(FieldsTest, SkippersStopAtTheRightRecordEnd) {
    const std::string nested = "5" + US + ESC_GS + "ABC9" + RS + "7" + RS + "x";
    struct Case {
        std::string input;
        bool countNesting;  // skipCommand, else skipToCommandEnd
        std::string rest;
    };
    const Case cases[] = {
        {nested, true, "x"},
        {nested, false, "7" + RS + "x"},
        {ESC_GS + "A" + ESC_GS + "B" + RS + RS + RS + "y", true, "y"},
        {RS + "z", true, "z"},
        {RS + "z", false, "z"},
        {"no end", true, ""},
        {"no end", false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        feed(c.input);
        if (c.countNesting) {
            skipCommand(*rc);
        } else {
            skipToCommandEnd(*rc);
        }
        EXPECT_EQ(rest(), c.rest);
    }
}

// Skipping a command in place takes and counts what the byte by byte skip
// does: an RS at once, one a few bytes on, one behind a nested command or
// beyond the bytes looked at once, and no RS at all; wherever the command
// stands in the read buffer and wherever the progress steps fall.
TEST_F(FieldsTest, SkippingInPlaceMatchesTheSingleReads) {
    const std::string commands[] = {
        RS,
        "1" + US + RS,
        std::string(14, 'a') + RS,
        std::string(15, 'a') + RS,
        std::string(16, 'a') + RS,
        std::string(40, 'a') + RS,
        "1" + US + ESC_GS + "ABC" + RS + "2" + RS,
        std::string(15, 'a') + ESC_GS + RS + RS,
        ESC_GS + "X" + RS + "3" + RS,
        "no end",
    };
    const int64_t totals[] = {int64_t{1} << 40, 500, 30};
    for (const std::string& command : commands) {
        SCOPED_TRACE(command);
        for (size_t lead : leadsUpToTheBufferEnd(command.size() + 18)) {
            for (int64_t total : totals) {
                SCOPED_TRACE(testing::Message() << "lead " << lead << " total " << total);
                auto skip = [&](bool byteByByte) {
                    feedAfterLead(lead, command + "z" + std::string(20, 'w'), total, byteByByte);
                    skipCommand(*rc);
                    const ProgressState progress = rc->progress;
                    return FieldRead{{}, 0, progress, rest()};
                };
                const FieldRead single = skip(true);
                expectSameRead(skip(false), single);
            }
        }
    }
}

TEST_F(FieldsTest, PeekForTokenLeavesTheStreamAsItWas) {
    struct Case {
        std::string input;
        TokenCode code;
        int16_t result;
    };
    const Case cases[] = {
        {ESC_GS + "ABC" + "tail", 0x0C41, 0},
        {ESC_GS + "ABC", 0x0C41, 0},
        {ESC_GS + "ABD" + "tail", 0x0C41, -1},
        {std::string(1, kEsc) + "xABC" + "tail", 0x0C41, -1},  // no GS
        {"abc", 0x0C41, -1},                                     // too short
        {ESC_GS + "AB", 0x0C41, -1},
        {"", 0x0C41, -1},
        {"zzABC", 0x0C41, -1},
        {"z" + std::string(1, kGs) + "ABC", 0x0C41, 0},  // the first byte is not examined
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        feed(c.input);
        EXPECT_EQ(peekForToken(*rc, c.code), c.result);
        EXPECT_EQ(rest(), c.input);
        // Each byte is reported once, and the request that meets the end.
        EXPECT_EQ(rc->progress.consumed, static_cast<int64_t>(c.input.size()) + (c.input.size() < 5 ? 2 : 1));
    }
}

TEST_F(FieldsTest, PeekForTokenFindsCommandsWrittenByTheStreamWriter) {
    StreamWriter s;
    s.cmd("HNL", {"1"}).text("after");
    feed(s.str());
    EXPECT_EQ(peekForToken(*rc, tokenCode("HNL")), 0);
    EXPECT_EQ(peekForToken(*rc, 0x31C9), -1);
    EXPECT_EQ(rest(), s.str());
}

TEST_F(FieldsTest, PeekForTokenLooksAgainAtThePushedBackBytes) {
    StreamWriter s;
    s.cmd("SNL").text("after");
    feed(s.str());
    ASSERT_EQ(peekForToken(*rc, tokenCode("HNL")), -1);
    const int64_t counted = rc->progress.consumed;
    // The second and third looks meet the bytes the first pushed back: found
    // there, nothing counted again and nothing moved.
    EXPECT_EQ(peekForToken(*rc, tokenCode("SNL")), 0);
    EXPECT_EQ(peekForToken(*rc, tokenCode("HNL")), -1);
    EXPECT_EQ(rc->progress.consumed, counted);
    EXPECT_EQ(rest(), s.str());
}

TEST_F(FieldsTest, LeadingSetupCommandIsConsumedAndNothingElse) {
    const std::string setupToken = "DID";  // token code 0x1124
    const std::string other = ESC_GS + "ABC" + "1" + US + RS + "text";
    struct Case {
        std::string input;
        std::string rest;
    };
    const Case cases[] = {
        {ESC_GS + setupToken + "1" + US + "x" + US + RS + "text", "text"},
        {ESC_GS + setupToken + "5" + RS + "text", "text"},
        {ESC_GS + setupToken + "5" + US + ESC_GS + "ABC" + RS + RS + "text", "text"},
        {ESC_GS + setupToken + RS + RS + "text", RS + "text"},
        {ESC_GS + setupToken, ""},
        {other, other},
        {"plain text", "plain text"},
        {"", ""},
        {std::string(1, kEsc), std::string(1, kEsc)},
        {ESC_GS + "D", ESC_GS + "D"},
        {ESC_GS + "DI", ESC_GS + "DI"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        feed(c.input);
        consumeLeadingCommand(*rc);
        EXPECT_EQ(rest(), c.rest);
    }
    StreamWriter s;
    s.cmd("DID", {"3", "abc"}).text("body");
    feed(s.str());
    consumeLeadingCommand(*rc);
    EXPECT_EQ(rest(), "body");
}

TEST(TokenCode, PacksThreeCharacters) {
    struct Case {
        const char* characters;  // three bytes
        TokenCode code;
    };
    const Case cases[] = {
        {"ABC", 0x0C41},
        {"AB\0", 0x9441},  // the alphabet's zero byte is position 37
        {"AB ", 0x0041},
        {"AB1", 0x7041},
        {"AB9", 0x9041},
        {"ABa", 0x0041},     // small letters are not in the alphabet
        {"AB\xFF", 0x0041},  // nor are other bytes
        {"ZZZ", 0x6B5A},
        {"DID", 0x1124},
        {"1BC", 0xFFF1},  // below 64 enters as a two's complement
        {"AaC", 0x0C21},  // a small letter reaches into the next field
        {" A0", 0xFFE0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(packTokenCode(reinterpret_cast<const uint8_t*>(c.characters)), c.code) << c.characters;
    }
}

TEST(TokenCode, RoundTripsThroughTheTestStreamWriter) {
    for (TokenCode code : {TokenCode{0x0C41}, tokenCode("HNL"), TokenCode{0x1124}, TokenCode{0x9441}}) {
        auto characters = tokenCharacters(code);
        EXPECT_EQ(packTokenCode(reinterpret_cast<const uint8_t*>(characters.data())), code);
    }
}

TEST(NumberText, KeepsTheLow16BitsOfTheDecimalValue) {
    struct Case {
        const char* text;
        int16_t number;
    };
    const Case cases[] = {
        {"  -12abc", -12}, {"70000", 4464}, {"abc", 0},   {"+7", 7},     {"\t 42", 42},
        {"", 0},           {"-", 0},        {"- 5", 0},   {"-70000", -4464},
        {"4294967297", 1},  // the 32-bit accumulator wraps as well
        {"32768", -32768},  {"007", 7},     {"12 34", 12},
    };
    for (const Case& c : cases) {
        int16_t number = 99;
        parseNumberText(c.text, &number);
        EXPECT_EQ(number, c.number) << '"' << c.text << '"';
    }
    int16_t number = 99;
    parseNumberText(nullptr, &number);
    EXPECT_EQ(number, 0);
    parseNumberText("5", nullptr);  // nowhere to store: nothing happens
}

}  // namespace
}  // namespace mrxt::test
