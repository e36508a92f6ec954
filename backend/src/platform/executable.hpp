#pragma once

#include <filesystem>
#include <string>

#include "core/error.hpp"

namespace mervo {

// The file the running program was started from, as the system reports it
// now. After the file has been renamed the answer may follow the rename, so
// the program asks once at start and keeps the answer.
Result<std::filesystem::path> runningExecutablePath();

// True when the file exists and the system would start it: on POSIX a file
// (not a folder) with an execute permission; on Windows any file.
bool isExecutableFile(const std::string& path);

// Starts the program without arguments and without waiting for it; it goes
// on running after this process has ended.
Status startDetached(const std::filesystem::path& program);

}  // namespace mervo
