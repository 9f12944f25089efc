// The watcher thread behind Interrupt. A first SIGINT, SIGTERM or SIGHUP asks
// the conversions to stop and clean up; a second one ends the command at once.
#include "interrupt.h"

#include <pthread.h>
#include <unistd.h>

#include "exit_codes.h"

namespace mrxt::cli {

namespace {

// Wakes the watcher when the command is done; never acted on otherwise.
constexpr int kWakeSignal = SIGUSR1;

void watch(Interrupt* interrupt) {
    for (;;) {
        int received = 0;
        if (::sigwait(&interrupt->watched, &received) != 0) continue;
        if (received == kWakeSignal) {
            if (interrupt->stopping.load()) return;
            continue;
        }
        int expected = 0;
        if (!interrupt->signal.compare_exchange_strong(expected, received)) {
            // The user insists: leave without waiting for the clean-up.
            ::_exit(kExitSignalBase + received);
        }
    }
}

}  // namespace

bool startInterruptWatch(Interrupt& interrupt) {
    ::signal(SIGPIPE, SIG_IGN);  // a closed standard output shows as a write error
    // A file grown past the limit of `ulimit -f` fails its write with EFBIG,
    // which is reported and cleaned up after, instead of ending the command.
    ::signal(SIGXFSZ, SIG_IGN);
    sigemptyset(&interrupt.watched);
    sigaddset(&interrupt.watched, SIGINT);
    sigaddset(&interrupt.watched, SIGTERM);
    sigaddset(&interrupt.watched, SIGHUP);
    sigaddset(&interrupt.watched, kWakeSignal);
    if (::pthread_sigmask(SIG_BLOCK, &interrupt.watched, nullptr) != 0) return false;
    try {
        interrupt.watcher = std::thread(watch, &interrupt);
    } catch (...) {
        return false;
    }
    return true;
}

void stopInterruptWatch(Interrupt& interrupt) {
    if (!interrupt.watcher.joinable()) return;
    interrupt.stopping.store(true);
    ::pthread_kill(interrupt.watcher.native_handle(), kWakeSignal);
    interrupt.watcher.join();
}

}  // namespace mrxt::cli
