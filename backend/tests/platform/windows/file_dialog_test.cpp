#include <gtest/gtest.h>

#include <windows.h>

#include <chrono>
#include <thread>

#include "platform/desktop.hpp"
#include "platform/environment.hpp"
#include "support/test_support.hpp"

namespace mervo {
namespace {

using namespace std::chrono_literals;

// Each test's dialog has a title of its own, so tests running at once never
// answer each other's dialogs.
FileDialogOptions playlists(const std::string& title) {
    return {.title = title, .filterName = "Spotify playlist (*.csv)", .filterPattern = "*.csv"};
}

// Wine shows windows on an X display; Windows itself always has a desktop.
bool canShowWindows() {
    bool underWine = GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr;
    return !underWine || !environmentVariable("DISPLAY").value_or("").empty();
}

// The dialog's window once it is on screen; null when it never comes. No
// event says that a window of another thread has appeared, so it is looked for.
HWND waitForDialog(const std::wstring& title) {
    auto giveUp = std::chrono::steady_clock::now() + 20s;
    while (std::chrono::steady_clock::now() < giveUp) {
        if (HWND dialog = FindWindowW(nullptr, title.c_str()); dialog && IsWindowVisible(dialog)) {
            return dialog;
        }
        std::this_thread::sleep_for(50ms);
    }
    return nullptr;
}

BOOL CALLBACK findEdit(HWND window, LPARAM found) {
    wchar_t name[16] = L"";
    GetClassNameW(window, name, 16);
    if (lstrcmpiW(name, L"Edit") != 0 || !IsWindowVisible(window)) return TRUE;
    *reinterpret_cast<HWND*>(found) = window;
    return FALSE;
}

TEST(SystemFileDialog, CancellingGivesNoChoice) {
    if (!canShowWindows()) GTEST_SKIP() << "no display for Wine to show the dialog on";
    std::jthread user([] {
        if (HWND dialog = waitForDialog(L"Cancelled playlists")) PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
    });
    auto choice = showSystemFileDialog(playlists("Cancelled playlists"));
    ASSERT_TRUE(choice) << choice.error().message();
    EXPECT_EQ(*choice, std::nullopt);
}

TEST(SystemFileDialog, ChoosingThreeFilesGivesTheirPaths) {
    if (!canShowWindows()) GTEST_SKIP() << "no display for Wine to show the dialog on";
    testing::TempDir dir;
    for (const char* name : {"a.csv", "b.csv", "c.csv"}) testing::writeFile(dir / name, "Track Name,Artist Name(s)\n");
    FileDialogOptions options = playlists("Three playlists");
    options.defaultFolder = dir.path().string();
    std::jthread user([] {
        HWND dialog = waitForDialog(L"Three playlists");
        HWND name = nullptr;
        if (dialog) EnumChildWindows(dialog, findEdit, reinterpret_cast<LPARAM>(&name));
        if (!name) {
            // Closed all the same, so the test fails instead of waiting forever.
            if (dialog) PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
            return;
        }
        SendMessageW(name, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(LR"("a.csv" "b.csv" "c.csv")"));
        PostMessageW(dialog, WM_COMMAND, IDOK, 0);
    });
    auto choice = showSystemFileDialog(options);
    ASSERT_TRUE(choice) << choice.error().message();
    ASSERT_TRUE(*choice);
    std::vector<std::string> names;
    for (const std::string& path : **choice) names.push_back(std::filesystem::path(path).filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"a.csv", "b.csv", "c.csv"}));
    for (const std::string& path : **choice) EXPECT_TRUE(std::filesystem::exists(path)) << path;
}

}  // namespace
}  // namespace mervo
