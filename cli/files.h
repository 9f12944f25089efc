// File work of the command around the filter: the private temporary directory,
// staging an input as the filter's intermediate file, the temporary document
// beside its destination, and moving it into place.
#pragma once

#include <sys/types.h>

#include <mutex>
#include <string>

#include "interrupt.h"

namespace mrxt::cli {

// A fresh directory under $TMPDIR (or /tmp), removed with all it holds when
// the value goes out of scope. One serves all the conversions of a batch
// worker, one after the other, so a document costs no directory of its own.
// The same goes for the worker's directory beside the destinations, where a
// document is finished before it is renamed into place: creating and
// truncating files there does not lock the destination directory, which the
// other workers' documents are renamed into.
struct SharedBeside;
struct PrivateDir {
    std::string path;  // empty when it could not be made
    std::string beside;     // empty until a document needs it
    std::string besideFor;  // the destination directory it lies in
    std::string documents;  // where in it the documents are made
    int documentsFd = -1;   // that directory, open for work by name (-1: not open)
    // The workers of a batch share one directory beside the destinations,
    // each making its documents' directory in it (when set).
    SharedBeside* shared = nullptr;
    bool besideShared = false;  // `beside` is the shared one, which the batch removes
    PrivateDir() = default;
    PrivateDir(const PrivateDir&) = delete;
    PrivateDir& operator=(const PrivateDir&) = delete;
    ~PrivateDir();
};
bool makePrivateDir(PrivateDir& dir, std::string& error);
void removeTree(const std::string& path);

// The directory beside the destinations that the workers of a batch share,
// made by the first that needs it and removed with the value. The
// destinations' directory then gains and loses one directory of the batch,
// not one per worker: each of those changes would take its lock, which every
// document moved into place takes too.
struct SharedBeside {
    std::mutex lock;
    std::string path;       // empty until made
    std::string besideFor;  // the destination directory it lies in
    SharedBeside() = default;
    SharedBeside(const SharedBeside&) = delete;
    SharedBeside& operator=(const SharedBeside&) = delete;
    ~SharedBeside();
};

// Whether the input is one the filter may read where it lies, by a run told to
// keep it, without even opening it first: a regular file of this user's that
// its owner may read. One stat.
bool readableInPlace(const std::string& input);

enum class StageResult { ok, inPlace, cannotRead, ioError, interrupted };
// Gives the filter an input that is not readableInPlace. One that is a
// regular file all the same (readable through its group, say) is read where
// it lies (inPlace); anything else (a pipe, a device, "-": standard input) is
// copied to `target` (ok). Every error is worded here.
StageResult stageInput(const std::string& input, const std::string& target, const Interrupt& interrupt,
                       std::string& error);

// A path for the temporary document named after `destination`, in the
// worker's directory beside it (made when the destination directory is new
// to the worker), so that the finished document can be renamed into place.
bool makeTempBeside(PrivateDir& dir, const std::string& destination, std::string& tempPath, std::string& error);

// Gives the finished document, which has permissions `current`, the
// permissions `mode` of a document; false with a message when it cannot.
bool setDocumentMode(const std::string& temp, mode_t mode, mode_t current, std::string& error);

enum class CommitResult { ok, exists, failed };
// Moves the finished document, which has permissions `current`, into place
// with permissions `mode`. Without `force` an existing destination is never
// replaced, even one that appeared during the run. The document is synced
// first only when it replaces an existing file: a new name has no earlier
// content that a crash could cost.
CommitResult commitDocument(const std::string& temp, const std::string& destination, bool force, mode_t mode,
                            mode_t current, std::string& error);

// Copies a finished document to standard output.
bool copyToStandardOutput(const std::string& path, std::string& error);

// What a path names: nothing, a directory (itself or through a symbolic link)
// or something else; one lstat for a name that does not exist.
enum class PathKind { missing, directory, other };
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

// The directory part of a path ("." when there is none) and the last part.
std::string directoryOf(const std::string& path);
std::string baseName(const std::string& path);

std::string describeErrno(int err);

}  // namespace mrxt::cli
