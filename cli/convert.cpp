// One conversion. The filter empties its document before writing it, so it
// writes a temporary document beside the destination, which is moved into
// place only when the run succeeds. The filter is called through the public
// interface, told to keep its input: a regular input is read where it lies,
// anything else is staged as a copy in the worker's private directory.
#include "convert.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <utility>

#include "exit_codes.h"
#include "export_run.h"
#include "files.h"
#include "mrxt/mrxt.h"
#include "notation_commands.h"
#include "quoting.h"
#include "status_text.h"
#include "system_calls.h"

namespace mrxt::cli {

namespace {

// The smallest document: the header block and one block of body.
constexpr long long kSmallestDocument = 1024 + 512;

struct ProgressLink {
    Console* console;
    size_t slot;
    const Interrupt* interrupt;
};

int onProgress(void* user, int percent) {
    auto* link = static_cast<ProgressLink*>(user);
    showProgress(*link->console, link->slot, static_cast<int16_t>(percent));
    return interrupted(*link->interrupt) ? -1 : 0;
}

// Removes the temporary document unless it was moved into place. `path` is
// what the filter is given; `at` names the file for the command's own work.
struct TemporaryDocument {
    std::string path;
    TempName at;
    bool kept = false;
    TemporaryDocument() = default;
    TemporaryDocument(const TemporaryDocument&) = delete;
    TemporaryDocument& operator=(const TemporaryDocument&) = delete;
    ~TemporaryDocument() {
        if (!kept && !at.name.empty()) removeFileAt(at.dir, at.name.c_str());
    }
};

// Removes a file of the private directory when the conversion ends, so the
// next conversion finds the directory empty; `consumed` when the filter
// deleted it already.
struct PrivateFile {
    std::string path;
    bool consumed = false;
    explicit PrivateFile(std::string p) : path(std::move(p)) {}
    PrivateFile(const PrivateFile&) = delete;
    PrivateFile& operator=(const PrivateFile&) = delete;
    ~PrivateFile() {
        if (!consumed) removeFile(path);
    }
};

std::string inputName(const ConvertJob& job) { return job.input == "-" ? "standard input" : quoteName(job.input); }
std::string outputName(const ConvertJob& job) { return job.output == "-" ? "standard output" : quoteName(job.output); }

ConvertResult failed(Console& console, const std::string& what, const std::string& cause, int exitCode) {
    printError(console, what, cause);
    return {Outcome::failed, exitCode};
}

ConvertResult cancelled(Console& console, const ConvertJob& job, const Interrupt& interrupt) {
    printError(console, inputName(job), "cancelled; nothing was written");
    int signal = interrupt.signal.load();
    return {Outcome::cancelled, signal != 0 ? kExitSignalBase + signal : MRXT_STATUS_CANCELLED};
}

// Which file a failing status concerns.
std::string subjectOf(int status, const ConvertJob& job, const ConvertSettings& settings) {
    switch (status) {
        case MRXT_STATUS_CANNOT_CREATE_DOCUMENT:
        case MRXT_STATUS_WRITE_ERROR:
        case MRXT_STATUS_DISK_FULL:
            return outputName(job);
        case MRXT_STATUS_CANNOT_OPEN_EXCEPTION_LIST:
        case MRXT_STATUS_EXCEPTION_LIST_WRITE_ERROR:
            return settings.list != nullptr ? quoteName(settings.list->path) : inputName(job);
        default:
            return inputName(job);
    }
}

std::string extraOptionFor(const ConvertSettings& settings, const std::string& runList) {
    switch (settings.filter.unknown) {
        case UnknownCommands::listed:
            return "/PE=" + runList;
        case UnknownCommands::marked:
            return "/PC";
        case UnknownCommands::ignored:
            break;
    }
    return settings.filter.verbatim;
}

// Moves the document into place; false with the result when that fails.
bool putInPlace(const ConvertSettings& settings, Console& console, const ConvertJob& job,
                TemporaryDocument& document, mode_t current, ConvertResult& failure) {
    std::string error;
    switch (commitDocument(document.at, job.output, settings.force, settings.documentMode, current, error)) {
        case CommitResult::ok:
            document.kept = true;
            return true;
        case CommitResult::exists:
            failure = failed(console, outputName(job), "exists already; give --force to replace it", kExitExists);
            return false;
        case CommitResult::failed:
            failure = failed(console, outputName(job), error, kExitCannotCreate);
            return false;
    }
    return true;
}

// The outcome of a conversion whose document is in place.
ConvertResult placed(Console& console, const ConvertJob& job, bool warnings) {
    if (warnings) {
        printNote(console, inputName(job), describeStatus(MRXT_STATUS_WARNINGS));
        return {Outcome::warnings, kExitWarnings};
    }
    return {Outcome::converted, kExitOk};
}

// Why a destination that exists cannot take the document, or "" when it can
// (with --force); sets the exit status.
std::string refusal(const ConvertSettings& settings, const ConvertJob& job, int& exitCode) {
    exitCode = kExitUsage;
    if (isTheInput(job.input, job.output)) return "is the input itself; an input is never replaced";
    if (settings.inputs != nullptr && isAnInput(*settings.inputs, job.output)) {
        return "is another input of this run; an input is never replaced";
    }
    exitCode = kExitExists;
    return settings.force ? std::string() : "exists already; give --force to replace it";
}

}  // namespace

bool isAnInput(InputSet& inputs, const std::string& path) {
    std::call_once(inputs.built, [&] {
        for (const ConvertJob& job : *inputs.jobs) {
            dev_t device;
            ino_t inode;
            if (inputFile(job.input, device, inode)) inputs.files.emplace(device, inode);
        }
    });
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && inputs.files.count({st.st_dev, st.st_ino}) != 0;
}

std::string exceptionListClash(const std::string& listPath, const std::vector<ConvertJob>& jobs) {
    FileIdentity list = identify(listPath);
    for (const ConvertJob& job : jobs) {
        if ((job.input != "-" && identify(job.input) == list) || isTheInput(job.input, listPath)) {
            return quoteName(listPath) + ": the exception list is an input, and an input is never changed";
        }
        if (job.output != "-" && identify(job.output) == list) {
            return quoteName(listPath) + ": the exception list is the destination " + quoteName(job.output) +
                   ", which the document would replace";
        }
    }
    return "";
}

bool parseSize(const std::string& text, long long& size) {
    size_t end = 0;
    unsigned long long value = 0;
    while (end < text.size() && text[end] >= '0' && text[end] <= '9') {
        if (value > (1ULL << 50)) return false;
        value = value * 10 + static_cast<unsigned>(text[end++] - '0');
    }
    if (end == 0) return false;
    std::string unit = text.substr(end);
    int shift = unit.empty() ? 0 : unit == "K" || unit == "k" ? 10 : unit == "M" ? 20 : unit == "G" ? 30 : -1;
    if (shift < 0 || value == 0 || value > (1ULL << (62 - shift))) return false;
    size = static_cast<long long>(value << shift);
    return true;
}

ConvertResult convertOne(const ConvertSettings& settings, Console& console, const ConvertJob& job, size_t slot,
                         PrivateDir& dir, FinishedDocument* handOver) {
    if (settings.exporting != nullptr) return exportOne(settings, console, job, slot, dir, handOver);
    const Interrupt& interrupt = *settings.interrupt;
    bool toStdout = job.output == "-";
    if (interrupted(interrupt)) return cancelled(console, job, interrupt);
    // A pipe or a character device is written into as standard output is:
    // nothing is replaced there.
    bool toStream = false;
    if (!toStdout) {
        PathKind destination = job.destinationKnown ? job.destination : examinePath(job.output);
        if (destination == PathKind::directory) {
            return failed(console, outputName(job), "is a directory", kExitCannotCreate);
        }
        if (destination == PathKind::special) {
            return failed(console, outputName(job),
                          "is neither a file, a pipe nor a character device; a document is not written there",
                          kExitCannotCreate);
        }
        toStream = destination == PathKind::stream;
        if (destination == PathKind::other) {
            int exitCode = 0;
            std::string refused = refusal(settings, job, exitCode);
            if (!refused.empty()) return failed(console, outputName(job), refused, exitCode);
        }
    }
    bool copiedOut = toStdout || toStream;

    // The private directory holds a staged input, the document for standard
    // output and the run's exception list; it is made when one is needed.
    std::string error;
    // A Markdown or plain-text input is staged as the stream made of it,
    // an input in the notation as the stream it spells.
    const frontends::InputKind kind = inputKind(settings.frontEnd, job.input);
    const bool throughFrontEnd = kind != frontends::InputKind::stream;
    bool frontEndWarnings = false;
    const bool notation = readsNotation(settings.frontEnd, job.input);
    bool inPlace = !throughFrontEnd && !notation && readableInPlace(job.input);
    bool needsDir = !inPlace || copiedOut || settings.list != nullptr;
    dir.console = &console;
    if (needsDir && dir.path.empty() && !makePrivateDir(dir, error)) return failed(console, "", error, kExitOsError);
    PrivateFile intermediate(inPlace ? std::string() : dir.path + "/input.mrx");
    intermediate.consumed = inPlace;  // nothing is made for an input read in place
    InputHandle handle;
    if (throughFrontEnd) {
        switch (stageThroughFrontEnd(settings.frontEnd, kind, job.input, inputName(job), intermediate.path,
                                     settings.maxInputSize, interrupt, console, error)) {
            case FrontEndStage::ok:
                break;
            case FrontEndStage::warnings:
                frontEndWarnings = true;
                break;
            case FrontEndStage::refused:
                return {Outcome::failed, kExitDataError};
            case FrontEndStage::cannotRead:
                return failed(console, inputName(job), error, kExitNoInput);
            case FrontEndStage::ioError:
                return failed(console, inputName(job), error, kExitIoError);
            case FrontEndStage::tooLarge:
                return failed(console, inputName(job), error, kExitDataError);
            case FrontEndStage::interrupted:
                return cancelled(console, job, interrupt);
        }
    } else if (notation) {
        switch (stageNotation(job.input, intermediate.path, settings.maxInputSize, interrupt, console, error)) {
            case NotationStage::ok:
                break;
            case NotationStage::refused:
                return {Outcome::failed, kExitDataError};
            case NotationStage::cannotRead:
                return failed(console, inputName(job), error, kExitNoInput);
            case NotationStage::ioError:
                return failed(console, inputName(job), error, kExitIoError);
            case NotationStage::tooLarge:
                return failed(console, inputName(job), error, kExitDataError);
            case NotationStage::interrupted:
                return cancelled(console, job, interrupt);
        }
    } else if (!inPlace) {
        switch (stageInput(job.input, intermediate.path, settings.maxInputSize, interrupt, handle, error)) {
            case StageResult::ok:
                break;
            case StageResult::inPlace:
                inPlace = true;
                intermediate.consumed = true;
                break;
            case StageResult::cannotRead:
                return failed(console, inputName(job), error, kExitNoInput);
            case StageResult::ioError:
                return failed(console, inputName(job), error, kExitIoError);
            case StageResult::tooLarge:
                return failed(console, inputName(job), error, kExitDataError);
            case StageResult::interrupted:
                return cancelled(console, job, interrupt);
        }
    }
    const std::string& source = !handle.path.empty() ? handle.path : inPlace ? job.input : intermediate.path;

    TemporaryDocument document;
    if (copiedOut) {
        document.path = dir.path + "/document.doc";
        document.at.name = document.path;
    } else if (!makeTempBeside(dir, job.output, document.path, error)) {
        return failed(console, outputName(job), error, kExitCannotCreate);
    } else {
        document.at = {dir.documentsFd, baseName(job.output)};
    }

    PrivateFile runList(dir.path + "/except.lst");
    runList.consumed = settings.list == nullptr;  // the filter makes no list then
    std::string extra = extraOptionFor(settings, runList.path);
    ProgressLink link{&console, slot, &interrupt};
    mrxt_settings run;
    mrxt_settings_init(&run);
    run.version_text = settings.versionText.c_str();
    run.extra_option = extra.c_str();
    run.progress = onProgress;
    run.progress_user = &link;
    // The filter deletes no input of the command's: one read in place is
    // the user's, and a staged copy goes with the private directory's file.
    // No spill file of the run lands beside an input: they go beside the
    // temporary document, in a directory of the worker's own.
    run.keep_input = 1;
    const std::string spillDirectory = document.path.substr(0, document.path.rfind('/') + 1);
    run.spill_directory = spillDirectory.c_str();
    int status = mrxt_convert(source.c_str(), document.path.c_str(), &run);
    markFinished(console, slot);

    if (settings.list != nullptr &&
        !appendRunList(*settings.list, runList.path, document.path, toStdout ? "-" : job.output, error)) {
        return failed(console, quoteName(settings.list->path), error, MRXT_STATUS_EXCEPTION_LIST_WRITE_ERROR);
    }
    if (interrupted(interrupt) || status == MRXT_STATUS_CANCELLED) return cancelled(console, job, interrupt);
    if (inPlace && status == MRXT_STATUS_CANNOT_OPEN_INPUT) {
        // The input went away or became unreadable since it was looked at:
        // worded as for an input that cannot be read from the start.
        int fd = sys::open(source.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) {
            return failed(console, inputName(job), "cannot read the input: " + describeErrno(errno), kExitNoInput);
        }
        ::close(fd);
    }
    if (status != MRXT_STATUS_OK && status != MRXT_STATUS_WARNINGS) {
        std::string cause = describeStatus(status);
        // The filter says "disk full" for a write that found no room; under a
        // file size limit (ulimit -f) that limit is as likely the cause.
        struct rlimit limit {};
        if (status == MRXT_STATUS_DISK_FULL && ::getrlimit(RLIMIT_FSIZE, &limit) == 0 &&
            limit.rlim_cur != RLIM_INFINITY) {
            cause = "the disk is full or the file size limit (ulimit -f, " + std::to_string(limit.rlim_cur) +
                    " bytes) is reached: the document could not be written";
        }
        return failed(console, subjectOf(status, job, settings), cause, status);
    }
    FileFacts made;
    if (!examineFile(document.path, made) || made.length < kSmallestDocument) {
        return failed(console, inputName(job), "the filter reported success but wrote no complete document",
                      kExitSoftware);
    }

    bool warnings = status == MRXT_STATUS_WARNINGS || frontEndWarnings;
    if (copiedOut) {
        error.clear();
        switch (copyDocumentOut(document.path, job.output, interrupt, error)) {
            case CopyOutResult::ok:
                break;
            case CopyOutResult::failed:
                return failed(console, toStdout ? std::string() : outputName(job), error, kExitIoError);
            case CopyOutResult::interrupted:
                if (!error.empty()) {
                    printError(console, inputName(job), error);
                    int signal = interrupt.signal.load();
                    return {Outcome::cancelled, signal != 0 ? kExitSignalBase + signal : MRXT_STATUS_CANCELLED};
                }
                return cancelled(console, job, interrupt);
        }
    } else if (handOver != nullptr) {
        if (!setDocumentMode(document.at, settings.documentMode, made.mode, error)) {
            return failed(console, outputName(job), error, kExitCannotCreate);
        }
        handOver->temp = std::move(document.path);
        handOver->directory = dir.documentsFd;
        handOver->warnings = warnings;
        document.kept = true;  // the caller's now
        return {Outcome::handedOver, 0};
    } else {
        ConvertResult failure;
        if (!putInPlace(settings, console, job, document, made.mode, failure)) return failure;
    }
    return placed(console, job, warnings);
}

ConvertResult settleDocument(const ConvertSettings& settings, Console& console, const ConvertJob& job,
                             FinishedDocument& finished, int linked) {
    if (linked == 0) return placed(console, job, finished.warnings);
    TemporaryDocument document;
    document.path = std::move(finished.temp);
    document.at = {finished.directory, baseName(document.path)};
    if (linked == kNotLinked) return cancelled(console, job, *settings.interrupt);
    ConvertResult failure;
    if (!putInPlace(settings, console, job, document, settings.documentMode, failure)) return failure;
    return placed(console, job, finished.warnings);
}

}  // namespace mrxt::cli
