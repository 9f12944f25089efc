// Support for the benchmarks: a private temporary directory, and a run
// context with both streams open over files, as the handlers see it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "tokens/run_context.h"

namespace mrxt::bench {

class BenchDir {
public:
    BenchDir();
    ~BenchDir();
    BenchDir(const BenchDir&) = delete;
    BenchDir& operator=(const BenchDir&) = delete;
    std::string file(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

bool writeWholeFile(const std::string& path, const std::string& bytes);

// Both streams open: the input over a file holding `input`, the output over
// an empty document; progress counted without a host.
class StreamContext {
public:
    explicit StreamContext(const std::string& input);
    ~StreamContext();
    StreamContext(const StreamContext&) = delete;
    StreamContext& operator=(const StreamContext&) = delete;

    RunContext& rc() { return *rc_; }
    uint8_t* buffer() { return buffer_; }
    bool ready() const { return ready_; }

private:
    BenchDir dir_;
    std::unique_ptr<RunContext> rc_;
    std::string documentPath_;
    uint8_t buffer_[kWorkBufferSize] = {};
    FileHandle document_ = kNoFile;
    FileHandle input_ = kNoFile;
    bool ready_ = false;
};

}  // namespace mrxt::bench
