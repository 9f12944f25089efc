// Where the reader's bytes come from: memory, or a regular file read with
// pread where it lies.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "mrxt/reader.h"

namespace mrxt::reader {

namespace {

// Two sources answer the same positioned read, one by copying out of a string it owns, the other
// by calling pread on a descriptor it owns. Both give a short count at the end and 0 past it; only
// the file one can fail, with -1 and a text in error. fileSource opens and checks the path before
// it builds a source, and returns null with error set otherwise.
class BytesSource final : public Source {
public:
    explicit BytesSource(std::string bytes) : bytes_(std::move(bytes)) {}
    uint64_t size() const override { return bytes_.size(); }
    long long read(uint64_t offset, void* into, size_t n, std::string&) override {
        // Must come first: past the end, the subtraction below would wrap to a huge count. With 10
        // bytes, offset 8 and n 5, count is 2.
        if (offset >= bytes_.size()) return 0;
        size_t count = std::min<uint64_t>(n, bytes_.size() - offset);
        std::memcpy(into, bytes_.data() + offset, count);
        return static_cast<long long>(count);
    }

private:
    std::string bytes_;
};

class FileSource final : public Source {
public:
    FileSource(int fd, uint64_t size) : fd_(fd), size_(size) {}
    ~FileSource() override { ::close(fd_); }
    uint64_t size() const override { return size_; }
    long long read(uint64_t offset, void* into, size_t n, std::string& error) override {
        size_t done = 0;
        auto* to = static_cast<char*>(into);
        while (done < n) {
            // pread may give fewer bytes than asked, so each turn asks for the rest, moving buffer
            // and offset on by done.
            ssize_t got = ::pread(fd_, to + done, n - done, static_cast<off_t>(offset + done));
            if (got < 0) {
                if (errno == EINTR) continue;
                error = std::string("reading the document failed: ") + std::strerror(errno);
                // Bytes from earlier turns may already be in the buffer, but their count is not
                // reported.
                return -1;
            }
            if (got == 0) break;
            done += static_cast<size_t>(got);
        }
        return static_cast<long long>(done);
    }

private:
    int fd_;
    uint64_t size_;
};

}  // namespace

std::unique_ptr<Source> bytesSource(std::string bytes) { return std::make_unique<BytesSource>(std::move(bytes)); }

std::unique_ptr<Source> fileSource(const std::string& path, std::string& error) {
    // O_NONBLOCK keeps the open of a FIFO without a writer from hanging, so that the file type
    // check below can refuse it.
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        error = std::string("cannot read the document: ") + std::strerror(errno);
        return nullptr;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        // The text is made before close, which may change errno.
        error = std::string("cannot read the document: ") + std::strerror(errno);
        ::close(fd);
        return nullptr;
    }
    if (!S_ISREG(st.st_mode)) {
        error = S_ISDIR(st.st_mode) ? "cannot read the document: it is a directory"
                                    : "cannot read the document: it is not a regular file";
        ::close(fd);
        return nullptr;
    }
    // The source owns fd from here on, and its destructor closes it.
    return std::make_unique<FileSource>(fd, static_cast<uint64_t>(st.st_size));
}

}  // namespace mrxt::reader
