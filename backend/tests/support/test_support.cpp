#include "support/test_support.hpp"

#include <fstream>
#include <random>
#include <sstream>
#include <thread>

#include <fmt/format.h>

#include "platform/environment.hpp"

namespace mervo::testing {

TempDir::TempDir() {
    // A fresh name that nobody else made: create_directory refuses an existing one.
    static thread_local std::mt19937_64 random{std::random_device{}()};
    do {
        path_ = std::filesystem::temp_directory_path() / fmt::format("mervo-test-{:016x}", random());
    } while (!std::filesystem::create_directory(path_));
}

TempDir::~TempDir() {
    // Errors are dropped because a destructor must not throw; what can't be removed stays behind.
    std::error_code ignored;
    // A test may have made folders read-only; give the rights back first.
    for (auto it = std::filesystem::recursive_directory_iterator(path_, ignored);
         it != std::filesystem::recursive_directory_iterator(); it.increment(ignored)) {
        std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all, std::filesystem::perm_options::add,
                                     ignored);
    }
    std::filesystem::remove_all(path_, ignored);
}

// The old value is read in the initializer list, before the body overwrites it. Nested scopes on
// one variable therefore unwind correctly in reverse order.
ScopedEnv::ScopedEnv(std::string name, std::optional<std::string> value)
    : name_(std::move(name)), previous_(environmentVariable(name_)) {
    setEnvironmentVariable(name_, value);
}

ScopedEnv::~ScopedEnv() { setEnvironmentVariable(name_, previous_); }

void writeFile(const std::filesystem::path& path, const std::string& content) {
    std::ofstream out(path, std::ios::binary);
    out << content;
}

std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream content;
    content << in.rdbuf();
    return content.str();
}

bool waitForFile(const std::filesystem::path& path) {
    using namespace std::chrono_literals;
    for (auto giveUp = std::chrono::steady_clock::now() + 20s; std::chrono::steady_clock::now() < giveUp;) {
        std::error_code error;
        // On failure file_size returns the largest value, which is above 0, so the error has to be
        // checked too.
        if (std::filesystem::file_size(path, error) > 0 && !error) return true;
        std::this_thread::sleep_for(10ms);
    }
    return false;
}

std::filesystem::path FakeYtDlp::program() { return std::filesystem::path(MERVO_TEST_SOURCE_DIR) / "fakes" / "yt-dlp"; }

FakeYtDlp::FakeYtDlp(const nlohmann::json& rules)
    : path_("YT_DLP_PATH", program().string()),
      script_("FAKE_YTDLP_SCRIPT", (dir_ / "script.json").string()),
      log_("FAKE_YTDLP_LOG", (dir_ / "calls.log").string()) {
    writeFile(dir_ / "script.json", rules.dump());
}

std::vector<std::vector<std::string>> FakeYtDlp::calls() const {
    std::vector<std::vector<std::string>> calls;
    // The log holds one JSON array per line. Before the first call there is no file, readFile
    // gives empty text, and the list is empty.
    std::istringstream lines(readFile(dir_ / "calls.log"));
    for (std::string line; std::getline(lines, line);) {
        calls.push_back(nlohmann::json::parse(line).get<std::vector<std::string>>());
    }
    return calls;
}

FakeDefaultBrowser::FakeDefaultBrowser(const std::string& answer)
    : path_("PATH", dir_.path().string() + ":" + std::string(std::getenv("PATH"))) {
    std::filesystem::path program = dir_ / "xdg-settings";
    writeFile(dir_ / "answer", answer);
    // The script prints the answer from a file, so the answer's own characters need no shell
    // quoting.
    writeFile(program, "#!/bin/sh\nexec cat \"" + (dir_ / "answer").string() + "\"\n");
    std::filesystem::permissions(program, std::filesystem::perms::owner_all);
}

}  // namespace mervo::testing
