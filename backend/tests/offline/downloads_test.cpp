#include <gtest/gtest.h>

#include "offline/audio_folder.hpp"

namespace mervo {
namespace {

using testing::AudioFolder;
using Ids = std::vector<std::string>;

TEST(Downloaded, ListsSongFilesInFileNameOrder) {
    AudioFolder folder;
    folder.add("zzzzzzzzzzz.m4a", 1);
    folder.add("a.m4a", 1);
    folder.add("a.b.m4a", 1);
    folder.add("capitalsxxx.M4A", 1);
    folder.add("partialxxxx.m4a.part", 1);
    folder.add("notes.txt", 1);
    std::filesystem::create_directory(folder.audioDir() / "folderxxxx.m4a");
    // Names are not checked against the id pattern, nor the kind of entry.
    EXPECT_EQ(folder.app().Downloaded(), (Ids{"a.b", "a", "folderxxxx", "zzzzzzzzzzz"}));
}

TEST(Downloaded, EmptyOrMissingFolderGivesAnEmptyList) {
    AudioFolder folder;
    EXPECT_EQ(folder.app().Downloaded(), Ids{});
    EXPECT_EQ(folder.app().DiskUsage(), 0);
    std::filesystem::remove(folder.audioDir());
    EXPECT_EQ(folder.app().Downloaded(), Ids{});
    EXPECT_EQ(folder.app().DiskUsage(), 0);
}

TEST(DiskUsage, CountsEveryEntry) {
    AudioFolder folder;
    folder.add("aaaaaaaaaaa.m4a", 1000);
    folder.add("capitalsxxx.M4A", 200);
    folder.add("aaaaaaaaaaa.m4a.part", 30);
    folder.add("notes.txt", 4);
    EXPECT_EQ(folder.app().DiskUsage(), 1234);
}

TEST(DeleteDownload, RemovesTheSongAndAcceptsOneAlreadyGone) {
    AudioFolder folder;
    folder.add("aaaaaaaaaaa.m4a", 10);
    EXPECT_TRUE(folder.app().DeleteDownload("aaaaaaaaaaa"));
    EXPECT_FALSE(folder.has("aaaaaaaaaaa.m4a"));
    EXPECT_TRUE(folder.app().DeleteDownload("aaaaaaaaaaa"));
}

TEST(DeleteDownload, ReportsTheFileSystemsMessage) {
    AudioFolder folder;
    auto path = folder.addStubborn("stubbornxxx", 0);
    auto deleted = folder.app().DeleteDownload("stubbornxxx");
    ASSERT_FALSE(deleted);
    EXPECT_EQ(deleted.error().message(), "remove " + path.string() + ": Is a directory");
}

TEST(DeleteDownload, RejectsWhatIsNotAVideoID) {
    AudioFolder folder;
    folder.add("x.m4a", 10);
    struct Case {
        std::string id;
        const char* message;
    };
    for (const Case& c : {
             Case{"x", R"(invalid video id "x")"},
             Case{"../../etc/a", R"(invalid video id "../../etc/a")"},
             Case{"aaaaaaaaaa\"", R"(invalid video id "aaaaaaaaaa\"")"},
             Case{"", R"(invalid video id "")"},
         }) {
        auto deleted = folder.app().DeleteDownload(c.id);
        ASSERT_FALSE(deleted) << c.id;
        EXPECT_EQ(deleted.error().message(), c.message);
    }
    EXPECT_TRUE(folder.has("x.m4a"));
}

}  // namespace
}  // namespace mervo
