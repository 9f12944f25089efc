// Appending a run's private exception list to the user's list.
#include "exception_list.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <sstream>

#include "files.h"

namespace mrxt::cli {

namespace {

// The line of the title block that names the document: the filter writes a
// zero byte after the label and a line end after the path.
std::string documentLine(const std::string& path) {
    return std::string("For file ==> ") + '\0' + path + "\r\n";
}

void replaceAll(std::string& text, const std::string& from, const std::string& to) {
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
}

}  // namespace

bool openExceptionList(ExceptionList& list, const std::string& path, std::string& error) {
    list.path = path;
    list.fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
    if (list.fd < 0) {
        error = "cannot open the exception list: " + describeErrno(errno);
        return false;
    }
    return true;
}

void closeExceptionList(ExceptionList& list) {
    if (list.fd >= 0) ::close(list.fd);
    list.fd = -1;
}

bool appendRunList(ExceptionList& list, const std::string& runList, const std::string& temporaryDocument,
                   const std::string& shownName, std::string& error) {
    std::ifstream in(runList, std::ios::binary);
    if (!in) return true;
    std::ostringstream bytes;
    bytes << in.rdbuf();
    std::string text = bytes.str();
    if (text.empty()) return true;
    replaceAll(text, documentLine(temporaryDocument), documentLine(shownName));

    std::lock_guard<std::mutex> guard(list.lock);
    const char* p = text.data();
    size_t left = text.size();
    while (left > 0) {
        ssize_t n = ::write(list.fd, p, left);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            error = "writing the exception list failed: " + describeErrno(n == 0 ? ENOSPC : errno);
            return false;
        }
        p += n;
        left -= static_cast<size_t>(n);
    }
    return true;
}

}  // namespace mrxt::cli
