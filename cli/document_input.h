// Opening a document for reading: a regular file is read where it lies;
// standard input ("-") and other streams are first copied to the private
// temporary directory, since the reader needs to know the file's size and to
// look at its end before the body.
#pragma once

#include <mrxt/reader.h>

#include <memory>
#include <string>

#include "console.h"
#include "files.h"
#include "interrupt.h"

namespace mrxt::cli {

// nullptr with a message when the document cannot be read. `scratch` is made
// when a copy is needed and holds it until the source is done with.
std::unique_ptr<reader::Source> openDocument(const std::string& name, PrivateDir& scratch,
                                             const Interrupt& interrupt, std::string& error);

// Reports a document's problems on standard error, one line each with its
// offset. With `lenient` its errors are shown and taken as warnings, since
// what can be read is written all the same. True when any problem is an error.
bool reportProblems(Console& console, const std::string& name, const reader::Layout& layout, bool lenient);

// The code page named by --codepage; nullptr with a message for another.
const reader::CodePage* codePageOption(int number, std::string& error);

}  // namespace mrxt::cli
