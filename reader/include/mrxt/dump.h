// The two forms of a dump (every header field and body line of a document
// made visible), written as the reader hands out the body's lines: nothing
// is built whole, so the output's memory does not grow with the document.
#pragma once

#include "mrxt/reader.h"

#include <memory>
#include <ostream>
#include <string>

namespace mrxt::reader {

class DumpWriter {
public:
    virtual ~DumpWriter() = default;
    // The file's name, size and header, before the first line.
    virtual void begin(const Layout& layout, const std::string& name) = 0;
    virtual void line(const Line& line, size_t number) = 0;
    // After the last line: the end mark, the padding and the problems.
    virtual void end(const Layout& layout) = 0;
};

std::unique_ptr<DumpWriter> textDumpWriter(std::ostream& out, const CodePage& page);
std::unique_ptr<DumpWriter> jsonDumpWriter(std::ostream& out, const CodePage& page);

// A string in JSON quotes. Valid UTF-8 stays as it is (quote, backslash and
// control characters escaped); a byte that is not part of valid UTF-8 is
// written as the escape \udcXX, XX being the byte, so that the bytes can be
// told apart from characters and taken back exactly.
std::string jsonBytes(const std::string& bytes);

}  // namespace mrxt::reader
