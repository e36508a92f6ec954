/*
 * Finds this process's own executable, tells whether a path names a file, and starts a program
 * that runs on without this one. The functions share no state. Paths reach Windows as wide text
 * and become UTF-8 only for the command line and error messages.
 */
#include <windows.h>

#include <string>

#include <fmt/format.h>

#include "platform/executable.hpp"
#include "platform/windows/wide_text.hpp"
#include "platform/windows_command_line.hpp"

namespace mervo {

Result<std::filesystem::path> runningExecutablePath() {
    // Long paths do not fit MAX_PATH; grow until the name is not cut short.
    std::wstring path(MAX_PATH, L'\0');
    while (true) {
        // A name that fits returns its length without the terminator; one cut short returns the
        // whole buffer size. So with 260 characters, 259 is accepted and 260 retries with 520.
        DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (length == 0) return fail(fmt::format("GetModuleFileName: Windows error {}", GetLastError()));
        if (length < path.size()) {
            path.resize(length);
            return std::filesystem::path(path);
        }
        path.resize(path.size() * 2);
    }
}

bool isExecutableFile(const std::string& path) {
    DWORD attributes = GetFileAttributesW(toWide(path).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

Status startDetached(const std::filesystem::path& program) {
    std::string path = toUtf8(program.wstring());
    auto line = windowsCommandLine(path, {});
    if (!line) return std::unexpected(line.error());
    // CreateProcessW may write into the command line, so it needs a modifiable buffer.
    std::wstring wideLine = toWide(*line);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION started{};
    // No console of ours and no handles of ours: it outlives this process.
    if (!CreateProcessW(program.c_str(), wideLine.data(), nullptr, nullptr, FALSE,
                        DETACHED_PROCESS | CREATE_NEW_PROCESS_GROUP, nullptr, nullptr, &startup, &started)) {
        return fail(fmt::format("fork/exec {}: Windows error {}", path, GetLastError()));
    }
    // Closing these handles doesn't end the program.
    CloseHandle(started.hThread);
    CloseHandle(started.hProcess);
    return {};
}

}  // namespace mervo
