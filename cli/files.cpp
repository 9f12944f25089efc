// POSIX file work of the command: private directory, staging, temporary
// documents, commit by rename or link. Every call that can fail goes through
// system_calls.h.
#include "files.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/random.h>
#include <sys/stat.h>
#if defined(__linux__)
#include <linux/fs.h>
#include <sys/ioctl.h>
#endif
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <vector>

#include "console.h"
#include "quoting.h"
#include "system_calls.h"

namespace mrxt::cli {

namespace {

constexpr size_t kCopyBlock = 64 * 1024;
constexpr int kPollMillis = 100;  // how long a wait on a pipe goes before looking at Ctrl-C
// The longest path the filter takes.
constexpr size_t kLongestFilterPath = 4095;

struct Fd {
    int fd = -1;
    explicit Fd(int f) : fd(f) {}
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd() {
        if (fd >= 0) ::close(fd);
    }
};

// Writes all `n` bytes, going on after a write that was interrupted or took
// fewer; false (errno set) on a real error.
bool writeAll(int fd, const char* p, size_t n) {
    while (n > 0) {
        ssize_t w = sys::write(fd, p, n);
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


enum class CopyResult { ok, readFailed, writeFailed, tooLarge, interrupted };

CopyResult copyStream(int from, int to, bool mayBlock, long long maxSize, const Interrupt& interrupt) {
    std::vector<char> block(kCopyBlock);
    long long copied = 0;
    for (;;) {
        if (interrupted(interrupt)) return CopyResult::interrupted;
        if (mayBlock && !waitReady(from, POLLIN, interrupt)) return CopyResult::interrupted;
        ssize_t n = sys::read(from, block.data(), block.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return CopyResult::readFailed;
        if (n == 0) return CopyResult::ok;
        copied += n;
        if (copied > maxSize) return CopyResult::tooLarge;
        if (!writeAll(to, block.data(), static_cast<size_t>(n))) return CopyResult::writeFailed;
    }
}

// The kernel or the file system has no rename that refuses an existing name.
bool cannotRefuseExisting(int err) { return err == ENOSYS || err == EINVAL || err == EOPNOTSUPP; }

bool syncFile(const TempName& temp, std::string& error) {
    Fd f(sys::openat(temp.dir, temp.name.c_str(), O_RDONLY | O_CLOEXEC));
    if (f.fd < 0 || sys::fsync(f.fd) != 0) {
        error = "cannot finish the document: " + describeErrno(errno);
        return false;
    }
    return true;
}

// Tries a removal twice: a removal that failed once for a passing cause
// still leaves nothing behind.
template <typename Remove>
bool removeTwice(Remove remove) {
    if (remove() == 0 || errno == ENOENT) return true;
    return remove() == 0 || errno == ENOENT;
}

bool removeTreeAt(int parent, const char* name) {
    // The private directories are empty again after every conversion.
    if (removeTwice([&] { return sys::unlinkat(parent, name, AT_REMOVEDIR); })) return true;
    if (errno != ENOTEMPTY && errno != EEXIST) return false;
    int fd = ::openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return false;
    DIR* d = ::fdopendir(fd);
    if (d == nullptr) {
        ::close(fd);
        return false;
    }
    std::vector<std::string> children;
    while (dirent* e = ::readdir(d)) {
        if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) children.emplace_back(e->d_name);
    }
    bool whole = true;
    for (const std::string& child : children) {
        struct stat st;
        if (::fstatat(fd, child.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode)) {
            whole = removeTreeAt(fd, child.c_str()) && whole;
        } else {
            whole = removeTwice([&] { return sys::unlinkat(fd, child.c_str(), 0); }) && whole;
        }
    }
    int err = errno;
    ::closedir(d);
    if (!whole) {
        errno = err;
        return false;
    }
    return removeTwice([&] { return sys::unlinkat(parent, name, AT_REMOVEDIR); });
}

void reportLeftover(Console* console, const std::string& path) {
    int err = errno;
    if (console != nullptr) printError(*console, quoteName(path), "cannot remove this temporary directory: " + describeErrno(err));
}

// --- Work directories and their owners -------------------------------------

// What marks a run in the names of its work directories: a short hash of the
// host's name (a directory on a shared file system may hold those of another
// machine, whose processes cannot be looked up here), the process id and its
// start time in clock ticks since boot.
struct Owner {
    std::string host;
    long pid = 0;
    unsigned long long start = 0;
};

// The start time of a process from /proc (0 when it cannot be read).
unsigned long long startTimeOf(long pid) {
    std::string path = "/proc/" + std::to_string(pid) + "/stat";
    Fd f(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (f.fd < 0) return 0;
    char text[1024];
    ssize_t n = ::read(f.fd, text, sizeof text - 1);
    if (n <= 0) return 0;
    text[n] = '\0';
    // The name in parentheses may hold spaces; the fields after it are
    // numbered from 3 (the state); the start time is field 22.
    char* p = std::strrchr(text, ')');
    if (p == nullptr) return 0;
    for (int field = 2; field < 22 && p != nullptr; ++field) p = std::strchr(p + 1, ' ');
    return p != nullptr ? std::strtoull(p + 1, nullptr, 10) : 0;
}

std::string hostHash() {
    char host[256] = {};
    if (::gethostname(host, sizeof host - 1) != 0) host[0] = '\0';
    uint32_t h = 2166136261u;  // FNV-1a
    for (const char* c = host; *c != '\0'; ++c) h = (h ^ static_cast<uint8_t>(*c)) * 16777619u;
    char text[9];
    std::snprintf(text, sizeof text, "%08x", h);
    return text;
}

const Owner& thisRun() {
    static const Owner owner = [] {
        Owner o;
        o.host = hostHash();
        o.pid = static_cast<long>(::getpid());
        o.start = startTimeOf(o.pid);
        return o;
    }();
    return owner;
}

std::string randomPart() {
    static const char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    unsigned char bytes[6] = {};
    if (::getrandom(bytes, sizeof bytes, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof bytes)) {
        static std::atomic<unsigned> counter{0};
        unsigned seed = static_cast<unsigned>(::getpid()) * 2654435761u + counter.fetch_add(1) * 40503u +
                        static_cast<unsigned>(reinterpret_cast<uintptr_t>(&seed));
        for (unsigned char& b : bytes) b = static_cast<unsigned char>(seed >>= 3);
    }
    std::string s;
    for (unsigned char b : bytes) s += letters[b % 62];
    return s;
}

// PREFIX HOST-PID-START-RANDOM
std::string workDirectoryName(const char* prefix) {
    const Owner& o = thisRun();
    return prefix + o.host + "-" + std::to_string(o.pid) + "-" + std::to_string(o.start) + "-" + randomPart();
}

// Reads the owner from a work directory's name; false when it is not one.
bool parseOwner(const char* name, const char* prefix, Owner& owner) {
    size_t p = std::strlen(prefix);
    if (std::strncmp(name, prefix, p) != 0) return false;
    std::string rest = name + p;
    if (rest.size() < 9 || rest[8] != '-') return false;
    owner.host = rest.substr(0, 8);
    char* end = nullptr;
    const char* at = rest.c_str() + 9;
    owner.pid = std::strtol(at, &end, 10);
    if (end == at || *end != '-' || owner.pid <= 0) return false;
    at = end + 1;
    owner.start = std::strtoull(at, &end, 10);
    if (end == at || *end != '-' || std::strlen(end + 1) != 6) return false;
    return true;
}

// Whether the process that made a work directory is gone.
bool ownerGone(const Owner& owner) {
    const Owner& me = thisRun();
    if (owner.host != me.host || owner.pid == me.pid) return false;
    if (::kill(static_cast<pid_t>(owner.pid), 0) != 0) return errno == ESRCH;
    unsigned long long start = startTimeOf(owner.pid);
    return owner.start != 0 && start != 0 && start != owner.start;  // the id was given to another process
}

// Removes the work directories in `where` (open as `whereFd`) whose owner is
// gone, once per directory and run: the directory is listed once.
void removeStale(int whereFd, const std::string& where, const char* prefix) {
    static std::mutex lock;
    static std::set<std::string> swept;
    {
        std::lock_guard<std::mutex> guard(lock);
        if (!swept.insert(std::string(prefix) + where).second) return;
    }
    int fd = ::openat(whereFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    DIR* d = ::fdopendir(fd);
    if (d == nullptr) {
        ::close(fd);
        return;
    }
    std::vector<std::string> stale;
    while (dirent* e = ::readdir(d)) {
        Owner owner;
        if (e->d_name[0] != prefix[0] || !parseOwner(e->d_name, prefix, owner) || !ownerGone(owner)) continue;
        struct stat st;
        if (::fstatat(fd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid()) {
            stale.emplace_back(e->d_name);
        }
    }
    for (const std::string& name : stale) removeTreeAt(fd, name.c_str());
    ::closedir(d);
}

// Makes a directory of a fresh name `stem` + a random part (or a work
// directory's name when `owned`) in `parent`, only the owner may enter it.
bool makeUniqueDirectory(int parent, const char* stem, bool owned, std::string& name) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        name = owned ? workDirectoryName(stem) : stem + randomPart();
        if (sys::mkdirat(parent, name.c_str(), 0700) == 0) return true;
        if (errno != EEXIST) break;
    }
    name.clear();
    return false;
}

}  // namespace

bool waitReady(int fd, short events, const Interrupt& interrupt) {
    for (;;) {
        if (interrupted(interrupt)) return false;
        pollfd p{fd, events, 0};
        int r = ::poll(&p, 1, kPollMillis);
        if (r > 0 || (r < 0 && errno != EINTR)) return true;  // a failing poll shows in the read or write
    }
}

std::string describeErrno(int err) { return std::strerror(err); }

bool removeTree(const std::string& path) { return removeTreeAt(AT_FDCWD, path.c_str()); }

bool removeFile(const std::string& path) {
    return removeTwice([&] { return sys::unlink(path.c_str()); });
}

bool removeFileAt(int dir, const char* name) {
    return removeTwice([&] { return sys::unlinkat(dir, name, 0); });
}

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
    if (!dir.documentsName.empty() && dir.besideFd >= 0 && !removeTreeAt(dir.besideFd, dir.documentsName.c_str())) {
        reportLeftover(dir.console, dir.documents);
    }
    if (own && dir.besideParentFd >= 0 && !removeTreeAt(dir.besideParentFd, dir.besideName.c_str())) {
        reportLeftover(dir.console, dir.beside);
    }
    for (int* fd : {&dir.documentsFd, own ? &dir.besideFd : nullptr, own ? &dir.besideParentFd : nullptr}) {
        if (fd != nullptr && *fd >= 0) ::close(*fd);
    }
    dir.documentsFd = dir.besideFd = dir.besideParentFd = -1;
    dir.beside.clear();
    dir.besideName.clear();
    dir.documents.clear();
    dir.documentsName.clear();
    dir.besideShared = false;
}

}  // namespace

PrivateDir::~PrivateDir() {
    if (!path.empty() && !removeTree(path)) reportLeftover(console, path);
    removeBeside(*this);
}

SharedBeside::~SharedBeside() {
    if (!path.empty() && parentFd >= 0 && !removeTreeAt(parentFd, name.c_str())) reportLeftover(console, path);
    if (fd >= 0) ::close(fd);
    if (parentFd >= 0) ::close(parentFd);
}

bool makePrivateDir(PrivateDir& dir, std::string& error) {
    const char* base = std::getenv("TMPDIR");
    std::string where = base != nullptr && *base != '\0' ? base : "/tmp";
    Fd whereFd(::open(where.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    std::string name;
    if (whereFd.fd >= 0) removeStale(whereFd.fd, where, "mrxt-");
    if (whereFd.fd < 0 || !makeUniqueDirectory(whereFd.fd, "mrxt-", true, name)) {
        error = "cannot make a temporary directory in " + quoteName(where) + ": " + describeErrno(errno);
        return false;
    }
    dir.path = where + "/" + name;
    return true;
}

namespace {

// A longer path is not given to the filter as it stands: the filter takes
// paths of up to 4095 bytes.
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

InputHandle::~InputHandle() {
    if (fd >= 0) ::close(fd);
}

StageResult stageInput(const std::string& input, const std::string& target, long long maxSize,
                       const Interrupt& interrupt, InputHandle& handle, std::string& error) {
    bool fromStdin = input == "-";
    int source = fromStdin ? STDIN_FILENO : sys::open(input.c_str(), O_RDONLY | O_CLOEXEC);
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
    if (!fromStdin && S_ISREG(st.st_mode)) {
        if (input.size() <= kLongestPathInPlace) return StageResult::inPlace;
        // Too long a path for the filter: it reads the file through the
        // descriptor opened here, which names the very file that was opened.
        std::string byDescriptor = "/proc/self/fd/" + std::to_string(source);
        struct stat seen;
        if (::stat(byDescriptor.c_str(), &seen) == 0 && seen.st_dev == st.st_dev && seen.st_ino == st.st_ino) {
            handle.fd = owned.fd;
            owned.fd = -1;
            handle.path = byDescriptor;
            return StageResult::inPlace;
        }
    }

    Fd copy(sys::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
    if (copy.fd < 0) {
        error = "cannot make the temporary intermediate file " + quoteName(target) + ": " + describeErrno(errno);
        return StageResult::ioError;
    }
    switch (copyStream(source, copy.fd, !S_ISREG(st.st_mode), S_ISREG(st.st_mode) ? LLONG_MAX : maxSize, interrupt)) {
        case CopyResult::ok:
            return StageResult::ok;
        case CopyResult::interrupted:
            return StageResult::interrupted;
        case CopyResult::tooLarge:
            error = "the input is longer than " + std::to_string(maxSize) +
                    " bytes, the most taken from a pipe or device (see --max-input-size)";
            return StageResult::tooLarge;
        case CopyResult::readFailed:
            error = "reading the input failed: " + describeErrno(errno);
            return StageResult::cannotRead;
        case CopyResult::writeFailed:
            error = "cannot copy the input to " + quoteName(target) + ": " + describeErrno(errno);
            return StageResult::ioError;
    }
    return StageResult::ioError;
}

StageResult stageInput(const std::string& input, const std::string& target, const Interrupt& interrupt,
                       std::string& error) {
    InputHandle handle;
    return stageInput(input, target, kDefaultMaxInputSize, interrupt, handle, error);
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
bool markAsTop(int besideFd) {
#if defined(__linux__)
    int flags = 0;  // the flags travel as an int, whatever the request's type says
    bool marked = ::ioctl(besideFd, FS_IOC_GETFLAGS, &flags) == 0;
    if (marked && (flags & FS_TOPDIR_FL) == 0) {
        flags |= FS_TOPDIR_FL;
        marked = ::ioctl(besideFd, FS_IOC_SETFLAGS, &flags) == 0;
    }
    return marked;
#else
    (void)besideFd;
    return false;
#endif
}

// A fresh directory for a worker's documents in `beside` (open as
// `besideFd`): its name there, "" (`beside` itself) when none can be made.
std::string documentsDirectory(int besideFd) {
    std::string name;
    return makeUniqueDirectory(besideFd, "", false, name) ? name : std::string();
}

// A directory beside the destinations.
struct Made {
    std::string path;
    int parentFd = -1;
    int fd = -1;
    std::string name;
    bool marked = false;  // marked as a top directory
};

// A fresh directory for documents beside `destination`, in its directory
// `where`. Only the owner may enter it, so no one else can put a file where
// a document is going to be. Marked as a top directory where the file system
// knows the mark.
bool makeBeside(const std::string& where, const std::string& destination, Made& made, std::string& error) {
    std::string prefix = where == "." && destination.find('/') == std::string::npos ? std::string() : where + "/";
    Fd whereFd(sys::open(prefix.empty() ? "." : where.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    std::string name;
    if (whereFd.fd >= 0) removeStale(whereFd.fd, where, ".mrxt-");
    int fd = -1;
    if (whereFd.fd < 0 || !makeUniqueDirectory(whereFd.fd, ".mrxt-", true, name) ||
        (fd = sys::openat(whereFd.fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) < 0) {
        error = "cannot create a file in " + quoteName(where) + ": " + describeErrno(errno);
        if (fd < 0 && !name.empty() && whereFd.fd >= 0 && !removeTreeAt(whereFd.fd, name.c_str())) {
            error += "; cannot remove " + quoteName(prefix + name) + ": " + describeErrno(errno);
        }
        return false;
    }
    made.path = prefix + name;
    made.parentFd = whereFd.fd;
    whereFd.fd = -1;
    made.fd = fd;
    made.name = name;
    made.marked = markAsTop(fd);
    return true;
}

}  // namespace

bool makeTempBeside(PrivateDir& dir, const std::string& destination, std::string& tempPath, std::string& error) {
    std::string where = directoryOf(destination);
    if (dir.beside.empty() || dir.besideFor != where) {
        removeBeside(dir);
        bool marked = false;
        if (SharedBeside* shared = dir.shared; shared != nullptr) {
            std::lock_guard<std::mutex> guard(shared->lock);
            if (shared->path.empty()) {
                Made made;
                if (!makeBeside(where, destination, made, error)) return false;
                shared->path = made.path;
                shared->parentFd = made.parentFd;
                shared->fd = made.fd;
                shared->name = made.name;
                shared->besideFor = where;
            }
            if (shared->besideFor == where) {
                dir.beside = shared->path;
                dir.besideFd = shared->fd;
                dir.besideShared = true;
            }
        }
        // A worker's own directory beside the destinations holds its
        // documents itself where no mark spreads the directories made in it;
        // in the shared one every worker has a directory, so that the workers
        // do not take turns at creating files in one directory.
        if (!dir.besideShared) {
            Made made;
            if (!makeBeside(where, destination, made, error)) return false;
            dir.beside = made.path;
            dir.besideParentFd = made.parentFd;
            dir.besideFd = made.fd;
            dir.besideName = made.name;
            marked = made.marked;
        }
        dir.documentsName = dir.besideShared || marked ? documentsDirectory(dir.besideFd) : std::string();
        dir.documents = dir.documentsName.empty() ? dir.beside : dir.beside + "/" + dir.documentsName;
        dir.besideFor = where;
        dir.documentsFd = sys::openat(dir.besideFd, dir.documentsName.empty() ? "." : dir.documentsName.c_str(),
                                      O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (dir.documentsFd < 0) {
            error = "cannot create a file in " + quoteName(where) + ": " + describeErrno(errno);
            removeBeside(dir);
            return false;
        }
    }
    tempPath = dir.documents + "/" + baseName(destination);
    if (tempPath.size() > kLongestFilterPath) {
        // Too long for the filter: the directory named through its descriptor.
        tempPath = "/proc/self/fd/" + std::to_string(dir.documentsFd) + "/" + baseName(destination);
    }
    return true;
}

bool setDocumentMode(const TempName& temp, mode_t mode, mode_t current, std::string& error) {
    // The filter made the file with permissions of its own (which a default
    // ACL of the directory may change); a document gets the usual ones.
    if (current != mode && sys::fchmodat(temp.dir, temp.name.c_str(), mode) != 0) {
        error = "cannot finish the document: " + describeErrno(errno);
        return false;
    }
    return true;
}

CommitResult commitDocument(const TempName& temp, const std::string& destination, bool force, mode_t mode,
                            mode_t current, std::string& error) {
    if (!setDocumentMode(temp, mode, current, error)) return CommitResult::failed;
    const char* name = temp.name.c_str();
    // Most runs make a new document. A hard link refuses an existing name
    // and, unlike a rename between directories, takes no lock of the whole
    // file system, on which parallel runs would queue; nothing to sync. The
    // temporary name left behind goes with the directory it is in.
    if (sys::linkat(temp.dir, name, AT_FDCWD, destination.c_str(), 0) == 0) {
        removeFileAt(temp.dir, name);
        return CommitResult::ok;
    }
    int err = errno;
    if (err == EEXIST && !force) return CommitResult::exists;
    bool refused = err == EEXIST;
    if (!refused) {
        // No hard links here (or the link failed): a rename that refuses an
        // existing name.
        if (sys::renameat2(temp.dir, name, AT_FDCWD, destination.c_str(), RENAME_NOREPLACE) == 0) {
            return CommitResult::ok;
        }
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
        if (sys::renameat2(temp.dir, name, AT_FDCWD, destination.c_str(), 0) != 0) {
            error = "cannot move the document into place: " + describeErrno(errno);
            return CommitResult::failed;
        }
        return CommitResult::ok;
    }
    // Neither hard links nor a refusing rename: the check and the rename are
    // two steps.
    if (pathExists(destination)) return CommitResult::exists;
    if (sys::renameat2(temp.dir, name, AT_FDCWD, destination.c_str(), 0) != 0) {
        error = "cannot move the document into place: " + describeErrno(errno);
        return CommitResult::failed;
    }
    return CommitResult::ok;
}

bool setDocumentMode(const std::string& temp, mode_t mode, mode_t current, std::string& error) {
    return setDocumentMode(TempName{AT_FDCWD, temp}, mode, current, error);
}

bool copyToStandardOutput(const std::string& path, std::string& error) {
    Interrupt never;
    return copyDocumentOut(path, "-", never, error) == CopyOutResult::ok;
}

CommitResult commitDocument(const std::string& temp, const std::string& destination, bool force, mode_t mode,
                            mode_t current, std::string& error) {
    return commitDocument(TempName{AT_FDCWD, temp}, destination, force, mode, current, error);
}

namespace {

// Opens an existing pipe or device for writing. A pipe that no one reads yet
// is waited for, looking at Ctrl-C in between.
int openStream(const std::string& destination, const Interrupt& interrupt) {
    for (;;) {
        int fd = sys::open(destination.c_str(), O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        if (fd >= 0) {
            int flags = ::fcntl(fd, F_GETFL);
            if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
            return fd;
        }
        if (errno != ENXIO) return -1;
        if (interrupted(interrupt)) {
            errno = EINTR;
            return -1;
        }
        ::poll(nullptr, 0, kPollMillis);
    }
}

}  // namespace

CopyOutResult copyDocumentOut(const std::string& path, const std::string& destination, const Interrupt& interrupt,
                              std::string& error) {
    bool toStdout = destination == "-";
    std::string target = toStdout ? std::string("standard output") : quoteName(destination);
    Fd f(sys::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (f.fd < 0) {
        error = "cannot read the finished document: " + describeErrno(errno);
        return CopyOutResult::failed;
    }
    Fd opened(toStdout ? -1 : openStream(destination, interrupt));
    if (!toStdout && opened.fd < 0) {
        if (interrupted(interrupt)) return CopyOutResult::interrupted;
        error = "cannot open " + target + " for writing: " + describeErrno(errno);
        return CopyOutResult::failed;
    }
    int out = toStdout ? STDOUT_FILENO : opened.fd;
    // Into a pipe, pieces of the size it takes at once once it has room: a
    // write then never waits for a reader, and Ctrl-C is seen in between.
    struct stat st;
    bool pipe = ::fstat(out, &st) == 0 && (S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode));
    size_t piece = pipe ? PIPE_BUF : kCopyBlock;
    std::vector<char> block(kCopyBlock);
    bool begun = false;  // a part of the document went out
    auto stopped = [&] {
        if (begun) error = "cancelled; what went to " + target + " is cut short";
        return CopyOutResult::interrupted;
    };
    for (;;) {
        if (interrupted(interrupt)) return stopped();
        ssize_t n = sys::read(f.fd, block.data(), block.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            error = "cannot read the finished document: " + describeErrno(errno);
            return CopyOutResult::failed;
        }
        if (n == 0) return CopyOutResult::ok;
        for (size_t at = 0; at < static_cast<size_t>(n);) {
            if (pipe && !waitReady(out, POLLOUT, interrupt)) return stopped();
            size_t count = std::min(piece, static_cast<size_t>(n) - at);
            if (!writeAll(out, block.data() + at, count)) {
                error = "writing the document to " + target + " failed: " + describeErrno(errno);
                return CopyOutResult::failed;
            }
            at += count;
            begun = true;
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
    if (S_ISLNK(st.st_mode) && ::stat(path.c_str(), &st) != 0) return PathKind::other;  // a dangling link
    if (S_ISDIR(st.st_mode)) return PathKind::directory;
    if (S_ISFIFO(st.st_mode) || S_ISCHR(st.st_mode)) return PathKind::stream;
    if (S_ISBLK(st.st_mode) || S_ISSOCK(st.st_mode)) return PathKind::special;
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

FileIdentity identify(const std::string& path) {
    FileIdentity id;
    struct stat st;
    if (::stat(path.c_str(), &st) == 0) {
        id.device = st.st_dev;
        id.inode = st.st_ino;
        return id;
    }
    if (::stat(directoryOf(path).c_str(), &st) == 0) {
        id.device = st.st_dev;
        id.inode = st.st_ino;
        id.name = baseName(path);
        return id;
    }
    id.name = path;
    if (path.empty() || path[0] != '/') {
        char cwd[PATH_MAX];
        if (::getcwd(cwd, sizeof cwd) != nullptr) id.name = std::string(cwd) + "/" + path;
    }
    return id;
}

bool inputFile(const std::string& input, dev_t& device, ino_t& inode) {
    struct stat st;
    if (input == "-") {
        if (::fstat(STDIN_FILENO, &st) != 0 || !S_ISREG(st.st_mode)) return false;
    } else if (::stat(input.c_str(), &st) != 0) {
        return false;
    }
    device = st.st_dev;
    inode = st.st_ino;
    return true;
}

bool isTheInput(const std::string& input, const std::string& path) {
    dev_t device;
    ino_t inode;
    struct stat st;
    return inputFile(input, device, inode) && ::stat(path.c_str(), &st) == 0 && st.st_dev == device &&
           st.st_ino == inode;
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
