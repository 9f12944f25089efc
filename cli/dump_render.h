// The two forms of `mrxt dump`, written as the reader hands out the body's
// lines: nothing is built whole, so the output's memory does not grow with
// the document.
#pragma once

#include <mrxt/reader.h>

#include <ostream>
#include <string>

namespace mrxt::cli {

class DumpWriter {
public:
    virtual ~DumpWriter() = default;
    // The file's name, size and header, before the first line.
    virtual void begin(const reader::Layout& layout, const std::string& name) = 0;
    virtual void line(const reader::Line& line, size_t number) = 0;
    // After the last line: the end mark, the padding and the problems.
    virtual void end(const reader::Layout& layout) = 0;
};

std::unique_ptr<DumpWriter> textDumpWriter(std::ostream& out, const reader::CodePage& page);
std::unique_ptr<DumpWriter> jsonDumpWriter(std::ostream& out, const reader::CodePage& page);

// A string in JSON quotes. Valid UTF-8 stays as it is (quote, backslash and
// control characters escaped); a byte that is not part of valid UTF-8 is
// written as the escape \udcXX, XX being the byte, so that the bytes can be
// told apart from characters and taken back exactly.
std::string jsonBytes(const std::string& bytes);

}  // namespace mrxt::cli
