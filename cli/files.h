// File work of the command around the filter: the private temporary directory,
// staging an input as the filter's intermediate file, the temporary document
// beside its destination, and moving it into place.
#pragma once

#include <fcntl.h>
#include <sys/types.h>

#include <mutex>
#include <string>

#include "interrupt.h"

namespace mrxt::cli {

struct Console;

// A fresh directory under $TMPDIR (or /tmp), removed with all it holds when
// the value goes out of scope. One serves all the conversions of a batch
// worker, one after the other, so a document costs no directory of its own.
// The same goes for the worker's directory beside the destinations, where a
// document is finished before it is renamed into place: creating and
// truncating files there does not lock the destination directory, which the
// other workers' documents are renamed into.
//
// The names of these directories record the process that made them and when
// it started (see workDirectoryName): a run that makes one removes those of
// this command's runs that are gone, which a SIGKILL or a crash left behind.
struct SharedBeside;
struct PrivateDir {
    std::string path;  // empty when it could not be made
    // The directory beside the destinations, by path (for messages) and by
    // descriptors: its directory's, its own and its name there. A path near
    // the longest one allowed leaves no room for the directories made beside
    // it, so everything there is done by name in an open directory.
    std::string beside;     // empty until a document needs it
    std::string besideFor;  // the destination directory it lies in
    int besideParentFd = -1;
    int besideFd = -1;
    std::string besideName;
    std::string documents;      // where in it the documents are made
    std::string documentsName;  // its name in `beside` ("" when it is `beside`)
    int documentsFd = -1;       // that directory, open for work by name (-1: not open)
    // The workers of a batch share one directory beside the destinations,
    // each making its documents' directory in it (when set).
    SharedBeside* shared = nullptr;
    bool besideShared = false;  // `beside` is the shared one, which the batch removes
    Console* console = nullptr;  // told of a directory that cannot be removed
    PrivateDir() = default;
    PrivateDir(const PrivateDir&) = delete;
    PrivateDir& operator=(const PrivateDir&) = delete;
    ~PrivateDir();
};
bool makePrivateDir(PrivateDir& dir, std::string& error);
// Removes a directory and what it holds, trying each removal twice; false
// (errno set) when something is left.
bool removeTree(const std::string& path);
// Removes a file, trying twice; false (errno set) when it is still there.
bool removeFile(const std::string& path);
bool removeFileAt(int dir, const char* name);

// The directory beside the destinations that the workers of a batch share,
// made by the first that needs it and removed with the value. The
// destinations' directory then gains and loses one directory of the batch,
// not one per worker: each of those changes would take its lock, which every
// document moved into place takes too.
struct SharedBeside {
    std::mutex lock;
    std::string path;       // empty until made
    std::string besideFor;  // the destination directory it lies in
    int parentFd = -1;
    int fd = -1;
    std::string name;
    Console* console = nullptr;
    SharedBeside() = default;
    SharedBeside(const SharedBeside&) = delete;
    SharedBeside& operator=(const SharedBeside&) = delete;
    ~SharedBeside();
};

// Whether the input is one the filter may read where it lies, by a run told to
// keep it, without even opening it first: a regular file of this user's that
// its owner may read. One stat.
bool readableInPlace(const std::string& input);

// The most bytes copied from a pipe or a device unless told otherwise: far
// beyond any real document, whose body counts its length in 16 bits.
inline constexpr long long kDefaultMaxInputSize = 256LL << 20;

// An input the filter reads where it lies, through a name of its own: a
// regular file whose path is too long for the filter is opened here and
// named through the open descriptor, so it is neither copied nor linked.
struct InputHandle {
    int fd = -1;
    std::string path;  // what the filter is given
    InputHandle() = default;
    InputHandle(const InputHandle&) = delete;
    InputHandle& operator=(const InputHandle&) = delete;
    ~InputHandle();
};

enum class StageResult { ok, inPlace, cannotRead, ioError, tooLarge, interrupted };
// Gives the filter an input that is not readableInPlace. One that is a
// regular file all the same (readable through its group, say) is read where
// it lies (inPlace, with `handle` naming it when the path is too long);
// anything else (a pipe, a device, "-": standard input) is copied to `target`
// (ok), at most `maxSize` bytes of it. Every error is worded here.
StageResult stageInput(const std::string& input, const std::string& target, long long maxSize,
                       const Interrupt& interrupt, InputHandle& handle, std::string& error);
// The same with the usual bound, for a caller that reads a regular file
// where it lies by its own means (inPlace then names no handle).
StageResult stageInput(const std::string& input, const std::string& target, const Interrupt& interrupt,
                       std::string& error);

// A path for the temporary document named after `destination`, in the
// worker's directory beside it (made when the destination directory is new
// to the worker), so that the finished document can be renamed into place.
// The document's name in dir.documentsFd is baseName(destination); the path
// given to the filter names that directory through its descriptor when the
// whole path would be too long.
bool makeTempBeside(PrivateDir& dir, const std::string& destination, std::string& tempPath, std::string& error);

// A temporary document: the directory it lies in (open) and its name there.
struct TempName {
    int dir = AT_FDCWD;
    std::string name;
};

// Gives the finished document, which has permissions `current`, the
// permissions `mode` of a document; false with a message when it cannot.
bool setDocumentMode(const TempName& temp, mode_t mode, mode_t current, std::string& error);
bool setDocumentMode(const std::string& temp, mode_t mode, mode_t current, std::string& error);

enum class CommitResult { ok, exists, failed };
// Moves the finished document, which has permissions `current`, into place
// with permissions `mode`. Without `force` an existing destination is never
// replaced, even one that appeared during the run. The document is synced
// first only when it replaces an existing file: a new name has no earlier
// content that a crash could cost.
CommitResult commitDocument(const TempName& temp, const std::string& destination, bool force, mode_t mode,
                            mode_t current, std::string& error);
// The same for a temporary file named by its path.
CommitResult commitDocument(const std::string& temp, const std::string& destination, bool force, mode_t mode,
                            mode_t current, std::string& error);

// Waits until `fd` is ready for `events` (POLLIN, POLLOUT) or the user
// interrupts; false on interruption. Signals are taken by a thread of their
// own, so a blocked read or write never returns for Ctrl-C: a read of a pipe
// or a terminal waits here first.
bool waitReady(int fd, short events, const Interrupt& interrupt);

// Copies a finished document to standard output (`destination` "-") or into
// the existing pipe or device `destination`. A pipe that stops reading does
// not keep it from seeing Ctrl-C. Interrupted after a part went out, `error`
// says that it is cut short; else it stays empty.
enum class CopyOutResult { ok, failed, interrupted };
CopyOutResult copyDocumentOut(const std::string& path, const std::string& destination, const Interrupt& interrupt,
                              std::string& error);
// Copies a finished file to standard output, not looking at Ctrl-C.
bool copyToStandardOutput(const std::string& path, std::string& error);

// What a path names: nothing, a directory (itself or through a symbolic link),
// a pipe or character device that a document is written into as into
// standard output, another kind of file that is never replaced (a block
// device, a socket), or a file (a regular one, or a symbolic link that names
// no directory nor any of the above); one lstat for a name that does not
// exist.
enum class PathKind { missing, directory, stream, special, other };
PathKind examinePath(const std::string& path);

// Whether both paths name one existing file.
bool sameFile(const std::string& a, const std::string& b);
bool isDirectory(const std::string& path);
bool pathExists(const std::string& path);
// Length and permission bits of a file, from one stat; false when it cannot
// be examined.
struct FileFacts {
    long long length = 0;
    mode_t mode = 0;
};
bool examineFile(const std::string& path, FileFacts& facts);

// Which file a path names, for telling whether two paths name one: the file's
// device and inode when it exists, else its directory's and its last part,
// else the path itself made absolute.
struct FileIdentity {
    dev_t device = 0;
    ino_t inode = 0;
    std::string name;
    bool operator==(const FileIdentity&) const = default;
};
FileIdentity identify(const std::string& path);
// The file an input reads: the named one, or for "-" standard input when it
// is a regular file (`mrxt convert - < FILE`); false for a pipe or a
// terminal, which no path names.
bool inputFile(const std::string& input, dev_t& device, ino_t& inode);
// Whether `path` names the file the input reads.
bool isTheInput(const std::string& input, const std::string& path);

// The directory part of a path ("." when there is none) and the last part.
std::string directoryOf(const std::string& path);
std::string baseName(const std::string& path);

std::string describeErrno(int err);

}  // namespace mrxt::cli
