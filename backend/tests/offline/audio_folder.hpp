#pragma once

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/app.hpp"
#include "offline/trimming.hpp"
#include "support/test_support.hpp"

namespace mervo::testing {

// A fresh App whose home, data folder and audio folder live in a temporary
// folder, with helpers to lay out downloaded songs.
class AudioFolder {
public:
    AudioFolder() : home_(homeVariable, dir_.path().string()), app_(NewApp()) {}

    App& app() { return *app_; }
    const std::filesystem::path& audioDir() const { return app_->audioDir; }

    // Trims the folder as a download does, sparing the song it brought.
    std::vector<std::string> trim(std::int64_t cacheLimit, const std::string& protectedID) {
        return trimSongs(app_->audioDir, app_->cacheMu, cacheLimit, protectedID);
    }

    // A file of `size` bytes in the audio folder, last used `minutesAgo`
    // minutes ago; the times keep the order of a trimming run certain.
    std::filesystem::path add(const std::string& name, std::size_t size, int minutesAgo = 0) {
        std::filesystem::path path = audioDir() / name;
        writeFile(path, std::string(size, 'a'));
        std::filesystem::last_write_time(
            path, std::filesystem::file_time_type::clock::now() - std::chrono::minutes(minutesAgo));
        return path;
    }

    // A song that even root cannot remove: a folder under the song's name
    // with something inside (a read-only folder does not stop root).
    std::filesystem::path addStubborn(const std::string& id, int minutesAgo) {
        std::filesystem::path path = audioDir() / (id + ".m4a");
        std::filesystem::create_directory(path);
        writeFile(path / "inside", "x");
        // The C runtime of Windows cannot set a folder's times; there the
        // folder keeps the present as its time.
        std::error_code untimed;
        std::filesystem::last_write_time(
            path, std::filesystem::file_time_type::clock::now() - std::chrono::minutes(minutesAgo), untimed);
        return path;
    }

    bool has(const std::string& name) const { return std::filesystem::exists(audioDir() / name); }

private:
    TempDir dir_;
    ScopedEnv home_;
    std::unique_ptr<App> app_;
};

}  // namespace mervo::testing
