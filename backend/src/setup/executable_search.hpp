#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "core/error.hpp"
#include "setup/search_path.hpp"

namespace mervo {

// The system's executable search as a plain rule, so the Windows form is
// tested everywhere. A command with a separator is a path and is checked as
// given; a bare name is tried in each folder of the search path in order.
// On Windows the executable extensions (PATHEXT, ".com;.exe;.bat;.cmd" when
// empty) are tried after the name itself when it has none of them. The
// working directory is never searched: a relative entry could let any
// folder plant a program. Gives the first candidate that isExecutable
// accepts.
std::optional<std::string> findExecutable(std::string_view command, std::string_view searchPath,
                                          std::string_view pathExt, PathStyle style,
                                          const std::function<bool(const std::string&)>& isExecutable);

// The executable search of this system, on the process's PATH now.
Result<std::string> lookPath(std::string_view command);

}  // namespace mervo
