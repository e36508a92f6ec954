/*
 * Checks that the library file survives saving and loading as plain bytes, and that failures come
 * back as errors instead of empty or half-written libraries. Each test builds its own AudioFolder,
 * works on the App it holds, and compares the result with library.json on disk. Several tests put
 * a folder where a file is expected, which forces a chosen step of the load or save to fail.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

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

// The names in the data folder besides the audio folder.
std::vector<std::string> dataFolderFiles(App& app) {
    // Directory order is unspecified, so comparing this list with a literal works only while a
    // single name is expected, as in the tests below.
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(app.dataDir)) {
        if (entry.path() != app.audioDir) names.push_back(entry.path().filename().string());
    }
    return names;
}

TEST(LoadLibrary, GivesTheEmptyTextOnlyWhenThereIsNoFile) {
    AudioFolder folder;
    EXPECT_EQ(folder.app().LoadLibrary().value(), "");
    // A missing data folder counts as "no library yet", just like a missing file.
    std::filesystem::remove_all(folder.app().dataDir);
    EXPECT_EQ(folder.app().LoadLibrary().value(), "");
}

TEST(LoadLibrary, GivesTheFileBackUnchanged) {
    AudioFolder folder;
    // The explicit length keeps the embedded NUL. The literal has 25 characters, so 26 also takes
    // its terminating NUL; a larger count would read past the array.
    std::string notJson("{\"playlists\": [\n\0\xff broken", 26);
    writeFile(libraryPath(folder.app()), notJson);
    EXPECT_EQ(folder.app().LoadLibrary().value(), notJson);
}

TEST(LoadLibrary, AnUnreadableFileIsAnError) {
    AudioFolder folder;
    // A folder in the library's place cannot be read, for root too; the page
    // must not take it for an empty library and save over it.
    std::filesystem::create_directory(libraryPath(folder.app()));
    auto loaded = folder.app().LoadLibrary();
    ASSERT_FALSE(loaded);
    std::filesystem::path library = libraryPath(folder.app());
    EXPECT_TRUE(
        testing::reportsSystemError(loaded.error().message(), "read " + library.string() + ": Is a directory", library))
        << loaded.error().message();
}

TEST(SaveLibrary, RoundTripsByteForByte) {
    AudioFolder folder;
    std::string large;
    // 7919 is odd, so the sequence runs through all 256 byte values before it repeats, and the
    // largest product, about 1.58 billion, still fits a 32-bit int.
    for (int i = 0; i < 200000; ++i) large += static_cast<char>(i * 7919 % 256);
#ifndef _WIN32
    ::mode_t previous = ::umask(022);
#endif
    // The empty document follows the large one, so a save that overwrote without truncating would
    // leave old bytes behind.
    for (const std::string& document : {std::string(R"({"playlists":[],"known":{}})"),
                                        std::string("Caf\xc3\xa9\r\n\0end", 11), large, std::string()}) {
        ASSERT_TRUE(folder.app().SaveLibrary(document));
        EXPECT_EQ(readFile(libraryPath(folder.app())), document);
        EXPECT_EQ(folder.app().LoadLibrary().value(), document);
        EXPECT_EQ(dataFolderFiles(folder.app()), std::vector<std::string>{"library.json"});
    }
#ifndef _WIN32  // Windows files have no permission bits
    ::umask(previous);
    // 0666 without the bits of mask 022 is 0644. The mask acts when a file is created, so
    // restoring the old one first doesn't matter.
    EXPECT_EQ(std::filesystem::status(libraryPath(folder.app())).permissions(), std::filesystem::perms(0644));
#endif
}

TEST(SaveLibrary, WithoutTheDataFolderFailsWithTheSystemsMessage) {
    AudioFolder folder;
    std::filesystem::remove_all(folder.app().dataDir);
    auto saved = folder.app().SaveLibrary("{}");
    ASSERT_FALSE(saved);
    // The number in the temporary name counts this App's saves, hence 1 here and 2 for the second
    // save in the next test.
    std::filesystem::path temporary = folder.app().dataDir / "library.json.1.tmp";
    EXPECT_TRUE(testing::reportsSystemError(saved.error().message(),
                                            "open " + temporary.string() + ": No such file or directory", temporary));
}

TEST(SaveLibrary, AFailedWriteKeepsTheOldLibrary) {
    AudioFolder folder;
    ASSERT_TRUE(folder.app().SaveLibrary("old"));
    // A folder in the second save's temporary place makes its write fail, for root too.
    std::filesystem::path temporary = folder.app().dataDir / "library.json.2.tmp";
    std::filesystem::create_directory(temporary);
    auto saved = folder.app().SaveLibrary("new");
    ASSERT_FALSE(saved);
    EXPECT_TRUE(testing::reportsSystemError(saved.error().message(), "open " + temporary.string() + ": Is a directory",
                                            temporary));
    EXPECT_EQ(folder.app().LoadLibrary().value(), "old");
}

TEST(SaveLibrary, AFailedRenameIsReportedAndLeavesNoTemporaryFile) {
    AudioFolder folder;
    // A library.json that is a non-empty folder makes the rename fail, for root too.
    std::filesystem::path library = libraryPath(folder.app());
    std::filesystem::create_directory(library);
    writeFile(library / "inside", "x");
    auto saved = folder.app().SaveLibrary("new");
    ASSERT_FALSE(saved);
    EXPECT_TRUE(saved.error().message().starts_with("rename ")) << saved.error().message();
    // The name left is the blocking folder itself; the temporary file must be gone.
    EXPECT_EQ(dataFolderFiles(folder.app()), std::vector<std::string>{"library.json"});
}

}  // namespace
}  // namespace mervo
