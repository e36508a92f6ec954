#include <windows.h>

#include <shellapi.h>
#include <shobjidl.h>

#include <functional>
#include <thread>

#include <fmt/format.h>

#include "platform/desktop.hpp"
#include "platform/environment.hpp"
#include "platform/executable.hpp"
#include "platform/executable_search.hpp"
#include "platform/navigation.hpp"
#include "platform/windows/system_error.hpp"
#include "platform/windows/wide_text.hpp"
#include "platform/windows_command_line.hpp"

namespace mervo {

namespace {

// Runs the action on a thread of its own that has entered a single-threaded
// COM apartment, as the shell's dialogs and ShellExecute require; the
// calling thread may belong to any apartment or none.
void inComApartment(const std::function<void()>& action) {
    std::thread([&action] {
        HRESULT entered = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
        action();
        if (SUCCEEDED(entered)) CoUninitialize();
    }).join();
}

// A COM interface released when it goes out of scope.
template <class Interface>
class ComPointer {
public:
    ComPointer() = default;
    ~ComPointer() {
        if (pointer_) pointer_->Release();
    }
    ComPointer(const ComPointer&) = delete;
    ComPointer& operator=(const ComPointer&) = delete;

    Interface* operator->() const { return pointer_; }
    Interface** out() { return &pointer_; }
    void** outVoid() { return reinterpret_cast<void**>(&pointer_); }
    Interface* get() const { return pointer_; }

private:
    Interface* pointer_ = nullptr;
};

std::string comError(std::string_view step, HRESULT result) {
    auto code = static_cast<unsigned long>(result);
    return fmt::format("can't show a file dialog: {}: {} (0x{:08X})", step, systemMessage(code), code);
}

using FileChoice = Result<std::optional<std::vector<std::string>>>;

// The chosen files' paths, in the order the dialog gives them.
FileChoice chosenPaths(IFileOpenDialog& dialog) {
    ComPointer<IShellItemArray> items;
    if (HRESULT result = dialog.GetResults(items.out()); FAILED(result)) return fail(comError("GetResults", result));
    DWORD count = 0;
    items->GetCount(&count);
    std::vector<std::string> paths;
    for (DWORD i = 0; i < count; ++i) {
        ComPointer<IShellItem> item;
        wchar_t* path = nullptr;
        if (FAILED(items->GetItemAt(i, item.out())) || FAILED(item->GetDisplayName(SIGDN_FILESYSPATH, &path))) continue;
        paths.push_back(toUtf8(path));
        CoTaskMemFree(path);
    }
    return paths;
}

FileChoice showOpenDialog(const FileDialogOptions& options) {
    ComPointer<IFileOpenDialog> dialog;
    if (HRESULT result = CoCreateInstance(CLSID_FileOpenDialog, nullptr, CLSCTX_INPROC_SERVER, IID_IFileOpenDialog,
                                          dialog.outVoid());
        FAILED(result)) {
        return fail(comError("CoCreateInstance", result));
    }
    FILEOPENDIALOGOPTIONS flags = 0;
    dialog->GetOptions(&flags);
    dialog->SetOptions(flags | FOS_ALLOWMULTISELECT | FOS_FILEMUSTEXIST | FOS_PATHMUSTEXIST | FOS_FORCEFILESYSTEM);
    std::wstring title = toWide(options.title);
    if (!title.empty()) dialog->SetTitle(title.c_str());
    std::wstring filterName = toWide(options.filterName);
    std::wstring filterPattern = toWide(options.filterPattern);
    if (!filterPattern.empty()) {
        COMDLG_FILTERSPEC filter{filterName.c_str(), filterPattern.c_str()};
        dialog->SetFileTypes(1, &filter);
    }
    if (!options.defaultFolder.empty()) {
        ComPointer<IShellItem> folder;
        if (SUCCEEDED(SHCreateItemFromParsingName(toWide(options.defaultFolder).c_str(), nullptr, IID_IShellItem,
                                                  folder.outVoid()))) {
            dialog->SetFolder(folder.get());
        }
    }
    // The page's window belongs to the browser, not to us: the dialog has no owner.
    HRESULT shown = dialog->Show(nullptr);
    if (shown == HRESULT_FROM_WIN32(ERROR_CANCELLED)) return std::nullopt;
    if (FAILED(shown)) return fail(comError("Show", shown));
    return chosenPaths(*dialog.get());
}

bool isFile(const std::string& path) {
    DWORD attributes = GetFileAttributesW(toWide(path).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

}  // namespace

std::optional<std::string> findChromiumBrowser() {
    // Browsers install under Program Files, or per user under the local
    // application-data folder, and rarely put themselves on PATH.
    constexpr std::string_view programs[] = {
        R"(Microsoft\Edge\Application\msedge.exe)",
        R"(Google\Chrome\Application\chrome.exe)",
        R"(BraveSoftware\Brave-Browser\Application\brave.exe)",
        R"(Chromium\Application\chrome.exe)",
    };
    for (std::string_view program : programs) {
        for (const char* base : {"ProgramFiles(x86)", "ProgramFiles", "LOCALAPPDATA"}) {
            std::string folder = getEnv(base);
            if (folder.empty()) continue;
            std::string path = folder + "\\" + std::string(program);
            if (isFile(path)) return path;
        }
    }
    return findProgram({"msedge", "chrome", "brave"});
}

Result<std::optional<std::vector<std::string>>> showSystemFileDialog(const FileDialogOptions& options) {
    FileChoice choice = std::nullopt;
    inComApartment([&] { choice = showOpenDialog(options); });
    return choice;
}

Status openInSystemBrowser(const std::string& address) {
    if (Status openable = checkOpenableAddress(address); !openable) return openable;
    HINSTANCE opened = nullptr;
    DWORD error = 0;
    inComApartment([&] {
        opened = ShellExecuteW(nullptr, L"open", toWide(address).c_str(), nullptr, nullptr, SW_SHOWNORMAL);
        error = GetLastError();
    });
    // ShellExecute's answer is a number above 32 on success.
    if (reinterpret_cast<INT_PTR>(opened) <= 32) {
        return fail(fmt::format("can't open {}: {}", address, systemMessage(error)));
    }
    return {};
}

std::optional<ScreenArea> primaryWorkArea() {
    RECT area{};
    if (!SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0)) return std::nullopt;
    // The program is DPI-aware, so the area comes in physical pixels; a
    // browser takes window positions in logical ones.
    HDC screen = GetDC(nullptr);
    int dpi = screen ? GetDeviceCaps(screen, LOGPIXELSX) : 96;
    if (screen) ReleaseDC(nullptr, screen);
    auto logical = [dpi](LONG pixels) { return static_cast<int>(MulDiv(pixels, 96, dpi > 0 ? dpi : 96)); };
    return ScreenArea{logical(area.left), logical(area.top), logical(area.right - area.left),
                      logical(area.bottom - area.top)};
}

}  // namespace mervo
