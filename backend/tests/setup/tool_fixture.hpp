#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include <nlohmann/json.hpp>

#include "app/app.hpp"
#include "support/test_support.hpp"

namespace mervo::testing {

// A machine of its own for the tool jobs: a home folder, a search path of
// only a bin folder (where the fake winget goes) and a link folder (where
// installs put the tools), and the fake winget's script and log.
class ToolMachine {
public:
    ToolMachine()
        : home_(homeVariable, (root_ / "home").string()),
          path_("PATH", (root_ / "bin").string() + ":" + (root_ / "links").string()),
          ytDlpPath_("YT_DLP_PATH", std::nullopt),
          ffmpegPath_("FFMPEG_PATH", std::nullopt),
          script_("FAKE_WINGET_SCRIPT", (root_ / "winget.json").string()),
          log_("FAKE_WINGET_LOG", (root_ / "winget.log").string()) {
        std::filesystem::create_directories(root_ / "bin");
        std::filesystem::create_directories(root_ / "links");
        std::filesystem::create_directories(root_ / "home");
    }

    std::filesystem::path links() const { return root_ / "links"; }
    std::filesystem::path winget() const { return root_ / "bin" / "winget"; }

    void addWinget(const nlohmann::json& rules = nlohmann::json::array()) {
        std::filesystem::create_symlink(std::filesystem::path(MERVO_TEST_SOURCE_DIR) / "fakes" / "winget", winget());
        writeFile(root_ / "winget.json", rules.dump());
    }

    // Puts a program that does nothing at the path.
    static void addTool(const std::filesystem::path& path) {
        writeFile(path, "#!/bin/sh\nexit 0\n");
        std::filesystem::permissions(path, std::filesystem::perms::owner_all);
    }

    std::vector<std::vector<std::string>> wingetCalls() const {
        std::vector<std::vector<std::string>> calls;
        std::istringstream lines(readFile(root_ / "winget.log"));
        for (std::string line; std::getline(lines, line);) {
            calls.push_back(nlohmann::json::parse(line).get<std::vector<std::string>>());
        }
        return calls;
    }

    const std::filesystem::path& root() const { return root_.path(); }

private:
    TempDir root_;
    ScopedEnv home_;
    ScopedEnv path_;
    ScopedEnv ytDlpPath_;
    ScopedEnv ffmpegPath_;
    ScopedEnv script_;
    ScopedEnv log_;
};

}  // namespace mervo::testing
