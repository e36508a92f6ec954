#include "platform/interrupt.hpp"

#include <pthread.h>
#include <signal.h>

#include <thread>

namespace mervo {

// The signals are blocked in every thread and taken here, so no handler runs
// in the middle of a call.
void onInterrupt(std::function<void()> action) {
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    std::thread([signals, action = std::move(action)] {
        int received = 0;
        sigwait(&signals, &received);
        action();
    }).detach();
}

}  // namespace mervo
