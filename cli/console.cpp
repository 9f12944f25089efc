// Messages and the progress bar on standard error. The bar is one terminal
// line rewritten in place; a message first clears it, then the bar returns.
#include "console.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "quoting.h"

namespace mrxt::cli {

namespace {

constexpr size_t kBarWidth = 30;   // the bar's inside where the terminal has room
constexpr size_t kLeastBar = 10;   // narrower than this the bar says nothing

void writeAll(const std::string& text) {
    const char* p = text.data();
    size_t left = text.size();
    while (left > 0) {
        ssize_t n = ::write(STDERR_FILENO, p, left);
        if (n <= 0) return;  // nowhere else to report a failing standard error
        p += n;
        left -= static_cast<size_t>(n);
    }
}

// "mrxt [====      ]  40%  NAME", kept one column short of the terminal's
// width (writing in its last column moves some terminals to the next line):
// the name is cut first, then the bar narrowed.
std::string barLine(const Console& console) {
    int total = 0;
    for (int16_t p : console.percent) total += std::max<int16_t>(p, 0);
    int count = static_cast<int>(console.percent.size());
    int overall = count == 0 ? 0 : total / count;
    char pct[16];
    std::snprintf(pct, sizeof pct, "%3d%%", overall);
    std::string tail = count == 1 ? console.label
                                  : std::to_string(console.finished) + "/" + std::to_string(count) + " files";
    const size_t room = console.columns > 1 ? console.columns - 1 : 0;
    const size_t frame = std::strlen("mrxt [] ") + std::strlen(pct);
    size_t inside = kBarWidth;
    if (frame + inside + 2 + tail.size() > room) {
        // Cut the name, keeping its end (the file's own name), then the bar.
        size_t left = room > frame + inside + 2 ? room - frame - inside - 2 : 0;
        if (left < 8) {
            tail.clear();
            inside = room > frame ? std::min(kBarWidth, room - frame) : 0;
        } else if (tail.size() > left) {
            tail = "..." + tail.substr(tail.size() - (left - 3));
        }
    }
    std::string line;
    if (inside >= kLeastBar) {
        size_t filled = static_cast<size_t>(overall) * inside / 100;
        line = "mrxt [" + std::string(filled, '=') + std::string(inside - filled, ' ') + "] ";
    } else {
        line = "mrxt ";
    }
    line += pct;
    if (!tail.empty()) line += "  " + tail;
    if (line.size() > room) line.resize(room);
    return line;
}

// Carriage return and erase-to-end-of-line: the terminal line is blank again.
void eraseLine(Console& console) {
    if (!console.shownBar.empty()) {
        writeAll("\r\x1b[K");
        console.shownBar.clear();
    }
}

void redraw(Console& console) {
    std::string line = barLine(console);
    if (line == console.shownBar) return;
    writeAll("\r" + line + "\x1b[K");
    console.shownBar = line;
}

bool holdsControl(const std::string& text) {
    return std::any_of(text.begin(), text.end(), [](char c) {
        unsigned char u = static_cast<unsigned char>(c);
        return u < 0x20 || u == 0x7f;
    });
}

// A cause with a control character in it (from a name the caller did not
// quote) gets it as \n, \t or \ooo, so the message stays one line and sends
// nothing to the terminal.
std::string withoutControls(const std::string& text) {
    std::string out;
    for (char c : text) {
        unsigned char u = static_cast<unsigned char>(c);
        if (u == '\n') {
            out += "\\n";
        } else if (u == '\t') {
            out += "\\t";
        } else if (u < 0x20 || u == 0x7f) {
            char octal[8];
            std::snprintf(octal, sizeof octal, "\\%03o", u);
            out += octal;
        } else {
            out += c;
        }
    }
    return out;
}

void printLine(Console& console, const std::string& what, const std::string& cause) {
    // Callers quote the names they give; a name that still holds a control
    // character came unquoted, and is quoted here.
    const std::string shown = holdsControl(what) ? quoteName(what) : what;
    std::lock_guard<std::mutex> guard(console.lock);
    bool hadBar = !console.shownBar.empty();
    eraseLine(console);
    writeAll("mrxt: " + (shown.empty() ? std::string() : shown + ": ") +
             (holdsControl(cause) ? withoutControls(cause) : cause) + "\n");
    if (hadBar) redraw(console);
}

}  // namespace

size_t terminalColumns(int fd) {
    struct winsize size {};
    if (::ioctl(fd, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
    const char* columns = std::getenv("COLUMNS");
    if (columns != nullptr) {
        char* end = nullptr;
        long n = std::strtol(columns, &end, 10);
        if (end != columns && *end == '\0' && n > 0 && n < 10000) return static_cast<size_t>(n);
    }
    return 0;
}

void setUpConsole(Console& console, bool quiet, size_t conversions) {
    console.quiet = quiet;
    const char* term = std::getenv("TERM");
    bool dumb = term != nullptr && std::strcmp(term, "dumb") == 0;
    console.drawBar = !quiet && !dumb && ::isatty(STDERR_FILENO) == 1;
    if (console.drawBar) {
        size_t columns = terminalColumns(STDERR_FILENO);
        console.columns = columns == 0 ? 80 : columns;
    }
    console.percent.assign(conversions, -1);
    console.finished = 0;
}

void printError(Console& console, const std::string& what, const std::string& cause) {
    printLine(console, what, cause);
}

void printNote(Console& console, const std::string& what, const std::string& cause) {
    if (!console.quiet) printLine(console, what, cause);
}

void showProgress(Console& console, size_t slot, int16_t percent) {
    if (!console.drawBar) return;
    std::lock_guard<std::mutex> guard(console.lock);
    if (slot >= console.percent.size()) return;
    console.percent[slot] = std::clamp<int16_t>(percent, 0, 100);
    redraw(console);
}

void markFinished(Console& console, size_t slot) {
    // Only the bar counts finished conversions; without it parallel workers
    // need not take turns here.
    if (!console.drawBar) return;
    std::lock_guard<std::mutex> guard(console.lock);
    if (slot >= console.percent.size()) return;
    console.percent[slot] = 100;
    ++console.finished;
    if (!console.shownBar.empty()) redraw(console);
}

void clearBar(Console& console) {
    std::lock_guard<std::mutex> guard(console.lock);
    eraseLine(console);
}

}  // namespace mrxt::cli
