// Appending a run's private exception list to the user's list.
#include "exception_list.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "files.h"
#include "quoting.h"
#include "system_calls.h"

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
    list.fd = sys::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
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

namespace {

// The whole private list; false (errno set) when it cannot be read. A list
// the filter did not make reads as empty.
bool readRunList(const std::string& path, std::string& text) {
    int fd = sys::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return errno == ENOENT;
    char block[16384];
    for (;;) {
        ssize_t n = sys::read(fd, block, sizeof block);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            int err = errno;
            ::close(fd);
            errno = err;
            return n == 0;
        }
        text.append(block, static_cast<size_t>(n));
    }
}

}  // namespace

bool appendRunList(ExceptionList& list, const std::string& runList, const std::string& temporaryDocument,
                   const std::string& shownName, std::string& error) {
    std::string text;
    if (!readRunList(runList, text)) {
        error = "cannot read this run's entries for the exception list: " + describeErrno(errno);
        return false;
    }
    if (text.empty()) return true;
    replaceAll(text, documentLine(temporaryDocument), documentLine(shownName));

    // The entries go in whole or not at all: after a failed write the list
    // is cut back to where it ended, so no torn entry is left for the next
    // run to append to.
    std::lock_guard<std::mutex> guard(list.lock);
    off_t before = ::lseek(list.fd, 0, SEEK_END);
    const char* p = text.data();
    size_t left = text.size();
    while (left > 0) {
        ssize_t n = sys::write(list.fd, p, left);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            int err = n == 0 ? ENOSPC : errno;
            error = "writing the exception list failed: " + describeErrno(err);
            if (left != text.size() && (before < 0 || sys::ftruncate(list.fd, before) != 0)) {
                error += "; its last entry is cut short";
            }
            return false;
        }
        p += n;
        left -= static_cast<size_t>(n);
    }
    return true;
}

}  // namespace mrxt::cli
