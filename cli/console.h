// Standard error as the command's one channel to the user: messages prefixed
// "mrxt: ", and a progress bar that is drawn only on a terminal.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace mrxt::cli {

struct Console {
    std::mutex lock;  // conversions in parallel threads share the console
    bool quiet = false;       // only errors are printed
    bool drawBar = false;     // standard error is a terminal and not quiet
    // Progress of every conversion of the run, one slot each; -1: not started.
    std::vector<int16_t> percent;
    size_t finished = 0;
    std::string label;        // the input's name when there is one input
    size_t columns = 80;      // the terminal's width, which the bar stays within
    std::string shownBar;     // what the terminal line holds now ("" when clear)
};

// The width of the terminal on descriptor fd, else $COLUMNS, else 0.
size_t terminalColumns(int fd);

// Decides from the options and from standard error whether to draw the bar:
// only on a terminal that can erase a line (not TERM=dumb).
void setUpConsole(Console& console, bool quiet, size_t conversions);

// "mrxt: WHAT: CAUSE" (WHAT left out when empty). Errors always appear;
// notes (warnings, the batch summary) not under --quiet.
void printError(Console& console, const std::string& what, const std::string& cause);
void printNote(Console& console, const std::string& what, const std::string& cause);

// Progress of conversion `slot`: an even percentage from the filter.
void showProgress(Console& console, size_t slot, int16_t percent);
// Conversion `slot` has ended, whatever its outcome.
void markFinished(Console& console, size_t slot);
// Clears the bar from the terminal line before the command ends.
void clearBar(Console& console);

}  // namespace mrxt::cli
