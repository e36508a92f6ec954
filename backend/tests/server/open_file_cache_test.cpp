#include <gtest/gtest.h>

#include <filesystem>

#include "server/open_file_cache.hpp"
#include "support/test_support.hpp"

namespace mervo {
namespace {

using testing::TempDir;

// The route keeps no file open on Windows, where an open file holds its name.
constexpr const char* keptOpenOnlyWhereNamesOutliveFiles = "files are kept open only where names outlive them";

class OpenFileCacheTest : public ::testing::Test {
protected:
    TempDir folder;
    std::filesystem::path song = folder / "song.m4a";
    OpenFileCache cache{2};

    ServedFile served() {
        auto opened = cache.open(song);
        EXPECT_TRUE(opened) << (opened ? "" : opened.error().error.message());
        return opened ? *opened : ServedFile{};
    }
};

TEST_F(OpenFileCacheTest, AFileStaysOpenWhileItsNameNamesIt) {
    testing::writeFile(song, "first");
    ServedFile first = served();
    EXPECT_EQ(first.stamp.size, 5u);
    EXPECT_EQ(served().file, first.file);

    // Grown in place, it is the same file at its new size.
    testing::writeFile(song, "first and more");
    ServedFile grown = served();
    EXPECT_EQ(grown.file, first.file);
    EXPECT_EQ(grown.stamp.size, 14u);
}

TEST_F(OpenFileCacheTest, AReplacedFileIsOpenedAgain) {
    MERVO_SKIP_ON_WINDOWS(keptOpenOnlyWhereNamesOutliveFiles);
    testing::writeFile(song, "old");
    ServedFile old = served();
    testing::writeFile(folder / "new.m4a", "newer bytes");
    std::filesystem::rename(folder / "new.m4a", song);

    ServedFile replaced = served();
    EXPECT_NE(replaced.file, old.file);
    EXPECT_EQ(replaced.stamp.size, 11u);
    EXPECT_TRUE(replaced.file->stamp().sameFileAs(replaced.stamp));
    // A request still holding the old file keeps it.
    EXPECT_EQ(old.file->stamp().size, 3u);
}

TEST_F(OpenFileCacheTest, ARemovedFileIsMissingAtItsStatus) {
    MERVO_SKIP_ON_WINDOWS(keptOpenOnlyWhereNamesOutliveFiles);
    testing::writeFile(song, "bytes");
    ServedFile before = served();
    std::filesystem::remove(song);

    auto gone = cache.open(song);
    ASSERT_FALSE(gone);
    EXPECT_EQ(gone.error().step, FileFailure::Step::status);
    EXPECT_EQ(gone.error().error, std::errc::no_such_file_or_directory);

    // Put back under the same name, it is served again.
    testing::writeFile(song, "back again");
    EXPECT_EQ(served().stamp.size, 10u);
}

TEST_F(OpenFileCacheTest, AFolderDoesNotOpen) {
    MERVO_SKIP_ON_WINDOWS(keptOpenOnlyWhereNamesOutliveFiles);
    std::filesystem::create_directory(song);
    auto opened = cache.open(song);
    ASSERT_FALSE(opened);
    EXPECT_EQ(opened.error().step, FileFailure::Step::open);
    EXPECT_EQ(opened.error().error, std::errc::is_a_directory);
}

TEST_F(OpenFileCacheTest, KeepsOnlyItsCapacityOpen) {
    std::vector<std::shared_ptr<const OpenFile>> first;
    for (std::string name : {"a.m4a", "b.m4a", "c.m4a"}) {
        testing::writeFile(folder / name, name);
        auto opened = cache.open(folder / name);
        ASSERT_TRUE(opened);
        first.push_back(opened->file);
    }
    // "a" was opened longest ago and gave way to "c"; "c" is still cached.
    EXPECT_NE(cache.open(folder / "a.m4a")->file, first[0]);
    EXPECT_EQ(cache.open(folder / "c.m4a")->file, first[2]);
}

}  // namespace
}  // namespace mervo
