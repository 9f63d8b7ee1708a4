#include "platform/interrupt_stop.h"

#include <pthread.h>
#include <signal.h>

#include <atomic>
#include <thread>

namespace pw::platform {

namespace {

// Never destroyed: the waiting thread may still use it while the program exits.
std::stop_source& Source() {
    static auto* const source = new std::stop_source;
    return *source;
}

std::atomic<int> received{0};

sigset_t InterruptSignals() {
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGHUP);
    return signals;
}

int WaitForOne(const sigset_t& signals) {
    int signal = 0;
    while (::sigwait(&signals, &signal) != 0) {
    }
    return signal;
}

}  // namespace

std::stop_token StopOnInterrupt() {
    // The stop is requested from an ordinary thread, never from a signal handler: requesting it
    // runs callbacks that take locks.
    static const bool started = [] {
        const sigset_t signals = InterruptSignals();
        ::pthread_sigmask(SIG_BLOCK, &signals, nullptr);
        std::thread([signals] {
            const int first = WaitForOne(signals);
            received.store(first);
            Source().request_stop();
            // Asked again: the user does not want to wait for the clean end.
            const int second = WaitForOne(signals);
            ::signal(second, SIG_DFL);
            sigset_t only;
            sigemptyset(&only);
            sigaddset(&only, second);
            ::pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
            ::raise(second);
        }).detach();
        return true;
    }();
    static_cast<void>(started);
    return Source().get_token();
}

int InterruptSignal() { return received.load(); }

}  // namespace pw::platform
