#include "platform/executable_path.hpp"

#include <windows.h>

#include <string>

namespace mervo {

std::filesystem::path currentExecutablePath() {
    // Long paths do not fit MAX_PATH; grow until the name is not cut short.
    std::wstring path(MAX_PATH, L'\0');
    while (true) {
        DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (length == 0) return {};
        if (length < path.size()) {
            path.resize(length);
            return path;
        }
        path.resize(path.size() * 2);
    }
}

}  // namespace mervo
