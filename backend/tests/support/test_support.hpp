#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace mervo::testing {

// The variable that names the home folder.
#ifdef _WIN32
inline constexpr const char* homeVariable = "USERPROFILE";
#else
inline constexpr const char* homeVariable = "HOME";
#endif

// Why a test cannot run on Windows, where the tests run under Wine, which
// starts Windows programs only.
inline constexpr const char* needsPythonFake = "the fake yt-dlp is a Python script";
inline constexpr const char* needsPosixShell = "the test's stand-in program is a POSIX shell script";

// Skips the rest of the test on Windows, saying why.
#ifdef _WIN32
#define MERVO_SKIP_ON_WINDOWS(reason) GTEST_SKIP() << (reason)
#else
#define MERVO_SKIP_ON_WINDOWS(reason) static_cast<void>(0)
#endif

// Skips a test that measures the memory a process holds: a sanitizer's
// allocator keeps freed blocks in quarantine and pads every block, so
// resident figures say nothing about the code under test there.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define MERVO_SKIP_MEMORY_FIGURES_UNDER_SANITIZERS() \
    GTEST_SKIP() << "a sanitizer's allocator holds freed memory: resident figures mean nothing here"
#else
#define MERVO_SKIP_MEMORY_FIGURES_UNDER_SANITIZERS() static_cast<void>(0)
#endif

// A failed file step's message: exactly the POSIX wording where it is
// known; on Windows, whose wording (and Wine's) differs, only that the
// message names the file and gives some reason.
inline ::testing::AssertionResult reportsSystemError(const std::string& message, const std::string& posixMessage,
                                                     const std::filesystem::path& path) {
#ifdef _WIN32
    (void)posixMessage;
    size_t named = message.find(path.string() + ": ");
    if (named != std::string::npos && message.size() > named + path.string().size() + 2) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "\"" << message << "\" does not give a reason for " << path.string();
#else
    (void)path;
    if (message == posixMessage) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "\"" << message << "\" is not \"" << posixMessage << "\"";
#endif
}

// A folder of its own for one test, removed afterwards.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

// Sets an environment variable (nullopt: unsets it) for the life of the object.
class ScopedEnv {
public:
    ScopedEnv(std::string name, std::optional<std::string> value);
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    std::string name_;
    std::optional<std::string> previous_;
};

void writeFile(const std::filesystem::path& path, const std::string& content);
std::string readFile(const std::filesystem::path& path);

// Waits (up to 20 s) until another process or thread has written something
// into the file; false when it never did.
bool waitForFile(const std::filesystem::path& path);

// The fake yt-dlp, in a temporary folder of its own: YT_DLP_PATH points at
// it for the life of the object, and it answers by the given rules (see
// fakes/yt-dlp).
class FakeYtDlp {
public:
    explicit FakeYtDlp(const nlohmann::json& rules = nlohmann::json::array());

    // The argument lists it was started with, in order.
    std::vector<std::vector<std::string>> calls() const;
    static std::filesystem::path program();

private:
    TempDir dir_;
    ScopedEnv path_;
    ScopedEnv script_;
    ScopedEnv log_;
};

// A stand-in for the platform's default-browser query (xdg-settings) on a
// PATH of its own, printing the given answer: tests of cookie-aware yt-dlp
// runs stay independent of the machine's browser.
class FakeDefaultBrowser {
public:
    explicit FakeDefaultBrowser(const std::string& answer = "");

private:
    TempDir dir_;
    ScopedEnv path_;
};

}  // namespace mervo::testing
