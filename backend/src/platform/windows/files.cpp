/*
 * Lists folders and reads, writes, moves, creates and deletes files through Win32 calls. Paths
 * stay wide on their way to the system and become UTF-8 for entry names and most error texts.
 * Apart from openCFile, which returns a bare stream pointer, the functions report failure as a
 * result naming the step, the path and the system's message. Flushing content in writeFileSynced
 * and then moving it with replaceFile puts first the data and then the name on the disk.
 */
#include <windows.h>

#include <memory>
#include <utility>

#include <fmt/format.h>

#include "platform/files.hpp"
#include "platform/windows/system_error.hpp"
#include "platform/windows/wide_text.hpp"

namespace mervo {

namespace {

std::string pathText(const std::filesystem::path& path) { return toUtf8(path.wstring()); }

// The error arrives as a number, read by the caller right after the failed call, because
// converting and formatting the text may change the thread's last error.
std::unexpected<Error> systemError(std::string_view step, const std::filesystem::path& path, DWORD error) {
    return fail(fmt::format("{} {}: {}", step, pathText(path), systemMessage(error)));
}

// A file handle closed when it goes out of scope, for the paths where an
// earlier failure is already being reported.
class OpenFile {
public:
    explicit OpenFile(HANDLE handle) : handle_(handle) {}
    ~OpenFile() {
        if (open()) CloseHandle(handle_);
    }
    OpenFile(const OpenFile&) = delete;
    OpenFile& operator=(const OpenFile&) = delete;

    HANDLE get() const { return handle_; }
    // CreateFileW reports failure with this same value, so a failed open and an already closed
    // file look alike and neither is closed again.
    bool open() const { return handle_ != INVALID_HANDLE_VALUE; }
    // Closes now and gives the close's own result.
    bool close() { return CloseHandle(std::exchange(handle_, INVALID_HANDLE_VALUE)); }

private:
    HANDLE handle_;
};

std::chrono::system_clock::time_point timeOf(FILETIME time) {
    // FILETIME counts 100 ns steps since 1601; the clock counts from 1970.
    constexpr long long from1601To1970 = 116444736000000000LL;
    // For example, 116444736010000000 leaves 10000000 ticks, or 1000000000 ns: one second after
    // the start of 1970. Earlier times come out negative.
    long long ticks = (static_cast<long long>(time.dwHighDateTime) << 32 | time.dwLowDateTime) - from1601To1970;
    return std::chrono::system_clock::time_point(
        std::chrono::duration_cast<std::chrono::system_clock::duration>(std::chrono::nanoseconds(ticks * 100)));
}

// Readers never keep writers, renamers or deleters out.
constexpr DWORD shareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

}  // namespace

Result<std::vector<FolderEntry>> listFolder(const std::filesystem::path& folder,
                                            const std::function<bool(std::string_view name)>& wantStatus) {
    WIN32_FIND_DATAW found{};
    std::wstring pattern = (folder / L"*").wstring();
    HANDLE search = FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &found, FindExSearchNameMatch, nullptr, 0);
    if (search == INVALID_HANDLE_VALUE) return systemError("open", folder, GetLastError());
    // A search handle must be given to FindClose, not CloseHandle.
    std::unique_ptr<void, decltype(&FindClose)> closer(search, FindClose);

    std::vector<FolderEntry> entries;
    // FindFirstFileExW has already filled in the first entry, so the body runs before
    // FindNextFileW is asked for another.
    do {
        std::string name = toUtf8(found.cFileName);
        // In a do-while loop, continue still evaluates the condition, so the search moves on.
        if (name == "." || name == "..") continue;
        FolderEntry& added = entries.emplace_back(FolderEntry{name, std::nullopt});
        // The search has read each entry's status already; links are described, not followed.
        if (wantStatus && wantStatus(name)) {
            // The high half is widened before the shift; high 1 and low 5 give 4294967301 bytes.
            auto size = static_cast<std::int64_t>(static_cast<unsigned long long>(found.nFileSizeHigh) << 32 |
                                                  found.nFileSizeLow);
            added.status = EntryStatus{size, timeOf(found.ftLastWriteTime)};
        }
    } while (FindNextFileW(search, &found));
    // FindNextFileW returns false both at the end and on failure; only the last error tells them
    // apart. On failure the entries gathered so far are dropped.
    if (DWORD error = GetLastError(); error != ERROR_NO_MORE_FILES) return systemError("read", folder, error);
    return entries;
}

