// POSIX file work of the command: private directory, staging, temporary
// documents, commit by rename or link.
#include "files.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#if defined(__linux__)
#include <linux/fs.h>
#include <sys/ioctl.h>
#endif
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace mrxt::cli {

namespace {

constexpr size_t kCopyBlock = 64 * 1024;
constexpr int kPollMillis = 100;  // how long a read of a pipe waits before looking at Ctrl-C

struct Fd {
    int fd = -1;
    explicit Fd(int f) : fd(f) {}
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd() {
        if (fd >= 0) ::close(fd);
    }
};

bool writeAll(int fd, const char* p, size_t n) {
    while (n > 0) {
        ssize_t w = ::write(fd, p, n);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) {
            if (w == 0) errno = ENOSPC;
            return false;
        }
        p += w;
        n -= static_cast<size_t>(w);
    }
    return true;
}

// Waits until `fd` has data or the user interrupts; false on interruption.
bool waitReadable(int fd, const Interrupt& interrupt) {
    for (;;) {
        if (interrupted(interrupt)) return false;
        pollfd p{fd, POLLIN, 0};
        int r = ::poll(&p, 1, kPollMillis);
        if (r > 0 || (r < 0 && errno != EINTR)) return true;  // a failing poll shows in the read
    }
}

enum class CopyResult { ok, readFailed, writeFailed, interrupted };

CopyResult copyStream(int from, int to, bool mayBlock, const Interrupt& interrupt) {
    std::vector<char> block(kCopyBlock);
    for (;;) {
        if (interrupted(interrupt)) return CopyResult::interrupted;
        if (mayBlock && !waitReadable(from, interrupt)) return CopyResult::interrupted;
        ssize_t n = ::read(from, block.data(), block.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return CopyResult::readFailed;
        if (n == 0) return CopyResult::ok;
        if (!writeAll(to, block.data(), static_cast<size_t>(n))) return CopyResult::writeFailed;
    }
}

// rename() that fails with EEXIST rather than replace an existing file.
int renameNoReplace(const std::string& from, const std::string& to) {
#ifdef RENAME_NOREPLACE
    return ::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE);
#else
    errno = ENOSYS;
    return -1;
#endif
}

// The kernel or the file system has no rename that refuses an existing name.
bool cannotRefuseExisting(int err) { return err == ENOSYS || err == EINVAL || err == EOPNOTSUPP; }

bool syncFile(const std::string& path, std::string& error) {
    Fd f(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (f.fd < 0 || ::fsync(f.fd) != 0) {
        error = "cannot finish the document: " + describeErrno(errno);
        return false;
    }
    return true;
}

}  // namespace

std::string describeErrno(int err) { return std::strerror(err); }

namespace {

// Removes what the private directory made beside a destination: the
// documents' directory, and the one it lies in unless that is shared. Each is
// removed while still open, so that it is freed at the close below, outside
// the lock of the directory it lies in. The workers' directories lie in one
// directory, and freeing a directory's block can wait for the device (a
// discard, where the file system is mounted with it): freed inside the lock,
// the workers' removals would wait for one another's.
void removeBeside(PrivateDir& dir) {
    bool own = !dir.beside.empty() && !dir.besideShared;
    int besideFd = own && dir.documents != dir.beside ? ::open(dir.beside.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)
                                                     : -1;
    if (!dir.documents.empty() && dir.documents != dir.beside) removeTree(dir.documents);
    if (own) removeTree(dir.beside);
    if (dir.documentsFd >= 0) ::close(dir.documentsFd);
    if (besideFd >= 0) ::close(besideFd);
    dir.documentsFd = -1;
    dir.beside.clear();
    dir.documents.clear();
    dir.besideShared = false;
}

}  // namespace

PrivateDir::~PrivateDir() {
    if (!path.empty()) removeTree(path);
    removeBeside(*this);
}

SharedBeside::~SharedBeside() {
    if (!path.empty()) removeTree(path);
}

bool makePrivateDir(PrivateDir& dir, std::string& error) {
    const char* base = std::getenv("TMPDIR");
    std::string templ = std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/mrxt-XXXXXX";
    std::vector<char> buf(templ.begin(), templ.end());
    buf.push_back('\0');
    if (::mkdtemp(buf.data()) == nullptr) {
        error = "cannot make a temporary directory in " + templ.substr(0, templ.size() - 12) + ": " +
                describeErrno(errno);
        return false;
    }
    dir.path = buf.data();
    return true;
}

void removeTree(const std::string& path) {
    // The private directories are empty again after every conversion.
    if (::rmdir(path.c_str()) == 0) return;
    if (DIR* d = ::opendir(path.c_str())) {
        while (dirent* e = ::readdir(d)) {
            std::string name = e->d_name;
            if (name == "." || name == "..") continue;
            std::string child = path + "/" + name;
            struct stat st;
            if (::lstat(child.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
                removeTree(child);
            } else {
                ::unlink(child.c_str());
            }
        }
        ::closedir(d);
    }
    ::rmdir(path.c_str());
}

namespace {

// A longer path is staged: the filter takes paths of up to 4095 bytes.
constexpr size_t kLongestPathInPlace = 4000;

}  // namespace

bool readableInPlace(const std::string& input) {
    if (input == "-" || input.size() > kLongestPathInPlace) return false;
    // For its owner the owner's permission bits decide, whatever an access
    // list says.
    static const uid_t user = ::geteuid();
    struct stat st;
    return ::stat(input.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == user && (st.st_mode & S_IRUSR) != 0;
}

StageResult stageInput(const std::string& input, const std::string& target, const Interrupt& interrupt,
                       std::string& error) {
    bool fromStdin = input == "-";
    bool placeable = !fromStdin && input.size() <= kLongestPathInPlace;
    int source = fromStdin ? STDIN_FILENO : ::open(input.c_str(), O_RDONLY | O_CLOEXEC);
    if (source < 0) {
        error = "cannot read the input: " + describeErrno(errno);
        return StageResult::cannotRead;
    }
    Fd owned(fromStdin ? -1 : source);
    struct stat st;
    if (::fstat(source, &st) != 0) {
        error = "cannot read the input: " + describeErrno(errno);
        return StageResult::cannotRead;
    }
    if (S_ISDIR(st.st_mode)) {
        error = "cannot read the input: it is a directory";
        return StageResult::cannotRead;
    }
    if (placeable && S_ISREG(st.st_mode)) return StageResult::inPlace;
    if (!fromStdin && S_ISREG(st.st_mode)) {
        // The link is to the file that was opened, not to a symbolic link
        // naming it, which could point elsewhere from the private directory.
        auto linkInput = [&] {
            return ::linkat(AT_FDCWD, input.c_str(), AT_FDCWD, target.c_str(), AT_SYMLINK_FOLLOW) == 0;
        };
        if (linkInput()) return StageResult::ok;
        // A file that an earlier run of the same directory could not delete.
        if (errno == EEXIST && ::unlink(target.c_str()) == 0 && linkInput()) return StageResult::ok;
    }

    Fd copy(::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
    if (copy.fd < 0) {
        error = "cannot make the temporary intermediate file " + target + ": " + describeErrno(errno);
        return StageResult::ioError;
    }
    switch (copyStream(source, copy.fd, !S_ISREG(st.st_mode), interrupt)) {
        case CopyResult::ok:
            return StageResult::ok;
        case CopyResult::interrupted:
            return StageResult::interrupted;
        case CopyResult::readFailed:
            error = "reading the input failed: " + describeErrno(errno);
            return StageResult::cannotRead;
        case CopyResult::writeFailed:
            error = "cannot copy the input to " + target + ": " + describeErrno(errno);
            return StageResult::ioError;
    }
    return StageResult::ioError;
}

namespace {

// A worker makes its documents in a directory of its own in `beside`. On a
// file system that places the files of a directory in the directory's own
// group of blocks and inodes (ext4), every worker would take its inodes from
// the destination's group, taking turns for it, and after files were deleted
// there every new inode is looked for past the ones freed a moment ago. A
// directory marked as a top one has the directories made in it spread over
// the disk, so each worker gets one of its own with free inodes. Marks
// `beside` so; false where the mark is unknown.
bool markAsTop(const std::string& beside) {
#if defined(__linux__)
    int fd = ::open(beside.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    int flags = 0;  // the flags travel as an int, whatever the request's type says
    bool marked = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    if (marked && (flags & FS_TOPDIR_FL) == 0) {
        flags |= FS_TOPDIR_FL;
        marked = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    }
    ::close(fd);
    return marked;
#else
    (void)beside;
    return false;
#endif
}

// A fresh directory for a worker's documents in `beside`; `beside` itself
// when none can be made.
std::string documentsDirectory(const std::string& beside) {
    std::string templ = beside + "/XXXXXX";
    std::vector<char> buf(templ.begin(), templ.end());
    buf.push_back('\0');
    return ::mkdtemp(buf.data()) != nullptr ? std::string(buf.data()) : beside;
}

// A fresh directory for documents beside `destination`, in its directory
// `where`. Only the owner may enter it, so no one else can put a file where
// a document is going to be.
bool makeBeside(const std::string& where, const std::string& destination, std::string& made, std::string& error) {
    std::string templ = (where == "." && destination.find('/') == std::string::npos ? std::string() : where + "/") +
                        ".mrxt-XXXXXX";
    std::vector<char> buf(templ.begin(), templ.end());
    buf.push_back('\0');
    if (::mkdtemp(buf.data()) == nullptr) {
        error = "cannot create a file in " + where + ": " + describeErrno(errno);
        return false;
    }
    made = buf.data();
    return true;
}

}  // namespace

bool makeTempBeside(PrivateDir& dir, const std::string& destination, std::string& tempPath, std::string& error) {
    std::string where = directoryOf(destination);
    if (dir.beside.empty() || dir.besideFor != where) {
        removeBeside(dir);
        if (SharedBeside* shared = dir.shared; shared != nullptr) {
            std::lock_guard<std::mutex> guard(shared->lock);
            if (shared->path.empty()) {
                if (!makeBeside(where, destination, shared->path, error)) return false;
                shared->besideFor = where;
                markAsTop(shared->path);
            }
            if (shared->besideFor == where) {
                dir.beside = shared->path;
                dir.besideShared = true;
            }
        }
        // A worker's own directory beside the destinations holds its
        // documents itself where no mark spreads the directories made in it;
        // in the shared one every worker has a directory, so that the workers
        // do not take turns at creating files in one directory.
        if (dir.besideShared) {
            dir.documents = documentsDirectory(dir.beside);
        } else {
            if (!makeBeside(where, destination, dir.beside, error)) return false;
            dir.documents = markAsTop(dir.beside) ? documentsDirectory(dir.beside) : dir.beside;
        }
        dir.besideFor = where;
        dir.documentsFd = ::open(dir.documents.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    }
    tempPath = dir.documents + "/" + baseName(destination);
    return true;
}

bool setDocumentMode(const std::string& temp, mode_t mode, mode_t current, std::string& error) {
    // The filter made the file with permissions of its own (which a default
    // ACL of the directory may change); a document gets the usual ones.
    if (current != mode && ::chmod(temp.c_str(), mode) != 0) {
        error = "cannot finish the document: " + describeErrno(errno);
        return false;
    }
    return true;
}

CommitResult commitDocument(const std::string& temp, const std::string& destination, bool force, mode_t mode,
                            mode_t current, std::string& error) {
    if (!setDocumentMode(temp, mode, current, error)) return CommitResult::failed;
    // Most runs make a new document. A hard link refuses an existing name
    // and, unlike a rename between directories, takes no lock of the whole
    // file system, on which parallel runs would queue; nothing to sync.
    if (::link(temp.c_str(), destination.c_str()) == 0) {
        ::unlink(temp.c_str());
        return CommitResult::ok;
    }
    int err = errno;
    if (err == EEXIST && !force) return CommitResult::exists;
    bool refused = err == EEXIST;
    if (!refused) {
        // No hard links here: a rename that refuses an existing name.
        if (renameNoReplace(temp, destination) == 0) return CommitResult::ok;
        err = errno;
        if (err == EEXIST && !force) return CommitResult::exists;
        if (err != EEXIST && !cannotRefuseExisting(err)) {
            error = "cannot move the document into place: " + describeErrno(err);
            return CommitResult::failed;
        }
    }
    if (force) {
        // The document replaces a file (or may): synced first, so that a
        // crash never leaves a short document where the old one was.
        if (!syncFile(temp, error)) return CommitResult::failed;
        if (::rename(temp.c_str(), destination.c_str()) != 0) {
            error = "cannot move the document into place: " + describeErrno(errno);
            return CommitResult::failed;
        }
        return CommitResult::ok;
    }
    // Neither hard links nor a refusing rename: the check and the rename are
    // two steps.
    if (pathExists(destination)) return CommitResult::exists;
    if (::rename(temp.c_str(), destination.c_str()) != 0) {
        error = "cannot move the document into place: " + describeErrno(errno);
        return CommitResult::failed;
    }
    return CommitResult::ok;
}

bool copyToStandardOutput(const std::string& path, std::string& error) {
    Fd f(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (f.fd < 0) {
        error = "cannot read the finished document: " + describeErrno(errno);
        return false;
    }
    std::vector<char> block(kCopyBlock);
    for (;;) {
        ssize_t n = ::read(f.fd, block.data(), block.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            error = "cannot read the finished document: " + describeErrno(errno);
            return false;
        }
        if (n == 0) return true;
        if (!writeAll(STDOUT_FILENO, block.data(), static_cast<size_t>(n))) {
            error = "writing the document to standard output failed: " + describeErrno(errno);
            return false;
        }
    }
}

bool sameFile(const std::string& a, const std::string& b) {
    struct stat sa, sb;
    if (::stat(a.c_str(), &sa) != 0 || ::stat(b.c_str(), &sb) != 0) return false;
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

PathKind examinePath(const std::string& path) {
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0) return PathKind::missing;
    if (S_ISDIR(st.st_mode)) return PathKind::directory;
    if (S_ISLNK(st.st_mode) && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return PathKind::directory;
    return PathKind::other;
}

bool isDirectory(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool pathExists(const std::string& path) {
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0;
}

bool examineFile(const std::string& path, FileFacts& facts) {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) return false;
    facts.length = static_cast<long long>(st.st_size);
    facts.mode = st.st_mode & 07777;
    return true;
}

std::string directoryOf(const std::string& path) {
    size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

std::string baseName(const std::string& path) {
    size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace mrxt::cli
