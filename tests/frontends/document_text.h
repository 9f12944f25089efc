// Front end and filter together, for the tests: Markdown or text to the
// document's lines, read back through the document reader.
#pragma once

#include <string>
#include <vector>

#include "mrxt/frontends.h"

namespace mrxt::frontends::test {

struct Converted {
    Result front;               // what the front end gave
    int status = -1;            // the filter's status (-1: not run)
    size_t unknownMarks = 0;    // bytes of unknown-command marks in the body
    bool wellFormed = false;    // the reader found no error in the document
    std::string firstError;     // else the first it found
    std::vector<std::string> lines;  // body lines; attributed text as [FLAGS:text]
    std::vector<std::string> plain;  // the same lines without the attribute marks
    std::string headerLine;     // page header line 1 as stored
    std::string footerLine;
    int pageLength = 0, leftMargin = 0, rightMargin = 0;
    std::vector<int> tabColumns;
};

// Runs the front end and, when it gives a stream, the filter on it (unknown
// commands marked in the text, so that they can be counted).
Converted convertAndRead(InputKind kind, const std::string& input, const Options& options = {});

}  // namespace mrxt::frontends::test
