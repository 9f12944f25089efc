// The conversion in memory. The filter reads and writes files by path, so the
// stream and the document are memory files opened by path; only a system
// without them, and spill queues that overflow, need a directory, which is
// private to the call and removed at its end.
#include "entry/buffer_entry.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/private_files.h"

namespace mrxt {

namespace {

// Everything the call made around its run; the destructor removes it.
struct Surroundings {
    std::string privateDirectory;
    MemoryFile input;
    MemoryFile document;
    ~Surroundings() {
        platformCloseMemoryFile(input);
        platformCloseMemoryFile(document);
        platformRemovePrivateDirectory(privateDirectory);
    }
};

// A private directory for the call, made on first need.
bool needPrivateDirectory(Surroundings& s) {
    return !s.privateDirectory.empty() || platformMakePrivateDirectory(s.privateDirectory);
}

// The input as a memory file, else as a file of the private directory.
bool stageInput(Surroundings& s, const BufferRun& run, std::string& path) {
    const void* bytes = run.input != nullptr ? run.input : "";
    if (run.memoryFiles && platformMakeMemoryFile(s.input, "mrxt-input")) {
        path = s.input.path;
        return platformWriteAll(s.input.fd, bytes, run.inputSize);
    }
    if (!needPrivateDirectory(s)) return false;
    path = s.privateDirectory + "/input.mrx";
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    bool written = platformWriteAll(fd, bytes, run.inputSize);
    return ::close(fd) == 0 && written;
}

// The document as a memory file, else as a file of the private directory
// that the run creates.
bool placeDocument(Surroundings& s, const BufferRun& run, std::string& path) {
    if (run.memoryFiles && platformMakeMemoryFile(s.document, "mrxt-document")) {
        path = s.document.path;
        return true;
    }
    if (!needPrivateDirectory(s)) return false;
    path = s.privateDirectory + "/document.doc";
    return true;
}

// Reads the finished document back into a block of the caller's.
bool takeDocument(const Surroundings& s, const std::string& path, BufferDocument& document) {
    if (s.document.fd >= 0) return platformReadWhole(s.document.fd, &document.bytes, &document.size);
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    bool read = platformReadWhole(fd, &document.bytes, &document.size);
    ::close(fd);
    return read;
}

}  // namespace

StatusCode runBufferEntry(const BufferRun& run, const RunSettings& settings, RunReport* report,
                          BufferDocument* document) {
    *document = BufferDocument{};
    if (report != nullptr) *report = RunReport{};
    Surroundings s;
    // Without a directory of the caller's, the private one is made even where
    // memory files serve the input and the document: a spill queue that
    // overflows needs one, and the run's spill files must land nowhere else.
    bool ownSpillDirectory = run.spillDirectory != nullptr && run.spillDirectory[0] != '\0';
    if (!ownSpillDirectory && !needPrivateDirectory(s)) return statusWriteError;
    std::string inputPath;
    if (!stageInput(s, run, inputPath)) return statusCannotOpenInput;
    std::string documentPath;
    if (!placeDocument(s, run, documentPath)) return statusCannotCreateDocument;

    RunSettings own = settings;
    own.keepIntermediate = true;  // the caller's bytes, not a file of theirs
    // The spill files go to the directory up to the path's last "/".
    std::string spillNear = (ownSpillDirectory ? std::string(run.spillDirectory) : s.privateDirectory) + "/";
    own.spillNear = spillNear.c_str();
    StatusCode status =
        runEntry(inputPath.c_str(), documentPath.c_str(), run.versionText, run.extraOption, own, report);
    if (status != statusOk && status != statusWarnings) return status;
    if (!takeDocument(s, documentPath, *document)) {
        bool noMemory = errno == ENOMEM;
        *document = BufferDocument{};
        return noMemory ? statusNoMemory : statusWriteError;
    }
    return status;
}

}  // namespace mrxt
