// The settings interface of the library: mrxt_convert, mrxt_convert_buffer and
// their helpers turn the caller's settings record into the settings of one
// run and hand it to the entry point.
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <string>

#include "entry/buffer_entry.h"
#include "entry/entry_point.h"
#include "mrxt/mrxt.h"
#include "platform/private_files.h"

namespace mrxt {

namespace {

// The record's size in the first version of the interface: up to the end of
// its last field. A caller's record is at least this long; each later
// version adds its fields behind, and this stays as it is.
constexpr size_t kFirstSettingsSize = offsetof(mrxt_settings, document_name) + sizeof(const char*);

// Copies the caller's record into a whole one of this version, the fields
// it does not know left zero. False when it is too short to be a record, or
// longer and asks, in fields this version does not know, for anything.
bool readSettings(const mrxt_settings* given, mrxt_settings& settings) {
    settings = mrxt_settings{};
    settings.size = sizeof settings;
    if (given == nullptr) return true;
    size_t size = given->size;
    if (size < kFirstSettingsSize) return false;
    const auto* bytes = reinterpret_cast<const unsigned char*>(given);
    for (size_t at = sizeof settings; at < size; ++at) {
        if (bytes[at] != 0) return false;
    }
    // An older record holds fewer fields: the rest stay zero.
    std::memcpy(&settings, given, size < sizeof settings ? size : sizeof settings);
    settings.size = sizeof settings;
    return true;
}

struct Progress {
    mrxt_progress_fn function;
    void* user;
};

int16_t callProgress(void* user, int16_t percent) {
    const auto* p = static_cast<const Progress*>(user);
    return p->function(p->user, percent) < 0 ? -1 : 0;
}

// The run's settings from the record; progress must outlive the run.
RunSettings runSettings(const mrxt_settings& s, Progress& progress) {
    RunSettings run;
    if (s.heap_budget != 0) {
        constexpr size_t kLargest = std::numeric_limits<uint32_t>::max();
        run.heapBudget = static_cast<uint32_t>(s.heap_budget < kLargest ? s.heap_budget : kLargest);
    }
    if (s.progress != nullptr) {
        progress = Progress{s.progress, s.progress_user};
        run.progress = callProgress;
        run.progressUser = &progress;
    }
    return run;
}

bool given(const char* text) { return text != nullptr && text[0] != '\0'; }

// The call's own directory, removed with all in it however the call ends.
struct PrivateDirectory {
    std::string path;
    PrivateDirectory() = default;
    PrivateDirectory(const PrivateDirectory&) = delete;
    PrivateDirectory& operator=(const PrivateDirectory&) = delete;
    ~PrivateDirectory() { platformRemovePrivateDirectory(path); }
};

int convertFile(const char* input, const char* document, const mrxt_settings& s) {
    Progress progress{};
    RunSettings run = runSettings(s, progress);
    run.keepIntermediate = s.keep_input != 0;
    if (given(s.document_name)) run.listedName = s.document_name;
    // A kept input gets no spill files beside it: they go to the caller's
    // directory or to one of the call's own. The directory is the one up to
    // the path's last "/".
    PrivateDirectory privateDirectory;
    std::string spillNear;
    if (given(s.spill_directory)) {
        spillNear = std::string(s.spill_directory) + "/";
    } else if (run.keepIntermediate) {
        if (!platformMakePrivateDirectory(privateDirectory.path)) return MRXT_STATUS_WRITE_ERROR;
        spillNear = privateDirectory.path + "/";
    }
    if (!spillNear.empty()) run.spillNear = spillNear.c_str();
    return runEntry(input, document, s.version_text, s.extra_option, run, nullptr);
}

}  // namespace

}  // namespace mrxt

using namespace mrxt;

// No C++ exception leaves a C function: the strings of the paths are the
// only allocations outside the run's own heap, and one that fails is the
// status of memory that cannot be had.
extern "C" int mrxt_convert(const char* input, const char* document, const mrxt_settings* settings) {
    mrxt_settings s;
    if (!readSettings(settings, s)) return MRXT_STATUS_INVALID_ARGUMENT;
    try {
        return convertFile(input, document, s);
    } catch (const std::bad_alloc&) {
        return MRXT_STATUS_NO_MEMORY;
    }
}

extern "C" int mrxt_convert_buffer(const void* input, size_t input_size, unsigned char** document,
                                   size_t* document_size, const mrxt_settings* settings) {
    if (document == nullptr || document_size == nullptr) return MRXT_STATUS_INVALID_ARGUMENT;
    *document = nullptr;
    *document_size = 0;
    mrxt_settings s;
    if (!readSettings(settings, s) || (input == nullptr && input_size != 0)) return MRXT_STATUS_INVALID_ARGUMENT;
    Progress progress{};
    RunSettings run = runSettings(s, progress);
    // The document's path is one of the call's own: the list names it "-",
    // as the command names its standard output, unless the caller names it.
    run.listedName = given(s.document_name) ? s.document_name : "-";
    BufferRun buffer;
    buffer.input = input;
    buffer.inputSize = input_size;
    buffer.versionText = s.version_text;
    buffer.extraOption = s.extra_option;
    buffer.spillDirectory = s.spill_directory;
    BufferDocument made;
    int status;
    try {
        status = runBufferEntry(buffer, run, nullptr, &made);
    } catch (const std::bad_alloc&) {
        return MRXT_STATUS_NO_MEMORY;  // *document stays NULL
    }
    *document = made.bytes;
    *document_size = made.size;
    return status;
}

extern "C" void mrxt_free(void* document) { std::free(document); }

extern "C" const char* mrxt_status_text(int status) {
    switch (status) {
        case MRXT_STATUS_OK:
            return "the conversion is complete";
        case MRXT_STATUS_CANNOT_CREATE_DOCUMENT:
            return "the document file cannot be created";
        case MRXT_STATUS_READ_ERROR:
            return "reading the input failed";
        case MRXT_STATUS_CANNOT_OPEN_INPUT:
            return "the input cannot be opened";
        case MRXT_STATUS_WRITE_ERROR:
            return "writing the document or a temporary file failed";
        case MRXT_STATUS_BAD_INPUT:
            return "the input is not a well-formed intermediate stream (a command is malformed)";
        case MRXT_STATUS_CANNOT_OPEN_EXCEPTION_LIST:
            return "the exception list cannot be opened";
        case MRXT_STATUS_EXCEPTION_LIST_WRITE_ERROR:
            return "writing the exception list failed";
        case MRXT_STATUS_NO_MEMORY:
            return "the filter ran out of memory";
        case MRXT_STATUS_DISK_FULL:
            return "the disk is full: the document could not be written";
        case MRXT_STATUS_WARNINGS:
            return "converted with warnings: some content was dropped or cannot be represented";
        case MRXT_STATUS_CANCELLED:
            return "the conversion was cancelled";
        case MRXT_STATUS_INVALID_ARGUMENT:
            return "the call is not valid: a NULL buffer, or settings this version of the library does not know";
        default:
            return "unknown status";
    }
}

extern "C" const char* mrxt_version(void) { return MRXT_VERSION_STRING; }
