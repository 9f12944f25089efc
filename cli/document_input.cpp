// Opening a document for the reader, from a file or from standard input.
#include "document_input.h"

#include <unistd.h>

namespace mrxt::cli {

// Tries the name as a regular file first, and copies to the private directory only when that
// attempt says the name is something else. Each path that returns nullptr leaves its message in
// `error`.
std::unique_ptr<reader::Source> openDocument(const std::string& name, PrivateDir& scratch,
                                             const Interrupt& interrupt, std::string& error) {
    if (name != "-") {
        std::unique_ptr<reader::Source> source = reader::fileSource(name, error);
        // The message text decides the path: this exact wording falls through to the copy, while
        // any other failure goes back to the caller with the source still null. A change of
        // wording in fileSource must be made here too.
        if (source || error != "cannot read the document: it is not a regular file") return source;
    }
    // A pipe, a device or standard input: copied first.
    if (scratch.path.empty() && !makePrivateDir(scratch, error)) return nullptr;
    // One fixed name serves each call that shares `scratch`, so the copy of an earlier document is
    // unlinked before the next is staged.
    const std::string copy = scratch.path + "/document";
    ::unlink(copy.c_str());
    switch (stageInput(name, copy, interrupt, error)) {
        case StageResult::ok:
            break;
        case StageResult::inPlace:
            // No copy is read in this case: the source is opened under the original name.
            return reader::fileSource(name, error);
        case StageResult::interrupted:
            error = "interrupted";
            return nullptr;
        case StageResult::cannotRead:
        case StageResult::ioError:
        case StageResult::tooLarge:
            return nullptr;
    }
    return reader::fileSource(copy, error);
}

bool reportProblems(Console& console, const std::string& name, const reader::Layout& layout, bool lenient) {
    bool broken = false;
    for (const reader::Problem& p : layout.problems) {
        const std::string message =
            "offset " + std::to_string(p.offset) + ": " + (p.error && !lenient ? "" : "warning: ") + p.reason;
        if (p.error && !lenient) printError(console, name, message);
        else printNote(console, name, message);
        // Errors count even under `lenient`, which changes the wording and the print call but not
        // the result.
        broken = broken || p.error;
    }
    return broken;
}

const reader::CodePage* codePageOption(int number, std::string& error) {
    const reader::CodePage* page = reader::CodePage::find(number);
    if (page == nullptr) {
        error = "--codepage " + std::to_string(number) + " is not a code page mrxt knows (it knows " +
                reader::knownCodePages() + ")";
    }
    return page;
}

}  // namespace mrxt::cli
