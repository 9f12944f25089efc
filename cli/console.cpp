// Messages and the progress bar on standard error. The bar is one terminal
// line rewritten in place; a message first clears it, then the bar returns.
#include "console.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>

namespace mrxt::cli {

namespace {

constexpr int kBarWidth = 30;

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

std::string barLine(const Console& console) {
    int total = 0;
    for (int16_t p : console.percent) total += std::max<int16_t>(p, 0);
    int count = static_cast<int>(console.percent.size());
    int overall = count == 0 ? 0 : total / count;
    int filled = overall * kBarWidth / 100;
    std::string line = "mrxt [" + std::string(static_cast<size_t>(filled), '=') +
                       std::string(static_cast<size_t>(kBarWidth - filled), ' ') + "] ";
    char pct[16];
    std::snprintf(pct, sizeof pct, "%3d%%", overall);
    line += pct;
    if (count == 1) {
        line += "  " + console.label;
    } else {
        line += "  " + std::to_string(console.finished) + "/" + std::to_string(count) + " files";
    }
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

void printLine(Console& console, const std::string& what, const std::string& cause) {
    std::lock_guard<std::mutex> guard(console.lock);
    bool hadBar = !console.shownBar.empty();
    eraseLine(console);
    writeAll("mrxt: " + (what.empty() ? std::string() : what + ": ") + cause + "\n");
    if (hadBar) redraw(console);
}

}  // namespace

void setUpConsole(Console& console, bool quiet, size_t conversions) {
    console.quiet = quiet;
    console.drawBar = !quiet && ::isatty(STDERR_FILENO) == 1;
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