Result<std::string> readWholeFile(const std::filesystem::path& path) {
    OpenFile file(
        CreateFileW(path.c_str(), GENERIC_READ, shareAll, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.open()) return systemError("open", path, GetLastError());
    // The size is only a first guess, since the file may change while it is read.
    LARGE_INTEGER size{};
    // Failing to learn the size isn't an error: the buffer just starts at one byte and grows.
    std::size_t guess = GetFileSizeEx(file.get(), &size) && size.QuadPart > 0 ? size.QuadPart : 0;
    // The spare byte lets the end be seen without growing: a 10-byte file gets 11 bytes, the first
    // read fills 10, and the next asks for 1 and gets 0.
    std::string content(guess + 1, '\0');
    std::size_t filled = 0;
    while (true) {
        if (filled == content.size()) content.resize(content.size() * 2 + 64 * 1024);
        // ReadFile takes a 32-bit count, so big files are read in pieces of at most 1 GiB.
        DWORD want = static_cast<DWORD>(std::min<std::size_t>(content.size() - filled, 1u << 30));
        DWORD got = 0;
        if (!ReadFile(file.get(), content.data() + filled, want, &got, nullptr)) {
            return systemError("read", path, GetLastError());
        }
        if (got == 0) break;
        filled += got;
    }
    content.resize(filled);
    return content;
}

// Opening empties an existing file, so a later failure leaves it incomplete. Share mode 0 keeps
// others from opening it until it is closed.
Status writeFileSynced(const std::filesystem::path& path, std::string_view content, unsigned) {
    // Windows has no permission bits; the file takes its folder's access rules.
    OpenFile file(CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.open()) return systemError("open", path, GetLastError());
    while (!content.empty()) {
        DWORD written = 0;
        DWORD size = static_cast<DWORD>(std::min<std::size_t>(content.size(), 1u << 30));
        if (!WriteFile(file.get(), content.data(), size, &written, nullptr)) {
            return systemError("write", path, GetLastError());
        }
        // Advances by what was actually written, so a short write continues from where it stopped.
        content.remove_prefix(written);
    }
    if (!FlushFileBuffers(file.get())) return systemError("sync", path, GetLastError());
    // Closed explicitly so that a failure is reported; the destructor then finds nothing left to
    // close.
    if (!file.close()) return systemError("close", path, GetLastError());
    return {};
}

// Copying isn't allowed as a fallback, so a move to another volume fails.
Status replaceFile(const std::filesystem::path& from, const std::filesystem::path& to) {
    // Write-through: the call returns once the new name is on the disk.
    if (!MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        return fail(fmt::format("rename {} {}: {}", pathText(from), pathText(to), systemMessage(GetLastError())));
    }
    return {};
}

Status removeFile(const std::filesystem::path& path) {
    if (!DeleteFileW(path.c_str())) {
        DWORD error = GetLastError();
        // A file or folder that is already missing counts as removed.
        if (error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND) return systemError("remove", path, error);
    }
    return {};
}

// Checking and creating are one step in CREATE_NEW, so when several callers race for a name, just
// one gets true. False means the name was taken, not that something failed.
Result<bool> createNewFile(const std::filesystem::path& path) {
    OpenFile file(CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.open()) {
        DWORD error = GetLastError();
        if (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS) return false;
        return systemError("open", path, error);
    }
    return true;
}

Status createFolders(const std::filesystem::path& folder, unsigned) {
    std::error_code error;
    // Missing parents are created too, and a folder that already exists is no error.
    std::filesystem::create_directories(folder, error);
    if (error) return fail(fmt::format("mkdir {}: {}", pathText(folder), error.message()));
    return {};
}

// Returns null on failure; otherwise the caller must close the stream.
std::FILE* openCFile(const std::filesystem::path& path, const char* mode) {
    return ::_wfopen(path.c_str(), toWide(mode).c_str());
}

}  // namespace mervo
