// Private temporary directories and memory files, over POSIX and Linux's
// memfd_create.
#include "platform/private_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace mrxt {

namespace {

// $TMPDIR when it names an absolute directory, else /tmp.
std::string temporaryParent() {
    const char* tmpdir = std::getenv("TMPDIR");
    struct stat st;
    if (tmpdir != nullptr && tmpdir[0] == '/' && ::stat(tmpdir, &st) == 0 && S_ISDIR(st.st_mode)) return tmpdir;
    return "/tmp";
}

}  // namespace

bool platformMakePrivateDirectory(std::string& path) {
    std::string pattern = temporaryParent();
    if (pattern.back() != '/') pattern += '/';
    pattern += "mrxt-XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    // mkdtemp makes the directory with mode 0700, under a name nobody else has.
    if (::mkdtemp(name.data()) == nullptr) {
        path.clear();
        return false;
    }
    path.assign(name.data());
    return true;
}

void platformRemovePrivateDirectory(const std::string& path) {
    if (path.empty()) return;
    int dirFd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW);
    if (dirFd >= 0) {
        if (DIR* dir = ::fdopendir(dirFd)) {
            std::vector<std::string> names;
            while (const dirent* entry = ::readdir(dir)) {
                if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0) {
                    names.emplace_back(entry->d_name);
                }
            }
            for (const std::string& name : names) ::unlinkat(::dirfd(dir), name.c_str(), 0);
            ::closedir(dir);  // closes dirFd as well
        } else {
            ::close(dirFd);
        }
    }
    ::rmdir(path.c_str());
}

bool platformMakeMemoryFile(MemoryFile& file, const char* name) {
    file = MemoryFile{};
#if defined(__linux__)
    int fd = ::memfd_create(name, MFD_CLOEXEC);
    if (fd < 0) return false;
    // The run opens the file again by this path, which needs /proc; a file
    // that cannot be found there is of no use.
    std::string path = "/proc/self/fd/" + std::to_string(fd);
    struct stat byPath;
    struct stat byFd;
    if (::stat(path.c_str(), &byPath) != 0 || ::fstat(fd, &byFd) != 0 || byPath.st_ino != byFd.st_ino ||
        byPath.st_dev != byFd.st_dev || !S_ISREG(byPath.st_mode)) {
        ::close(fd);
        return false;
    }
    file.fd = fd;
    file.path = std::move(path);
    return true;
#else
    (void)name;
    return false;
#endif
}

void platformCloseMemoryFile(MemoryFile& file) {
    if (file.fd >= 0) ::close(file.fd);
    file = MemoryFile{};
}

bool platformWriteAll(int fd, const void* bytes, size_t size) {
    const char* p = static_cast<const char*>(bytes);
    while (size > 0) {
        ssize_t n = ::write(fd, p, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        p += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

bool platformReadWhole(int fd, unsigned char** bytes, size_t* size) {
    *bytes = nullptr;
    *size = 0;
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < 0) return false;
    size_t length = static_cast<size_t>(st.st_size);
    // One byte more than needed, so an empty file still gets a block.
    auto* block = static_cast<unsigned char*>(std::malloc(length + 1));
    if (block == nullptr) {
        errno = ENOMEM;
        return false;
    }
    size_t done = 0;
    while (done < length) {
        ssize_t n = ::pread(fd, block + done, length - done, static_cast<off_t>(done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            std::free(block);
            errno = n == 0 ? EIO : errno;
            return false;
        }
        done += static_cast<size_t>(n);
    }
    *bytes = block;
    *size = length;
    return true;
}

}  // namespace mrxt
