// The PC code pages the reader knows, with the tables made from ICU's
// converters at build time.
#include "mrxt/reader.h"

#include "code_page_tables.inc"

namespace mrxt::reader {

namespace {

const CodePage kPages[] = {
    CodePage(437, tables::kCodePage437),
    CodePage(850, tables::kCodePage850),
};

}  // namespace

const CodePage* CodePage::find(int number) {
    for (const CodePage& page : kPages) {
        if (page.number() == number) return &page;
    }
    return nullptr;
}

const CodePage& CodePage::standard() { return kPages[0]; }

std::string knownCodePages() {
    std::string list;
    for (const CodePage& page : kPages) list += (list.empty() ? "" : ", ") + std::to_string(page.number());
    return list;
}

}  // namespace mrxt::reader
