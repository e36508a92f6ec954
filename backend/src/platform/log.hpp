#pragma once

#include <string_view>

#include <fmt/format.h>

namespace mervo {

// Writes one diagnostic line to standard error, prefixed with the local date
// and time ("2026/12/16 09:30:00 "). Safe to call from any thread: the line is
// written with a single call so lines of different threads never interleave.
void logLine(std::string_view message);

template <class... Args>
void logf(fmt::format_string<Args...> format, Args&&... args) {
    logLine(fmt::format(format, std::forward<Args>(args)...));
}

}  // namespace mervo
