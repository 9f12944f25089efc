// Documents written by hand for the reader's tests: the header block with
// the format's defaults, fields set by offset, the body and the padding.
#pragma once

#include <cstddef>
#include <string>

namespace mrxt::readertest {

struct HandDocument {
    std::string header = defaults();
    std::string body = "\x0c\x0d";

    static std::string defaults();
    void word(size_t at, int v);
    void text(size_t at, const std::string& t);
    // The finished file: the body and its end-of-text byte, the length and
    // line count fields, the padding. `uncounted` bytes at the end of the body
    // are left out of the length field (the marks of unknown commands).
    std::string bytes(bool closing = true, size_t uncounted = 0);
};

}  // namespace mrxt::readertest
