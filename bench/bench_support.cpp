// Temporary directories and stream contexts for the benchmarks.
#include "bench_support.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <vector>

#include "core/progress.h"
#include "fileio/file_access.h"
#include "input/input_stream.h"
#include "output/output_stream.h"

namespace mrxt::bench {

// Gives each benchmark a throwaway directory and, inside it, a run context whose streams work on
// real files. StreamContext writes the input, opens both files and then the streams, and ready_
// becomes true only if every step worked. Its destructor releases the streams before closing their
// files; dir_, declared first, is destroyed last and takes the files with it.
BenchDir::BenchDir() {
    std::string templ = std::filesystem::temp_directory_path().string() + "/mrxt-bench-XXXXXX";
    std::vector<char> buf(templ.begin(), templ.end());
    buf.push_back('\0');
    if (mkdtemp(buf.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = buf.data();
}

BenchDir::~BenchDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

bool writeWholeFile(const std::string& path, const std::string& bytes) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) return false;
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // The close comes first in the condition, so the file is closed even after a short write, and
    // an error on flushing the last bytes counts as failure too.
    return std::fclose(f) == 0 && ok;
}

StreamContext::StreamContext(const std::string& input) : rc_(std::make_unique<RunContext>()) {
    const std::string inputPath = dir_.file("in.tmp");
    documentPath_ = dir_.file("out.doc");
    if (!writeWholeFile(inputPath, input)) return;
    rc_->state.documentPath = documentPath_.c_str();
    rc_->state.workBuffer = buffer_;
    // Far beyond any input here, so no step of the scale is ever reached.
    beginProgress(*rc_, int64_t{1} << 50);
    document_ = openFile(*rc_, documentPath_.c_str(), kOpenCreate);
    input_ = openFile(*rc_, inputPath.c_str(), kOpenReadOnly);
    ready_ = document_ != kNoFile && input_ != kNoFile && openStreams(*rc_, input_, document_, 8192) == 0;
}

StreamContext::~StreamContext() {
    if (ready_) releaseStreams(*rc_);
    fileClose(*rc_, input_);
    fileClose(*rc_, document_);
}

}  // namespace mrxt::bench
