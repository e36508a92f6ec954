/*
 * Turns a Windows error code into UTF-8 text by asking the system for its message.
 */
#include "platform/windows/system_error.hpp"

#include <windows.h>

#include <fmt/format.h>

#include "core/text.hpp"
#include "platform/windows/wide_text.hpp"

namespace mervo {

std::string systemMessage(unsigned long code) {
    wchar_t* text = nullptr;
    DWORD length =
        FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                       nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    if (length == 0) return fmt::format("Windows error {}", code);
    // System messages end in a line break, which trimming removes. The text is copied before its
    // buffer is freed.
    std::string message(trimSpace(toUtf8({text, length})));
    LocalFree(text);
    return message;
}

}  // namespace mervo
