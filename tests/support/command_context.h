// A run context for calling the dispatcher and its handlers directly: the
// input stream over a file that holds the given bytes, the output stream over
// an empty document file, and progress counted without a host.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "core/progress.h"
#include "fileio/file_access.h"
#include "input/input_stream.h"
#include "output/output_stream.h"
#include "output/word_wrap.h"
#include "support/run_helpers.h"
#include "tokens/dispatch.h"
#include "tokens/run_context.h"
#include "tokens/unknown_tokens.h"

namespace mrxt::test {

class CommandContext {
public:
    // optionFlags as the options of a run would leave them; the document path
    // is the one the exception list names.
    explicit CommandContext(const std::string& stream, uint16_t optionFlags = 1)
        : rc_(std::make_unique<RunContext>()) {
        writeFile(dir_.file("in.tmp"), stream);
        documentPath_ = dir_.file("out.doc");
        rc_->state.optionFlags = optionFlags;
        rc_->state.documentPath = documentPath_.c_str();
        rc_->state.workBuffer = buffer_;
        beginProgress(*rc_, kProgressTotal);
        document_ = openFile(*rc_, documentPath_.c_str(), kOpenCreate);
        input_ = openFile(*rc_, dir_.file("in.tmp").c_str(), kOpenReadOnly);
        streamsOpen_ = openStreams(*rc_, input_, document_, 8192) == 0;
    }
    ~CommandContext() {
        if (streamsOpen_) releaseStreams(*rc_);
        closeExceptionList(*rc_);
        fileClose(*rc_, input_);
        fileClose(*rc_, document_);
    }
    CommandContext(const CommandContext&) = delete;
    CommandContext& operator=(const CommandContext&) = delete;

    RunContext& rc() { return *rc_; }
    ConversionState& state() { return rc_->state; }
    uint8_t* buffer() { return buffer_; }
    const TempDir& dir() const { return dir_; }
    bool ready() const { return streamsOpen_ && input_ != kNoFile && document_ != kNoFile; }

    // As the driver's main loop does: read the ESC, count it, dispatch.
    int16_t nextCommand() {
        if (readInput(*rc_, buffer_, 1) <= 0 || buffer_[0] != 27) return -100;
        reportProgress(*rc_, 1);
        return dispatchCommand(*rc_, buffer_);
    }
    // Input units reported to the progress count so far.
    int64_t units() const { return rc_->progress.consumed; }
    // One byte of the stream, not counted; -1 at the end.
    int readByte() {
        uint8_t b = 0;
        return readInput(*rc_, &b, 1) > 0 ? b : -1;
    }
    // The bytes still unread, read to the end.
    std::string rest() {
        std::string bytes;
        uint8_t b = 0;
        while (readInput(*rc_, &b, 1) > 0) bytes.push_back(static_cast<char>(b));
        return bytes;
    }
    // The two bytes that open every body, as a run writes them before its text.
    void writeOpeningBytes() {
        static constexpr uint8_t opening[2] = {12, 13};
        writeText(*rc_, opening, 2);
    }
    // Text as the main loop writes it: a column, then the byte.
    void writeLine(const std::string& text) {
        for (char c : text) {
            auto b = static_cast<uint8_t>(c);
            reserveColumns(*rc_, 1);
            writeText(*rc_, &b, 1);
        }
    }
    // The document behind the two opening bytes of writeOpeningBytes.
    std::string body() {
        std::string d = document();
        return d.size() >= 2 ? d.substr(2) : d;
    }
    // Closes the streams and gives the document's bytes: what the handlers wrote.
    std::string document() {
        if (streamsOpen_) {
            closeStreams(*rc_);
            streamsOpen_ = false;
        }
        return readFile(documentPath_);
    }

private:
    // Large enough that the count never reaches the end of the progress scale.
    static constexpr int64_t kProgressTotal = 1'000'000'000;

    TempDir dir_;
    std::unique_ptr<RunContext> rc_;
    std::string documentPath_;
    uint8_t buffer_[kWorkBufferSize] = {};
    FileHandle document_ = kNoFile;
    FileHandle input_ = kNoFile;
    bool streamsOpen_ = false;
};

// Calls check(lead, total) for every placement of `stream` behind `lead`
// bytes of text, at the start of the read buffer or standing across its end
// at offsets a few bytes apart, under each progress total in `totals`.
template <typename Check>
void forEachPlacement(const std::string& stream, std::initializer_list<int64_t> totals, Check check) {
    constexpr size_t kBuffer = 8192;
    std::vector<size_t> leads = {0, 3};
    for (size_t k = 1; k <= stream.size() + 2 && k < kBuffer; k += 1 + k / 16) leads.push_back(kBuffer - k);
    for (size_t lead : leads) {
        for (int64_t total : totals) {
            SCOPED_TRACE(testing::Message() << "lead " << lead << " total " << total);
            check(lead, total);
        }
    }
}

}  // namespace mrxt::test
