// One sentence for each status code the filter can return.
#include "status_text.h"

#include "mrxt/mrxt.h"

namespace mrxt::cli {

std::string describeStatus(int16_t status) {
    switch (status) {
        case MRXT_STATUS_OK:
            return "converted";
        case MRXT_STATUS_CANNOT_CREATE_DOCUMENT:
            return "the document file cannot be created";
        case MRXT_STATUS_READ_ERROR:
            return "reading the input failed";
        case MRXT_STATUS_CANNOT_OPEN_INPUT:
            return "the input cannot be opened";
        case MRXT_STATUS_WRITE_ERROR:
            return "writing the document failed";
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
        default:
            return "the filter failed with status " + std::to_string(status);
    }
}

}  // namespace mrxt::cli
