#pragma once

#include <functional>

namespace mervo {

// Calls action once, on a thread of its own, when the user interrupts the
// program from its terminal (Ctrl+C, SIGINT or SIGTERM; on Windows also the
// console closing). Called once per process.
void onInterrupt(std::function<void()> action);

}  // namespace mervo
