// Ctrl-C and termination requests: the signals are blocked in every thread and
// taken by one watcher thread, which sets an atomic flag that the conversions
// poll (the filter's progress callback answers -1 once it is set).
#pragma once

#include <signal.h>

#include <atomic>
#include <thread>

namespace mrxt::cli {

struct Interrupt {
    std::atomic<int> signal{0};  // the first signal received, 0 while none
    std::atomic<bool> stopping{false};
    sigset_t watched{};
    std::thread watcher;
};

// Must run before any other thread is started: the threads inherit the mask.
bool startInterruptWatch(Interrupt& interrupt);
void stopInterruptWatch(Interrupt& interrupt);

inline bool interrupted(const Interrupt& interrupt) { return interrupt.signal.load() != 0; }

}  // namespace mrxt::cli
