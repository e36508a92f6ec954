#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.hpp"
#include "platform/search_path.hpp"

namespace mervo {

// The one executable search of the program, written as plain rules so the
// Windows form is tested everywhere. A command with a separator is a path
// and is checked as given; a bare name is tried in each folder of the
// search path in order. On Windows the executable extensions (PATHEXT,
// ".com;.exe;.bat;.cmd" when empty) are tried after the name itself when
// it has none of them. The working directory is never searched: a relative
// entry could let any folder plant a program.

// The files that may stand for the command, in the order they are tried.
std::vector<std::string> programCandidates(std::string_view command, std::string_view searchPath,
                                           std::string_view pathExt, PathStyle style);

// The first candidate that isExecutable accepts.
std::optional<std::string> findExecutable(std::string_view command, std::string_view searchPath,
                                          std::string_view pathExt, PathStyle style,
                                          const std::function<bool(const std::string&)>& isExecutable);

// True when the command names a file by its path rather than a program on
// the search path.
bool hasFolderPart(std::string_view command, PathStyle style);

// What a search that found nothing says, in the style's notation of the
// search path variable.
std::string programNotFound(std::string_view command, PathStyle style);

// The executable search of this system, on the process's PATH now.
Result<std::string> locateProgram(std::string_view command);

// The first program of the list found on PATH, as a full path. Batch files
// are passed over on Windows: cmd.exe would read their arguments as its own
// syntax.
std::optional<std::string> findProgram(const std::vector<std::string>& names);

}  // namespace mervo
