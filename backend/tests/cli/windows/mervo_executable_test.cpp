/*
 * Checks the built Windows executable from outside: what it prints when run, and which resources
 * are embedded in it. The first test starts it through runCommand and reads its output, errors and
 * exit code. The other two read the file's version record and manifest without running it.
 */
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "platform/process.hpp"
#include "platform/windows/wide_text.hpp"

namespace mervo {
namespace {

TEST(WindowsExecutable, EntersThroughWWinMainAndWritesPlainLines) {
    auto version = runCommand(Command{.program = MERVO_EXECUTABLE, .args = {"--version"}});
    ASSERT_TRUE(version) << version.error().message();
    // The exact comparison also shows that the line ends in a bare LF, with no CR added on the way
    // out.
    EXPECT_EQ(version->output, "mervo 0.1.0\n");

    // A word that is not ASCII arrives as UTF-8 and comes back in the message.
    auto misuse = runCommand(Command{.program = MERVO_EXECUTABLE, .args = {"spielen-ü"}});
    ASSERT_TRUE(misuse);
    EXPECT_EQ(misuse->exitCode, 2);
    EXPECT_NE(misuse->errors.find("spielen-ü"), std::string::npos) << misuse->errors;
}

// The answer is empty when the record has no such string under this language block.
std::string versionString(const std::vector<char>& record, const wchar_t* name) {
    wchar_t* value = nullptr;
    UINT length = 0;
    std::wstring key = std::wstring(L"\\StringFileInfo\\040904B0\\") + name;
    if (!VerQueryValueW(record.data(), key.c_str(), reinterpret_cast<void**>(&value), &length)) return "";
    // The value points into the record and its length counts the closing NUL, so that is dropped
    // and the text copied out. A length of 0 is kept from wrapping around.
    return toUtf8(std::wstring_view(value, length > 0 ? length - 1 : 0));
}

TEST(WindowsExecutable, CarriesItsVersionRecord) {
    std::wstring path = toWide(MERVO_EXECUTABLE);
    DWORD size = GetFileVersionInfoSizeW(path.c_str(), nullptr);
    // A size of 0 means that the file carries no version resource.
    ASSERT_GT(size, 0u);
    std::vector<char> record(size);
    ASSERT_TRUE(GetFileVersionInfoW(path.c_str(), 0, size, record.data()));

    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    ASSERT_TRUE(VerQueryValueW(record.data(), L"\\", reinterpret_cast<void**>(&fixed), &length));
    // MAKELONG takes the low word first, so minor 1 comes before major 0.
    EXPECT_EQ(fixed->dwFileVersionMS, MAKELONG(1, 0));  // 0.1
    EXPECT_EQ(fixed->dwFileVersionLS, MAKELONG(0, 0));  // .0.0
    EXPECT_EQ(versionString(record, L"FileVersion"), "0.1.0.0");
    EXPECT_EQ(versionString(record, L"ProductVersion"), "0.1.0");
    EXPECT_EQ(versionString(record, L"FileDescription"), "Mervo, a desktop music player");
}

TEST(WindowsExecutable, CarriesItsManifest) {
    // Mapped as data, the image gives up its resources without any of its code being run.
    HMODULE image = LoadLibraryExW(toWide(MERVO_EXECUTABLE).c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(image, nullptr);
    HRSRC found = FindResourceW(image, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24));  // RT_MANIFEST
    ASSERT_NE(found, nullptr);
    // Resource bytes have no closing NUL, so the length must come from SizeofResource. They are
    // copied before FreeLibrary unmaps them.
    const char* bytes = static_cast<const char*>(LockResource(LoadResource(image, found)));
    std::string manifest(bytes, SizeofResource(image, found));
    FreeLibrary(image);
    for (const char* wanted :
         {"PerMonitorV2", "level=\"asInvoker\"", "Microsoft.Windows.Common-Controls", "version=\"6.0.0.0\""}) {
        EXPECT_NE(manifest.find(wanted), std::string::npos) << wanted;
    }
}

}  // namespace
}  // namespace mervo
