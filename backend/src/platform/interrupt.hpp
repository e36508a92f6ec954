#pragma once

#include <functional>

namespace mervo {

// Calls action, on a thread of its own, each time the user interrupts the
// program from its terminal (Ctrl+C, SIGINT or SIGTERM; on Windows also the
// console closing). Called once per process: the thread lives as long as
// the process.
void onInterrupt(std::function<void()> action);

}  // namespace mervo
