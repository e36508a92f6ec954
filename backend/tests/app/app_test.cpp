/*
 * Checks how a tool's path is chosen and where NewApp puts its folders. The inputs are environment
 * variables, the umask and the working directory, which belong to the whole process, so each test
 * sets them before the call and the umask and directory are put back right after it.
 */
#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include "app/app.hpp"
#include "support/test_support.hpp"

namespace mervo {
namespace {

using testing::ScopedEnv;
using testing::TempDir;

TEST(FindBin, UsesTheVariableOnlyWhenSetAndNotEmpty) {
    {
        ScopedEnv set("YT_DLP_PATH", "/opt/tools/yt-dlp");
        EXPECT_EQ(findBin("YT_DLP_PATH", "yt-dlp"), "/opt/tools/yt-dlp");
    }
    {
        // An empty value must count as unset, or the tool's path would be empty.
        ScopedEnv empty("YT_DLP_PATH", "");
        EXPECT_EQ(findBin("YT_DLP_PATH", "yt-dlp"), "yt-dlp");
    }
    ScopedEnv unset("YT_DLP_PATH", std::nullopt);
    EXPECT_EQ(findBin("YT_DLP_PATH", "yt-dlp"), "yt-dlp");
}

TEST(NewApp, CreatesTheDataFoldersUnderHome) {
    TempDir home;
    ScopedEnv homeVariable(testing::homeVariable, home.path().string());
    ScopedEnv ffmpeg("FFMPEG_PATH", "/usr/bin/ffmpeg");
    auto app = NewApp();
    EXPECT_EQ(app->dataDir, home / "Mervo");
    EXPECT_EQ(app->audioDir, home / "Mervo" / "audio");
    EXPECT_TRUE(std::filesystem::is_directory(app->audioDir));
    EXPECT_EQ(app->ffmpeg, "/usr/bin/ffmpeg");
    EXPECT_EQ(app->audioPath("dQw4w9WgXcQ"), home / "Mervo" / "audio" / "dQw4w9WgXcQ.m4a");
}

#ifndef _WIN32
// Whatever the umask allows, others never get to write into the audio folder.
TEST(NewApp, MakesTheAudioFolderWritableByTheUserAlone) {
    TempDir home;
    ScopedEnv homeVariable(testing::homeVariable, home.path().string());
    // With a umask of 0 nothing is masked out, so the 0755 checked below has to come from NewApp:
    // a folder made with the usual 0777 would show here.
    mode_t previous = ::umask(0);
    auto app = NewApp();
    ::umask(previous);
    using std::filesystem::perms;
    EXPECT_EQ(std::filesystem::status(app->audioDir).permissions(), static_cast<perms>(0755));
}
#endif

TEST(NewApp, FallsBackToTheWorkingDirectoryWithoutAHome) {
    ScopedEnv homeVariable(testing::homeVariable, std::nullopt);
    TempDir work;
    auto previous = std::filesystem::current_path();
    std::filesystem::current_path(work.path());
    auto app = NewApp();
    // Put back before the checks: the app's paths are relative, so the folder on disk is looked up
    // through work instead.
    std::filesystem::current_path(previous);
    EXPECT_EQ(app->dataDir, std::filesystem::path("Mervo"));
    EXPECT_EQ(app->audioDir, std::filesystem::path("Mervo") / "audio");
    EXPECT_TRUE(std::filesystem::is_directory(work / "Mervo" / "audio"));
}

}  // namespace
}  // namespace mervo
