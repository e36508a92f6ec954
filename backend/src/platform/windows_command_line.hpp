#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/error.hpp"

namespace mervo {

// A Windows program receives one command line and its C runtime splits it
// into arguments. These rules build that line so each argument arrives
// unchanged. They are plain
// functions so they are tested on every platform.

// One argument, quoted only when needed, by the rules the Microsoft C
// runtime reads back: backslashes are literal except before a double quote.
std::string quoteWindowsArgument(std::string_view argument);

// The program followed by each argument. The runtime reads the program name
// without backslash escapes, so it is only put in quotes; a name holding a
// double quote cannot be written and is refused.
Result<std::string> windowsCommandLine(std::string_view program, const std::vector<std::string>& arguments);

// True for .bat and .cmd files, which Windows starts through cmd.exe: cmd.exe
// reads &, |, ^, % and quotes in their arguments as its own syntax, so no
// quoting makes an argument plain data there.
bool isBatchFile(std::string_view path);

}  // namespace mervo
