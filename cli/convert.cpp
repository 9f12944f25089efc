// One conversion. The filter empties its document before writing it, so it
// writes a temporary document beside the destination, which is moved into
// place only when the run succeeds. It would delete its intermediate file:
// a regular input is read where it lies by a run told to keep it, anything
// else is staged as a copy in the worker's private directory.
#include "convert.h"

#include <fcntl.h>
#include <unistd.h>

#include <utility>

#include "entry/entry_point.h"
#include "exit_codes.h"
#include "export_run.h"
#include "files.h"
#include "mrxt/mrxt.h"
#include "notation_commands.h"
#include "status_text.h"

namespace mrxt::cli {

namespace {

// The smallest document: the header block and one block of body.
constexpr long long kSmallestDocument = 1024 + 512;

struct ProgressLink {
    Console* console;
    size_t slot;
    const Interrupt* interrupt;
};

int16_t onProgress(void* user, int16_t percent) {
    auto* link = static_cast<ProgressLink*>(user);
    showProgress(*link->console, link->slot, percent);
    return interrupted(*link->interrupt) ? -1 : 0;
}

// Removes the temporary document unless it was moved into place.
struct TemporaryDocument {
    std::string path;
    bool kept = false;
    TemporaryDocument() = default;
    TemporaryDocument(const TemporaryDocument&) = delete;
    TemporaryDocument& operator=(const TemporaryDocument&) = delete;
    ~TemporaryDocument() {
        if (!kept && !path.empty()) ::unlink(path.c_str());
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
        if (!consumed) ::unlink(path.c_str());
    }
};

std::string inputName(const ConvertJob& job) { return job.input == "-" ? "standard input" : job.input; }
std::string outputName(const ConvertJob& job) { return job.output == "-" ? "standard output" : job.output; }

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
std::string subjectOf(int16_t status, const ConvertJob& job, const ConvertSettings& settings) {
    switch (status) {
        case MRXT_STATUS_CANNOT_CREATE_DOCUMENT:
        case MRXT_STATUS_WRITE_ERROR:
        case MRXT_STATUS_DISK_FULL:
            return outputName(job);
        case MRXT_STATUS_CANNOT_OPEN_EXCEPTION_LIST:
        case MRXT_STATUS_EXCEPTION_LIST_WRITE_ERROR:
            return settings.list != nullptr ? settings.list->path : inputName(job);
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
    switch (commitDocument(document.path, job.output, settings.force, settings.documentMode, current, error)) {
        case CommitResult::ok:
            document.kept = true;
            return true;
        case CommitResult::exists:
            failure = failed(console, job.output, "exists already; give --force to replace it", kExitExists);
            return false;
        case CommitResult::failed:
            failure = failed(console, job.output, error, kExitCannotCreate);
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

}  // namespace

ConvertResult convertOne(const ConvertSettings& settings, Console& console, const ConvertJob& job, size_t slot,
                         PrivateDir& dir, FinishedDocument* handOver) {
    if (settings.exporting != nullptr) return exportOne(settings, console, job, slot, dir, handOver);
    const Interrupt& interrupt = *settings.interrupt;
    bool toStdout = job.output == "-";
    if (interrupted(interrupt)) return cancelled(console, job, interrupt);
    if (!toStdout) {
        PathKind destination = job.destinationKnown ? job.destination : examinePath(job.output);
        if (destination == PathKind::directory) return failed(console, job.output, "is a directory", kExitCannotCreate);
        if (destination != PathKind::missing) {
            // Before the look at --force: no --force makes the input its own destination.
            if (job.input != "-" && sameFile(job.input, job.output)) {
                return failed(console, job.output, "is the input itself; an input is never replaced", kExitUsage);
            }
            if (!settings.force) {
                return failed(console, job.output, "exists already; give --force to replace it", kExitExists);
            }
        }
    }

    // The private directory holds a staged input, the document for standard
    // output and the run's exception list; it is made when one is needed.
    std::string error;
    // A Markdown or plain-text input is staged as the stream made of it,
    // an input in the notation as the stream it spells.
    const frontends::InputKind kind = inputKind(settings.frontEnd, job.input);
    const bool throughFrontEnd = kind != frontends::InputKind::stream;
    bool frontEndWarnings = false;
    const bool notation = !throughFrontEnd && isNotationInput(job.input);
    bool inPlace = !throughFrontEnd && !notation && readableInPlace(job.input);
    bool needsDir = !inPlace || toStdout || settings.list != nullptr;
    if (needsDir && dir.path.empty() && !makePrivateDir(dir, error)) return failed(console, "", error, kExitOsError);
    PrivateFile intermediate(inPlace ? std::string() : dir.path + "/input.mrx");
    intermediate.consumed = inPlace;  // nothing is made for an input read in place
    if (throughFrontEnd) {
        switch (stageThroughFrontEnd(settings.frontEnd, kind, job.input, inputName(job), intermediate.path,
                                     interrupt, console, error)) {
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
            case FrontEndStage::interrupted:
                return cancelled(console, job, interrupt);
        }
    } else if (notation) {
        switch (stageNotation(job.input, intermediate.path, console, error)) {
            case NotationStage::ok:
                break;
            case NotationStage::refused:
                return {Outcome::failed, kExitDataError};
            case NotationStage::cannotRead:
                return failed(console, inputName(job), error, kExitNoInput);
            case NotationStage::ioError:
                return failed(console, inputName(job), error, kExitIoError);
        }
    } else if (!inPlace) {
        switch (stageInput(job.input, intermediate.path, interrupt, error)) {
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
            case StageResult::interrupted:
                return cancelled(console, job, interrupt);
        }
    }

    TemporaryDocument document;
    if (toStdout) {
        document.path = dir.path + "/document.doc";
    } else if (!makeTempBeside(dir, job.output, document.path, error)) {
        return failed(console, job.output, error, kExitCannotCreate);
    }

    PrivateFile runList(dir.path + "/except.lst");
    runList.consumed = settings.list == nullptr;  // the filter makes no list then
    std::string extra = extraOptionFor(settings, runList.path);
    ProgressLink link{&console, slot, &interrupt};
    RunSettings run;
    run.progress = onProgress;
    run.progressUser = &link;
    // An input read in place stays, and no spill file of the run lands
    // beside it: they go beside the temporary document, in a directory of
    // the worker's own.
    run.keepIntermediate = inPlace;
    if (inPlace) run.spillNear = document.path.c_str();
    RunReport report;
    int16_t status = runEntry(inPlace ? job.input.c_str() : intermediate.path.c_str(), document.path.c_str(),
                              settings.versionText.c_str(), extra.c_str(), run, &report);
    // A run that went through its closing has deleted a staged input.
    intermediate.consumed = inPlace || report.closingReached;
    markFinished(console, slot);

    if (settings.list != nullptr &&
        !appendRunList(*settings.list, runList.path, document.path, toStdout ? "-" : job.output, error)) {
        return failed(console, settings.list->path, error, MRXT_STATUS_EXCEPTION_LIST_WRITE_ERROR);
    }
    if (interrupted(interrupt) || status == MRXT_STATUS_CANCELLED) return cancelled(console, job, interrupt);
    if (inPlace && status == MRXT_STATUS_CANNOT_OPEN_INPUT) {
        // The input went away or became unreadable since it was looked at:
        // worded as for an input that cannot be read from the start.
        int fd = ::open(job.input.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) {
            return failed(console, inputName(job), "cannot read the input: " + describeErrno(errno), kExitNoInput);
        }
        ::close(fd);
    }
    if (status != MRXT_STATUS_OK && status != MRXT_STATUS_WARNINGS) {
        return failed(console, subjectOf(status, job, settings), describeStatus(status), status);
    }
    FileFacts made;
    if (!examineFile(document.path, made) || made.length < kSmallestDocument) {
        return failed(console, inputName(job), "the filter reported success but wrote no complete document",
                      kExitSoftware);
    }

    bool warnings = status == MRXT_STATUS_WARNINGS || frontEndWarnings;
    if (toStdout) {
        if (!copyToStandardOutput(document.path, error)) return failed(console, "", error, kExitIoError);
    } else if (handOver != nullptr) {
        if (!setDocumentMode(document.path, settings.documentMode, made.mode, error)) {
            return failed(console, job.output, error, kExitCannotCreate);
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
    if (linked == kNotLinked) return cancelled(console, job, *settings.interrupt);
    ConvertResult failure;
    if (!putInPlace(settings, console, job, document, settings.documentMode, failure)) return failure;
    return placed(console, job, finished.warnings);
}

}  // namespace mrxt::cli
