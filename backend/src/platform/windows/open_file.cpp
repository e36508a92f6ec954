// winsock2.h goes first: windows.h would otherwise bring in the old winsock.h.
#include <winsock2.h>

#include <windows.h>

#include <algorithm>

#include "platform/open_file.hpp"

namespace mervo {

namespace {

// The errors the callers tell apart, in the portable spelling.
std::error_code lastError() {
    switch (GetLastError()) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND: return std::make_error_code(std::errc::no_such_file_or_directory);
        case ERROR_ACCESS_DENIED:
        case ERROR_SHARING_VIOLATION: return std::make_error_code(std::errc::permission_denied);
        default: return std::make_error_code(std::errc::io_error);
    }
}

// Others may rename, replace and delete the file while it is open.
constexpr DWORD shareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

std::expected<FileStamp, std::error_code> stampOfHandle(HANDLE handle) {
    BY_HANDLE_FILE_INFORMATION information{};
    if (!GetFileInformationByHandle(handle, &information)) return std::unexpected(lastError());
    ULARGE_INTEGER written{};
    written.LowPart = information.ftLastWriteTime.dwLowDateTime;
    written.HighPart = information.ftLastWriteTime.dwHighDateTime;
    // FILETIME counts 100 ns steps since 1601; the Unix epoch is 11644473600 s later.
    auto sinceUnix = std::chrono::duration<std::int64_t, std::ratio<1, 10000000>>(written.QuadPart) -
                     std::chrono::seconds(11644473600LL);
    return FileStamp{information.dwVolumeSerialNumber,
                     (static_cast<std::uint64_t>(information.nFileIndexHigh) << 32) | information.nFileIndexLow,
                     (static_cast<std::uint64_t>(information.nFileSizeHigh) << 32) | information.nFileSizeLow,
                     std::chrono::system_clock::time_point(
                         std::chrono::duration_cast<std::chrono::system_clock::duration>(sinceUnix))};
}

HANDLE openHandle(const std::filesystem::path& path, DWORD access) {
    return CreateFileW(path.c_str(), access, shareAll, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
}

}  // namespace

std::expected<FileStamp, std::error_code> stampOf(const std::filesystem::path& path) {
    HANDLE handle = openHandle(path, FILE_READ_ATTRIBUTES);
    if (handle == INVALID_HANDLE_VALUE) return std::unexpected(lastError());
    auto stamp = stampOfHandle(handle);
    CloseHandle(handle);
    return stamp;
}

std::expected<std::shared_ptr<const OpenFile>, std::error_code> OpenFile::open(const std::filesystem::path& path) {
    HANDLE handle = openHandle(path, GENERIC_READ);
    if (handle == INVALID_HANDLE_VALUE) return std::unexpected(lastError());
    auto stamp = stampOfHandle(handle);
    if (!stamp) {
        CloseHandle(handle);
        return std::unexpected(stamp.error());
    }
    return std::shared_ptr<const OpenFile>(new OpenFile(reinterpret_cast<std::intptr_t>(handle), *stamp));
}

OpenFile::~OpenFile() { CloseHandle(reinterpret_cast<HANDLE>(handle_)); }

// Read at the offset, then sent: the file's position is never used, so
// requests on other threads may read the same handle at once.
std::int64_t OpenFile::sendSome(std::uintptr_t socket, std::uint64_t offset, std::uint64_t length) const {
    char buffer[64 * 1024];
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(offset);
    at.OffsetHigh = static_cast<DWORD>(offset >> 32);
    DWORD wanted = static_cast<DWORD>(std::min<std::uint64_t>(length, sizeof buffer));
    DWORD got = 0;
    if (!ReadFile(reinterpret_cast<HANDLE>(handle_), buffer, wanted, &got, &at)) {
        return GetLastError() == ERROR_HANDLE_EOF ? 0 : -1;
    }
    if (got == 0) return 0;
    int sent = ::send(static_cast<SOCKET>(socket), buffer, static_cast<int>(got), 0);
    return sent == SOCKET_ERROR ? -1 : sent;
}

bool namesOutliveOpenFiles() { return false; }

}  // namespace mervo
