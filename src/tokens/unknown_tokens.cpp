// Commands the filter does not know: consumed, and named in the exception list
// or marked in the text when the options ask for it.
#include "tokens/unknown_tokens.h"

#include <cstring>

#include "fileio/file_access.h"
#include "input/fields.h"
#include "options/options.h"
#include "output/output_stream.h"
#include "tokens/run_context.h"

namespace mrxt {

namespace {

// Commands consumed without a report under every option. Two codes occur
// twice; four of them are also rows of the token table, which is searched first.
constexpr TokenCode kSilentTokens[] = {
    0x11F3, 0x10C8, 0x11E5, 0x21AD, 0x5AF0, 0x5890, 0x5AE9, 0x5889, 0x60C8, 0x32B2, 0x22F6,
    0x26F6, 0x20CF, 0x0464, 0x50D2, 0x3E82, 0x4C2D, 0x126D, 0x2217, 0x5F38, 0x7E77, 0x8277,
    0x1924, 0x4E09, 0x0A93, 0x0A8E, 0x2031, 0x20D2, 0x20D2, 0x8217, 0x2673, 0x1924, 0x49E6,
    0x5DAD, 0x42F4, 0x0D30, 0x4C6D, 0x12ED, 0x2617, 0x1124, 0x41E5,
};
static_assert(sizeof kSilentTokens / sizeof kSilentTokens[0] == 41);

// The title block's texts carry their terminating zero into the file.
constexpr char kListTitle[] = "MERIDIAN TEXT Exception List ";
constexpr char kFileLabel[] = "For file ==> ";
constexpr uint8_t kLineEnd[] = {13, 10};

bool listInUse(const RunContext& rc) { return exceptionListInUse(rc.state.optionFlags); }

// The silent codes as one bit per code, made when the program is compiled.
struct SilentSet {
    uint64_t bits[65536 / 64] = {};
};

constexpr SilentSet makeSilentSet() {
    SilentSet set;
    for (TokenCode code : kSilentTokens) set.bits[code >> 6] |= uint64_t{1} << (code & 63);
    return set;
}

constexpr SilentSet kSilentSet = makeSilentSet();

bool isSilent(TokenCode code) { return ((kSilentSet.bits[code >> 6] >> (code & 63)) & 1) != 0; }

// The outcome of one write to the list.
enum class ListWrite : uint8_t { written, full, failed };

// A write that stores less than asked is a full disk: 4 is latched, which
// stops the reading, and the caller writes nothing more of this report, so
// the list never gains a fragment after a gap.
ListWrite writeToList(RunContext& rc, const void* bytes, int32_t count) {
    int32_t written = fileWrite(rc, rc.exceptions.exceptionListFile, bytes, count);
    if (written < 0) return ListWrite::failed;
    if (written < count) {
        latchStatus(rc, statusWriteError);
        return ListWrite::full;
    }
    return ListWrite::written;
}

// The title block in one write, so that a failed write leaves none of it.
ListWrite writeTitleBlock(RunContext& rc) {
    // The document as the caller knows it, when that is not the path written.
    const char* path = rc.listedName != nullptr          ? rc.listedName
                       : rc.state.documentPath != nullptr ? rc.state.documentPath
                                                          : "";
    // The name is cut to what fits a path buffer.
    uint8_t block[sizeof kListTitle + sizeof kFileLabel + kPathCapacity + 3 * sizeof kLineEnd];
    size_t pathLength = 0;
    while (pathLength < kPathCapacity - 1 && path[pathLength] != '\0') ++pathLength;
    size_t n = 0;
    auto append = [&](const void* bytes, size_t count) {
        std::memcpy(block + n, bytes, count);
        n += count;
    };
    append(kListTitle, sizeof kListTitle);
    append(kLineEnd, sizeof kLineEnd);
    append(kFileLabel, sizeof kFileLabel);
    append(path, pathLength);
    append(kLineEnd, sizeof kLineEnd);
    append(kLineEnd, sizeof kLineEnd);
    return writeToList(rc, block, static_cast<int32_t>(n));
}

// One entry: "<", the token characters, ">" and the line end, written whole
// once the command has been consumed, so that the list never holds a cut
// entry. An error in the title leaves the command unread. Out of line, as is
// the mark: the options rarely ask for either, and the dispatcher that
// reports unknown tokens stays small.
[[gnu::noinline]] int16_t listToken(RunContext& rc, const uint8_t* buffer) {
    const uint8_t entry[7] = {'<', buffer[0], buffer[1], buffer[2], '>', 13, 10};
    ListWrite w = ListWrite::written;
    if (rc.exceptions.titleWritten != 1) {
        rc.exceptions.titleWritten = 1;
        w = writeTitleBlock(rc);
        if (w == ListWrite::failed) return statusExceptionListWriteError;
    }
    skipCommand(rc);
    if (w == ListWrite::written && writeToList(rc, entry, sizeof entry) == ListWrite::failed) {
        return statusExceptionListWriteError;
    }
    return statusOk;
}

// The mark takes no column and is not counted in bodyLength; a failed write
// is latched by the stream.
[[gnu::noinline]] void markToken(RunContext& rc, const uint8_t* buffer) {
    putByte(rc, '<');
    for (int i = 0; i < 3; ++i) putByte(rc, buffer[i]);
    skipCommand(rc);
    putByte(rc, '>');
    putByte(rc, ' ');
}

}  // namespace

int16_t reportUnknownToken(RunContext& rc, uint8_t* buffer) {
    TokenCode code = packTokenCode(buffer);
    uint16_t flags = rc.state.optionFlags;
    if (isSilent(code)) {
        // Up to the first RS: the rest of a nested command is read as text.
        skipToCommandEnd(rc);
    } else if ((flags & kOptionMarkInText) != 0) {
        markToken(rc, buffer);
    } else if ((flags & kOptionReport) != 0) {
        int16_t result = listToken(rc, buffer);
        if (result != 0) return result;
    } else {
        skipCommand(rc);
    }
    buffer[0] = kRs;
    return statusOk;
}

int16_t openExceptionList(RunContext& rc, const char* path) {
    if (listInUse(rc)) {
        ExceptionListState& list = rc.exceptions;
        // A second open in one run does not leave the first handle behind.
        if (list.exceptionListFile != kNoFile) fileClose(rc, list.exceptionListFile);
        // A refused path, or one that names the intermediate file (appending
        // to it would change the run's own input), is a list that cannot be
        // opened: the first token to be listed then ends the run.
        bool unusable = rc.state.exceptionListPathRefused || sameFile(path, rc.state.intermediatePath);
        list.exceptionListFile = unusable ? kNoFile : openFile(rc, path, kOpenAppend);
        if (list.exceptionListFile == kNoFile) return statusCannotOpenExceptionList;
    }
    rc.exceptions.titleWritten = 0;
    return statusOk;
}

int16_t closeExceptionList(RunContext& rc) {
    if (listInUse(rc) && rc.exceptions.exceptionListFile != kNoFile) {
        fileClose(rc, rc.exceptions.exceptionListFile);
        rc.exceptions.exceptionListFile = kNoFile;
    }
    return statusOk;
}

}  // namespace mrxt
