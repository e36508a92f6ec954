#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include "offline/audio_folder.hpp"

namespace mervo {
namespace {

using testing::AudioFolder;
using testing::readFile;
using testing::writeFile;

std::filesystem::path libraryPath(App& app) { return app.dataDir / "library.json"; }

TEST(LoadLibrary, GivesTheEmptyTextBeforeTheFirstSave) {
    AudioFolder folder;
    EXPECT_EQ(folder.app().LoadLibrary(), "");
}

TEST(LoadLibrary, GivesTheFileBackUnchanged) {
    AudioFolder folder;
    std::string notJson("{\"playlists\": [\n\0\xff broken", 26);
    writeFile(libraryPath(folder.app()), notJson);
    EXPECT_EQ(folder.app().LoadLibrary(), notJson);
}

TEST(SaveLibrary, RoundTripsByteForByte) {
    AudioFolder folder;
    std::string large;
    for (int i = 0; i < 200000; ++i) large += static_cast<char>(i * 7919 % 256);
#ifndef _WIN32
    ::mode_t previous = ::umask(022);
#endif
    for (const std::string& document : {std::string(R"({"playlists":[],"known":{}})"),
                                        std::string("Caf\xc3\xa9\r\n\0end", 11), large, std::string()}) {
        ASSERT_TRUE(folder.app().SaveLibrary(document));
        EXPECT_EQ(readFile(libraryPath(folder.app())), document);
        EXPECT_EQ(folder.app().LoadLibrary(), document);
        EXPECT_FALSE(std::filesystem::exists(folder.app().dataDir / "library.json.tmp"));
    }
#ifndef _WIN32  // Windows files have no permission bits
    ::umask(previous);
    EXPECT_EQ(std::filesystem::status(libraryPath(folder.app())).permissions(),
              std::filesystem::perms(0644));
#endif
}

TEST(SaveLibrary, WithoutTheDataFolderFailsWithTheSystemsMessage) {
    AudioFolder folder;
    std::filesystem::remove_all(folder.app().dataDir);
    auto saved = folder.app().SaveLibrary("{}");
    ASSERT_FALSE(saved);
    std::filesystem::path temporary = folder.app().dataDir / "library.json.tmp";
    EXPECT_TRUE(testing::reportsSystemError(saved.error().message(),
                                            "open " + temporary.string() + ": No such file or directory", temporary));
}

TEST(SaveLibrary, AFailedSaveKeepsTheOldLibrary) {
    AudioFolder folder;
    ASSERT_TRUE(folder.app().SaveLibrary("old"));
    // A folder in the temporary file's place makes the write fail, for root too.
    std::filesystem::create_directory(folder.app().dataDir / "library.json.tmp");
    auto saved = folder.app().SaveLibrary("new");
    ASSERT_FALSE(saved);
    std::filesystem::path temporary = folder.app().dataDir / "library.json.tmp";
    EXPECT_TRUE(testing::reportsSystemError(saved.error().message(),
                                            "open " + temporary.string() + ": Is a directory", temporary));
    EXPECT_EQ(folder.app().LoadLibrary(), "old");
}

TEST(SaveLibrary, AFailedRenameIsReported) {
    AudioFolder folder;
    std::filesystem::create_directory(libraryPath(folder.app()));
    writeFile(libraryPath(folder.app()) / "inside", "x");
    auto saved = folder.app().SaveLibrary("new");
    ASSERT_FALSE(saved);
    EXPECT_TRUE(saved.error().message().starts_with("rename ")) << saved.error().message();
    // Left behind; the next save overwrites it.
    EXPECT_EQ(readFile(folder.app().dataDir / "library.json.tmp"), "new");
}

}  // namespace
}  // namespace mervo
