#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/error.hpp"

namespace mervo {

// A Windows program receives one command line and its C runtime splits it
// into arguments. These rules build that line so each argument arrives
// unchanged, and find the file a program name stands for. They are plain
// functions so they are tested on every platform.

// One argument, quoted only when needed, by the rules the Microsoft C
// runtime reads back: backslashes are literal except before a double quote.
std::string quoteWindowsArgument(std::string_view argument);

// The program followed by each argument. The runtime reads the program name
// without backslash escapes, so it is only put in quotes; a name holding a
// double quote cannot be written and is refused.
Result<std::string> windowsCommandLine(std::string_view program, const std::vector<std::string>& arguments);

// The files that may stand for a program, in the order they are tried: a
// name with a folder is used as it is; a bare name in each absolute folder
// of the search path. Either way with each ending of PATHEXT (".COM;.EXE;…")
// appended, after the name itself when it already has an ending. The
// working directory is never searched, so it cannot plant a program.
std::vector<std::string> windowsProgramCandidates(std::string_view program, std::string_view searchPath,
                                                  std::string_view pathExt);

// True when the name has no folder part and is looked up on the search path.
bool isBareProgramName(std::string_view program);

// True for .bat and .cmd files, which Windows starts through cmd.exe: cmd.exe
// reads &, |, ^, % and quotes in their arguments as its own syntax, so no
// quoting makes an argument plain data there.
bool isBatchFile(std::string_view path);

}  // namespace mervo
