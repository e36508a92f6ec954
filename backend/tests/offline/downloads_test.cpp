#include <gtest/gtest.h>

#include "offline/audio_folder.hpp"

namespace mervo {
namespace {

using testing::AudioFolder;
using testing::FakeDefaultBrowser;
using testing::FakeYtDlp;
using testing::ScopedEnv;
using Ids = std::vector<std::string>;
using Calls = std::vector<std::vector<std::string>>;

// The fake yt-dlp writes a song of `size` bytes wherever -o asks.
nlohmann::json writesSong(std::size_t size) {
    return nlohmann::json::array({{{"write_output", std::string(size, 's')}}});
}

// No default browser unless a test names one: one yt-dlp run per download.
class Download : public ::testing::Test {
protected:
    FakeDefaultBrowser noBrowser{""};
};

TEST_F(Download, RunsYtDlpWithCookiesAndItsArguments) {
    MERVO_SKIP_ON_WINDOWS(testing::needsPythonFake);
    FakeDefaultBrowser browser("chromium.desktop\n");
    FakeYtDlp fake(writesSong(10));
    ScopedEnv watch("MERVO_WATCH_BASE", "https://watch.test");
    AudioFolder folder;
    auto removed = folder.app().Download("dQw4w9WgXcQ", 0);
    ASSERT_TRUE(removed) << removed.error().message();
    EXPECT_EQ(*removed, Ids{});
    EXPECT_EQ(testing::readFile(folder.audioDir() / "dQw4w9WgXcQ.m4a"), std::string(10, 's'));
    EXPECT_EQ(fake.calls(), (Calls{{"--no-warnings", "--cookies-from-browser", "chromium", "-f", "bestaudio[ext=m4a]",
                                    "--newline", "--progress-template",
                                    "download:mervo-progress %(progress.downloaded_bytes)s "
                                    "%(progress.total_bytes)s %(progress.total_bytes_estimate)s",
                                    "--no-mtime", "-o", (folder.audioDir() / "dQw4w9WgXcQ.%(ext)s.download").string(),
                                    "https://watch.test/watch?v=dQw4w9WgXcQ"}}));
}

TEST_F(Download, ASongOnDiskIsNotFetchedAgain) {
    FakeYtDlp fake(writesSong(10));
    AudioFolder folder;
    auto path = folder.add("aaaaaaaaaaa.m4a", 5, 60);
    auto used = std::filesystem::last_write_time(path);
    auto removed = folder.app().Download("aaaaaaaaaaa", 1);
    ASSERT_TRUE(removed);
    EXPECT_EQ(*removed, Ids{});
    EXPECT_EQ(fake.calls(), Calls{});
    EXPECT_EQ(std::filesystem::last_write_time(path), used);
}

TEST_F(Download, TrimsOtherSongsToTheLimit) {
    MERVO_SKIP_ON_WINDOWS(testing::needsPythonFake);
    struct Case {
        const char* name;
        std::int64_t limit;
        Ids removed;
    };
    for (const Case& c : {
             Case{"no limit", 0, {}},
             Case{"room for one old song", 1150, {"aaaaaaaaaaa"}},
             Case{"the new song alone is too big", 500, {"aaaaaaaaaaa", "bbbbbbbbbbb"}},
         }) {
        FakeYtDlp fake(writesSong(1000));
        AudioFolder folder;
        folder.add("aaaaaaaaaaa.m4a", 100, 30);
        folder.add("bbbbbbbbbbb.m4a", 100, 20);
        auto removed = folder.app().Download("newnewnewne", c.limit);
        ASSERT_TRUE(removed) << c.name << ": " << removed.error().message();
        EXPECT_EQ(*removed, c.removed) << c.name;
        EXPECT_TRUE(folder.has("newnewnewne.m4a")) << c.name;
    }
}

TEST_F(Download, AFailedRunIsReportedAndNothingIsTrimmed) {
    MERVO_SKIP_ON_WINDOWS(testing::needsPythonFake);
    FakeYtDlp fake(nlohmann::json::array(
        {{{"write_output", "partial"}, {"stderr", "ERROR: [youtube] x: Video unavailable\n"}, {"exit", 1}}}));
    AudioFolder folder;
    folder.add("aaaaaaaaaaa.m4a", 100, 30);
    auto removed = folder.app().Download("newnewnewne", 1);
    ASSERT_FALSE(removed);
    EXPECT_EQ(removed.error().message(), "[youtube] x: Video unavailable");
    EXPECT_TRUE(folder.has("aaaaaaaaaaa.m4a"));
    // What the tool wrote before it failed is gone, and no song appears.
    EXPECT_EQ(folder.app().Downloaded(), Ids{"aaaaaaaaaaa"});
    EXPECT_EQ(folder.app().DiskUsage(), 100);
}

// A download may take long, but not without its file growing.
TEST_F(Download, AStalledDownloadIsStopped) {
    MERVO_SKIP_ON_WINDOWS(testing::needsPythonFake);
    FakeYtDlp fake(nlohmann::json::array({{{"delay", 60}}}));
    AudioFolder folder;
    folder.app().downloadStallLimit = std::chrono::seconds(1);
    auto removed = folder.app().Download("dQw4w9WgXcQ", 0);
    ASSERT_FALSE(removed);
    EXPECT_EQ(removed.error().message(), "yt-dlp made no progress for 1s and was stopped");
    EXPECT_EQ(folder.app().DiskUsage(), 0);
}

TEST_F(Download, RejectsWhatIsNotAVideoID) {
    FakeYtDlp fake(writesSong(10));
    AudioFolder folder;
    auto removed = folder.app().Download("--exec=sh", 0);
    ASSERT_FALSE(removed);
    EXPECT_EQ(removed.error().message(), R"(invalid video id "--exec=sh")");
    EXPECT_EQ(fake.calls(), Calls{});
}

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
    EXPECT_TRUE(
        testing::reportsSystemError(deleted.error().message(), "remove " + path.string() + ": Is a directory", path));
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
