// Stand-in for the settings API until it is in the library: the same calls,
// made of MRXT and a private temporary directory.
#pragma once

#include <stdlib.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "mrxt/mrxt.h"

// Runs MRXT on a copy of the input inside a fresh directory, removed when the call returns. Both
// convert functions go through run, which parks the settings in a thread-local pointer because
// MRXT's callback receives only a percentage. The buffer form also reads the document back into
// malloc'd memory, which the caller releases with mrxt_free.
struct mrxt_settings {
    const char* version_text;
    const char* extra_option;
    int keep_input;
    const char* spill_directory;
    unsigned long long heap_limit;
    int (*progress)(void*, int);
    void* progress_user;
};

inline void mrxt_settings_init(mrxt_settings* s) { std::memset(s, 0, sizeof *s); }

namespace interim {
// Set only while run is inside MRXT. Each thread has its own, so report must be called on the
// thread that entered run.
inline thread_local const mrxt_settings* current = nullptr;
inline int16_t report(int16_t percent) { return static_cast<int16_t>(current->progress(current->progress_user, percent)); }
struct TempDir {
    std::string path;
    TempDir() {
        // A writable array, since mkdtemp replaces the X's in place.
        char tmpl[] = "/tmp/mrxt-py-XXXXXX";
        path = mkdtemp(tmpl);
    }
    ~TempDir() {
        // With an error_code, a failed removal does not throw out of the destructor.
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
};
inline int run(const std::string& in, const char* doc, const mrxt_settings* s) {
    current = s;
    int st = MRXT(in.c_str(), doc, s->version_text, s->extra_option, s->progress ? &report : nullptr);
    current = nullptr;
    return st;
}
}  // namespace interim

inline int mrxt_convert(const char* input, const char* document, const mrxt_settings* s) {
    interim::TempDir dir;
    std::error_code ec;
    std::string in = dir.path + "/in";
    if (!std::filesystem::copy_file(input, in, ec)) return MRXT_STATUS_CANNOT_OPEN_INPUT;
    return interim::run(in, document, s);
}

inline int mrxt_convert_buffer(const unsigned char* data, size_t size, unsigned char** out, size_t* outSize,
                               const mrxt_settings* s) {
    interim::TempDir dir;
    std::string in = dir.path + "/in", doc = dir.path + "/doc";
    { std::ofstream(in, std::ios::binary).write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size)); }
    // The block above has closed the stream, so the input is flushed before MRXT opens it.
    int st = interim::run(in, doc.c_str(), s);
    *out = nullptr;
    *outSize = 0;
    // Status 12 still yields a document; any other nonzero status leaves null and 0.
    if (st == 0 || st == 12) {
        std::ifstream f(doc, std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
        *out = static_cast<unsigned char*>(malloc(bytes.size() + 1));
        // The block has one spare byte, so an empty document requests 1 byte, not 0; outSize
        // excludes it.
        std::memcpy(*out, bytes.data(), bytes.size());
        *outSize = bytes.size();
    }
    return st;
}

inline void mrxt_free(void* p) { free(p); }
inline const char* mrxt_status_text(int status) {
    switch (status) {
        case 0: return "converted";
        case 5: return "the input is not a well-formed intermediate stream (a command is malformed)";
        case 12: return "converted with warnings: some content was dropped";
        case 13: return "the conversion was cancelled";
        default: return "the filter failed";
    }
}
inline const char* mrxt_version() { return "0.1.0"; }
