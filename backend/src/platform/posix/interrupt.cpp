#include "platform/interrupt.hpp"

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

namespace mervo {

namespace {

// The web engine's libraries start threads before main runs, so blocking the
// signals cannot keep them from those threads; instead the handler only
// writes a byte, and a thread of ours reads it and acts, so no handler runs
// in the middle of a call.
int interruptPipe[2] = {-1, -1};

void onSignal(int) {
    char byte = 1;
    [[maybe_unused]] auto written = ::write(interruptPipe[1], &byte, 1);
}

}  // namespace

void onInterrupt(std::function<void()> action) {
    if (::pipe(interruptPipe) != 0) return;
    struct sigaction handler {};
    handler.sa_handler = onSignal;
    handler.sa_flags = SA_RESTART;
    sigemptyset(&handler.sa_mask);
    sigaction(SIGINT, &handler, nullptr);
    sigaction(SIGTERM, &handler, nullptr);
    std::thread([action = std::move(action)] {
        char byte = 0;
        for (;;) {
            ssize_t got = ::read(interruptPipe[0], &byte, 1);
            if (got == 1) {
                action();
            } else if (got == 0 || errno != EINTR) {
                return;
            }
        }
    }).detach();
}

}  // namespace mervo
