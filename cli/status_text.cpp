// The filter's status codes in words: the library's own text for each code
// it knows.
#include "status_text.h"

#include <cstring>

#include "mrxt/mrxt.h"

namespace mrxt::cli {

std::string describeStatus(int status) {
    const char* text = mrxt_status_text(status);
    if (std::strcmp(text, mrxt_status_text(-1)) == 0) return "the filter failed with status " + std::to_string(status);
    return text;
}

}  // namespace mrxt::cli
