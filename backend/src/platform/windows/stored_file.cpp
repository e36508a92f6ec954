/*
 * Keeps one open file that is read and written at explicit offsets. Both directions loop over
 * bounded steps, giving the system the position in a fresh OVERLAPPED for each step, so no call
 * depends on where an earlier one ended. The handle opens in create and closes in the destructor;
 * without FILE_FLAG_OVERLAPPED, the calls finish before they return.
 */
#include "platform/stored_file.hpp"

#include <windows.h>

#include <algorithm>

#include <fmt/format.h>

#include "platform/windows/system_error.hpp"
#include "platform/windows/wide_text.hpp"

namespace mervo {

namespace {

std::unexpected<Error> systemError(std::string_view step, const std::filesystem::path& path, DWORD error) {
    return fail(fmt::format("{} {}: {}", step, toUtf8(path.wstring()), systemMessage(error)));
}

HANDLE handleOf(std::intptr_t handle) { return reinterpret_cast<HANDLE>(handle); }

OVERLAPPED at(std::uint64_t offset) {
    OVERLAPPED position{};
    // The 64-bit offset is split in two halves: 4 GiB + 5 gives Offset 5 and OffsetHigh 1.
    position.Offset = static_cast<DWORD>(offset);
    position.OffsetHigh = static_cast<DWORD>(offset >> 32);
    return position;
}

// One call moves at most this much; a DWORD counts the bytes.
constexpr std::size_t largestStep = 1 << 30;

}  // namespace

Result<std::unique_ptr<StoredFile>> StoredFile::create(const std::filesystem::path& path) {
    // CREATE_ALWAYS empties a file that already exists. The share flags let others open, rename or
    // delete it meanwhile.
    HANDLE handle =
        CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return systemError("open", path, GetLastError());
    // Parts not yet written then take no room: a seek far into a long
    // stream writes there first.
    DWORD returned = 0;
    // The result is ignored because the file works without being sparse; it then just takes more
    // room.
    DeviceIoControl(handle, FSCTL_SET_SPARSE, nullptr, 0, nullptr, 0, &returned, nullptr);
    return std::unique_ptr<StoredFile>(new StoredFile(reinterpret_cast<std::intptr_t>(handle), path));
}

StoredFile::~StoredFile() { CloseHandle(handleOf(handle_)); }

Status StoredFile::writeAt(std::uint64_t offset, std::string_view bytes) const {
    while (!bytes.empty()) {
        OVERLAPPED position = at(offset);
        DWORD written = 0;
        DWORD step = static_cast<DWORD>(std::min(bytes.size(), largestStep));
        if (!WriteFile(handleOf(handle_), bytes.data(), step, &written, &position)) {
            return systemError("write", path_, GetLastError());
        }
        // A success that moved nothing would repeat this loop forever, so it is reported as a full
        // disk.
        if (written == 0) return systemError("write", path_, ERROR_DISK_FULL);
        bytes.remove_prefix(written);
        offset += written;
    }
    return {};
}

Result<std::size_t> StoredFile::readAt(std::uint64_t offset, std::span<char> buffer) const {
    std::size_t done = 0;
    while (done < buffer.size()) {
        OVERLAPPED position = at(offset + done);
        DWORD got = 0;
        DWORD step = static_cast<DWORD>(std::min(buffer.size() - done, largestStep));
        if (!ReadFile(handleOf(handle_), buffer.data() + done, step, &got, &position)) {
            DWORD error = GetLastError();
            // With an explicit offset, a read starting at or past the end fails with this code. It
            // ends the loop normally: 64 bytes asked at offset 80 of a 100-byte file return 20.
            if (error == ERROR_HANDLE_EOF) break;
            return systemError("read", path_, error);
        }
        if (got == 0) break;
        done += got;
    }
    return done;
}

}  // namespace mervo
