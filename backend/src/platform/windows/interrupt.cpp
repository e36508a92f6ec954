#include "platform/interrupt.hpp"

#include <windows.h>

namespace mervo {

namespace {

std::function<void()> interruptAction;

// The system calls this on a thread of its own; returning TRUE keeps the
// default handler from ending the process before the action has run.
BOOL WINAPI onConsoleEvent(DWORD event) {
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT && event != CTRL_CLOSE_EVENT) return FALSE;
    interruptAction();
    return TRUE;
}

}  // namespace

void onInterrupt(std::function<void()> action) {
    interruptAction = std::move(action);
    SetConsoleCtrlHandler(onConsoleEvent, TRUE);
}

}  // namespace mervo
