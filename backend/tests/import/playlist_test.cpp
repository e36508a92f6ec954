/*
 * Checks how a Spotify CSV export becomes a playlist, first piece by piece and then through the
 * app. Tables of cases run the name, duration and CSV functions on plain strings. The
 * PlaylistFiles tests write real files into a temporary home folder and read them with
 * ReadPlaylist, which joins the file-name rule to the parser. PickPlaylists talks to a fake shell
 * that must be stored in app->ctx before the call. Pipes, devices and memory use are left out on
 * Windows, as they need POSIX calls and /proc.
 */
#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include <cstdint>
#include <fstream>
#include <string>

#include "app/app.hpp"
#include "bridge/operations.hpp"
#include "import/playlist.hpp"
#include "platform/shell.hpp"
#include "support/test_support.hpp"

namespace mervo {
namespace {

using testing::ScopedEnv;
using testing::TempDir;
using testing::writeFile;

constexpr const char* header = "Track URI,Track Name,Artist Name(s),Album Name,Duration (ms)\n";

// The folder goes, then the last extension, and underscores become spaces. So mix.final.csv keeps
// its inner dot, the dot in folder.v2 is no extension, and a bare .csv leaves an empty name.
TEST(PlaylistName, ComesFromTheFileName) {
    struct Case {
        const char* path;
        const char* name;
    };
    for (const Case& c : {
             Case{"/home/u/Downloads/Road_Trip_2024.csv", "Road Trip 2024"},
             Case{"mix.final.csv", "mix.final"},
             Case{"folder.v2/no_extension", "no extension"},
             Case{".csv", ""},
         }) {
        EXPECT_EQ(playlistName(c.path), c.name) << c.path;
    }
}

// Cells hold milliseconds and the division truncates toward zero: 1999 gives 1 and -1500 gives -1.
// The whole cell must be one integer that fits 64 bits, otherwise the result is 0, the same as for
// a real 999. The last case is the smallest std::int64_t, which still has to be read.
TEST(DurationSeconds, ReadsOnlyWholeNumbers) {
    struct Case {
        const char* cell;
        std::int64_t seconds;
    };
    for (const Case& c : {
             Case{"215000", 215},
             Case{"1999", 1},
             Case{"-1500", -1},
             Case{"+2000", 2},
             Case{"999", 0},
             Case{"", 0},
             Case{"215000.5", 0},
             Case{" 215000", 0},
             Case{"215 000", 0},
             Case{"-", 0},
             Case{"+-2000", 0},
             Case{"3:35", 0},
             Case{"99999999999999999999", 0},
             Case{"-9223372036854775808", -9223372036854775},
         }) {
        EXPECT_EQ(durationSeconds(c.cell), c.seconds) << '"' << c.cell << '"';
    }
}

// Five records give four tracks: an empty title drops its record, while a title of one space is
// kept. Semicolons between artists become a comma and a space, an empty duration becomes 0, and
// the repeated record stays, in file order.
TEST(ParsePlaylist, BuildsTracksFromTheExport) {
    std::string csv = std::string(header) +
                      "spotify:track:1,Song One,A;B;C,Album,215000\n"
                      "spotify:track:2,,Nobody,Album,1000\n"
                      "spotify:track:3, ,Space,Album,1999\n"
                      "\"spotify:track:4\",\"Quoted, \"\"Title\"\"\",\"D\",Album,\n"
                      "spotify:track:1,Song One,A;B;C,Album,215000\n";
    auto playlist = parsePlaylist("Mix", csv);
    ASSERT_TRUE(playlist) << playlist.error().message();
    EXPECT_EQ(playlist->name, "Mix");
    EXPECT_EQ(playlist->tracks, (std::vector<Track>{
                                    {"spotify:track:1", "Song One", "A, B, C", 215},
                                    {"spotify:track:3", " ", "Space", 1},
                                    {"spotify:track:4", "Quoted, \"Title\"", "D", 0},
                                    {"spotify:track:1", "Song One", "A, B, C", 215},
                                }));
}

// Header text, not position, decides which column is which; absent optional columns leave an empty
// URI and a duration of 0. Text that is not valid UTF-8 is read as Windows-1252: 0x80 becomes the
// euro sign, and 0x81, unassigned there, becomes U+FFFD. A header without records succeeds with no
// tracks.
TEST(ParsePlaylist, FindsColumnsByExactHeaderText) {
    struct Case {
        const char* name;
        std::string csv;
        std::vector<Track> tracks;
    };
    for (const Case& c : {
             Case{"only the required columns", "Artist Name(s),Track Name\nA,T\n", {{"", "T", "A", 0}}},
             Case{"byte-order mark before the first cell",
                  "\xEF\xBB\xBFTrack Name,Artist Name(s)\nT,A\n",
                  {{"", "T", "A", 0}}},
             // Spreadsheet programs quote every cell and put the mark first.
             Case{"byte-order mark before a quoted first cell",
                  "\xEF\xBB\xBF\"Track Name\",\"Artist Name(s)\"\n\"T\",\"A\"\n",
                  {{"", "T", "A", 0}}},
             Case{"Windows-1252, unassigned bytes replaced",
                  "Track Name,Artist Name(s)\nNa\xefve \x80\x81,\xc9mile\n",
                  {{"", "Na\u00efve \u20ac\uFFFD", "\u00c9mile", 0}}},
             Case{"UTF-8 is kept as it is",
                  "Track Name,Artist Name(s)\nNa\u00efve,\u00c9mile\n",
                  {{"", "Na\u00efve", "\u00c9mile", 0}}},
             Case{"the later of two equal cells",
                  "Track Name,Artist Name(s),Track Name\nold,A,new\n",
                  {{"", "new", "A", 0}}},
             Case{"header only", header, {}},
         }) {
        auto playlist = parsePlaylist("P", c.csv);
        ASSERT_TRUE(playlist) << c.name << ": " << playlist.error().message();
        EXPECT_EQ(playlist->tracks, c.tracks) << c.name;
    }
}

TEST(ParsePlaylist, Failures) {
    struct Case {
        const char* name;
        std::string csv;
        std::string message;
    };
    for (const Case& c : {
             Case{"zero-length", "", "Empty List: empty file"},
             Case{"only empty lines", "\n\r\n", "Empty List: empty file"},
             Case{"lower-case header", "track name,artist name(s)\nT,A\n",
                  "Empty List: not a Spotify playlist export (missing Track Name / Artist Name(s))"},
             Case{"no artist column", "Track Name,Album\nT,X\n",
                  "Empty List: not a Spotify playlist export (missing Track Name / Artist Name(s))"},
             Case{"UTF-16", "\xFF\xFET\0r\0",
                  "Empty List: the file is UTF-16 text, not CSV; save it as \"CSV UTF-8\" and import it again"},
             Case{"a record one field short", std::string(header) + "u,T,A,Al,1000\nu,T,A,Al\n",
                  "CSV error on line 3: wrong number of fields (4, expected 5)"},
             Case{"bad quoting after good tracks", std::string(header) + "u,T,A,Al,1000\nu,T\"x,A,Al,1\n",
                  "CSV error on line 3, column 4: bare \" in an unquoted field"},
         }) {
        auto playlist = parsePlaylist("Empty List", c.csv);
        ASSERT_FALSE(playlist) << c.name;
        EXPECT_EQ(playlist.error().message(), c.message) << c.name;
    }
}

// Declaration order matters: the folder must exist before homeFolder takes its path, and the home
// variable is set before NewApp runs. GoogleTest builds a new fixture for each test, so no stored
// shell carries over.
class PlaylistFiles : public ::testing::Test {
protected:
    TempDir home;
    ScopedEnv homeFolder{testing::homeVariable, home.path().string()};
    std::unique_ptr<App> app = NewApp();
};

TEST_F(PlaylistFiles, ReadPlaylistNamesThePlaylistAfterTheFile) {
    writeFile(home / "Road_Trip_2024.csv", std::string(header) + "u,T,A,Al,61000\n");
    auto playlist = app->ReadPlaylist((home / "Road_Trip_2024.csv").string());
    ASSERT_TRUE(playlist) << playlist.error().message();
    EXPECT_EQ(*playlist, (ImportedPlaylist{"Road Trip 2024", {{"u", "T", "A", 61}}}));

    writeFile(home / "Empty_List.csv", "");
    auto empty = app->ReadPlaylist((home / "Empty_List.csv").string());
    ASSERT_FALSE(empty);
    EXPECT_EQ(empty.error().message(), "Empty List: empty file");
}

// A missing file fails on opening, a folder on reading, so the two messages begin with different
// verbs.
TEST_F(PlaylistFiles, ReadPlaylistGivesTheSystemsErrorForAFileItCannotRead) {
    auto missing = app->ReadPlaylist((home / "gone.csv").string());
    ASSERT_FALSE(missing);
    EXPECT_TRUE(testing::reportsSystemError(missing.error().message(),
                                            "open " + (home / "gone.csv").string() + ": No such file or directory",
                                            home / "gone.csv"));

    auto folder = app->ReadPlaylist(home.path().string());
    ASSERT_FALSE(folder);
    EXPECT_TRUE(testing::reportsSystemError(folder.error().message(),
                                            "read " + home.path().string() + ": Is a directory", home.path()));
}

#ifndef _WIN32
// Opening a pipe for reading normally waits for a writer, and none comes here; /dev/zero has no
// end. Without a look at the kind of file first, the call could hang or read on forever.
TEST_F(PlaylistFiles, ReadPlaylistRefusesDevicesPipesAndHugeFilesWithoutReadingThem) {
    ASSERT_EQ(::mkfifo((home / "pipe.csv").c_str(), 0600), 0);
    struct Case {
        std::string path;
        std::string message;
    };
    std::string huge = (home / "huge.csv").string();
    {
        std::ofstream file(huge, std::ios::binary);
        file << header;
        // Seeking past the end sets the size without writing the gap: 20,971,521 bytes plus the
        // newline are two more than 20 MiB, reported as 21 MB.
        file.seekp((20 << 20) + 1);
        file << "\n";
    }
    for (const Case& c : {
             Case{(home / "pipe.csv").string(),
                  (home / "pipe.csv").string() + ": not a playlist file but a device or a pipe"},
             Case{"/dev/zero", "/dev/zero: not a playlist file but a device or a pipe"},
             Case{huge, huge + ": the file is 21 MB, larger than a playlist export can be (20 MB at most)"},
         }) {
        auto playlist = app->ReadPlaylist(c.path);
        ASSERT_FALSE(playlist) << c.path;
        EXPECT_EQ(playlist.error().message(), c.message);
    }
}

// The process's peak resident memory, in bytes.
std::uint64_t peakResidentBytes() {
    // Linux gives the peak as a line such as "VmHWM: 1234 kB". The prefix has six characters,
    // std::stoull skips the blanks and stops at the unit, and 1024 turns the figure into bytes.
    // Without such a line the result is 0.
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.starts_with("VmHWM:")) return std::stoull(line.substr(6)) * 1024;
    }
    return 0;
}

// A record is 19 bytes, so 19 MiB hold about a million of them and stay under the 20 MB limit. In
// UTF-8, E9 grows to two bytes and 96 to three. The B is written as an escape because a plain B
// would be read as one more hex digit of the escape before it.
TEST_F(PlaylistFiles, ReadingTheLargestFileCostsMemoryInProportion) {
    MERVO_SKIP_MEMORY_FIGURES_UNDER_SANITIZERS();
    // Short rows in Windows-1252: the most tracks, each text widened.
    std::string csv = header;
    while (csv.size() < (19 << 20)) csv += "u,Caf\xe9,A\x96\x42,Al,1000\n";
    writeFile(home / "big.csv", csv);
    // Taken once csv is built and written, so the text itself is already part of the figure and
    // not of the growth.
    std::uint64_t before = peakResidentBytes();
    auto playlist = app->ReadPlaylist((home / "big.csv").string());
    ASSERT_TRUE(playlist) << playlist.error().message();
    std::uint64_t grown = peakResidentBytes() - before;
    EXPECT_LT(grown, 12 * csv.size()) << grown / (1 << 20) << " MiB for a file of " << csv.size() / (1 << 20) << " MiB";
}
#endif

// A shell whose file dialog answers from the test and remembers what it was
// asked to show.
class DialogShell : public Shell {
public:
    explicit DialogShell(Result<std::optional<std::vector<std::string>>> answer) : answer_(std::move(answer)) {}
    Result<std::optional<std::vector<std::string>>> pickFiles(const FileDialogOptions& options) override {
        asked.push_back(options);
        return answer_;
    }
    Status openURL(const std::string&) override { return {}; }
    void quit() override {}

    std::vector<FileDialogOptions> asked;

private:
    // Can hold an error, a success without a value for a cancelled dialog, or a success with the
    // chosen paths.
    Result<std::optional<std::vector<std::string>>> answer_;
};

TEST_F(PlaylistFiles, PickPlaylistsShowsTheDialogAndPassesItsAnswerOn) {
    std::vector<std::string> chosen{"/a/one.csv", "/b/two.csv", "/c/three.csv"};
    // ctx is given just the address, so the shell has to outlive the PickPlaylists call that uses
    // it.
    DialogShell shell{std::optional(chosen)};
    app->ctx.store(&shell);  // as the start-up hook would, without its background work
    auto picked = app->PickPlaylists();
    ASSERT_TRUE(picked);
    EXPECT_EQ(picked->value(), chosen);
    ASSERT_EQ(shell.asked.size(), 1u);
    EXPECT_EQ(shell.asked[0].title, "Import Spotify playlists");
    EXPECT_EQ(shell.asked[0].filterName, "Spotify playlist (*.csv)");
    EXPECT_EQ(shell.asked[0].filterPattern, "*.csv");

    // Cancelling is not a failure: the bridge reports success with a JSON null in place of the
    // list.
    DialogShell cancelling(std::optional<std::vector<std::string>>{});
    app->ctx.store(&cancelling);  // as the start-up hook would, without its background work
    CallOutcome cancelled = callOperation(*app, "PickPlaylists", Json::array());
    EXPECT_EQ(cancelled.kind, CallOutcome::Kind::succeeded);
    EXPECT_TRUE(cancelled.result.is_null());

    DialogShell broken(fail("no display"));
    app->ctx.store(&broken);  // as the start-up hook would, without its background work
    CallOutcome failed = callOperation(*app, "PickPlaylists", Json::array());
    EXPECT_EQ(failed.kind, CallOutcome::Kind::failed);
    EXPECT_EQ(failed.message, "no display");
}

// The folder is looked up again for each dialog, and the most specific one that exists wins.
// Without a home variable the suggestion is empty, but the dialog still opens.
TEST_F(PlaylistFiles, PickPlaylistsOpensWhereExportsUsuallyAre) {
    DialogShell shell(std::optional<std::vector<std::string>>{});
    app->ctx.store(&shell);  // as the start-up hook would, without its background work
    // Uses EXPECT because GoogleTest's ASSERT macros return without a value, which a lambda
    // returning a string does not allow.
    auto openedIn = [&] {
        EXPECT_TRUE(app->PickPlaylists());
        return shell.asked.back().defaultFolder;
    };
    EXPECT_EQ(openedIn(), "");
    std::filesystem::create_directories(home / "Downloads");
    EXPECT_EQ(openedIn(), (home / "Downloads").string());
    std::filesystem::create_directories(home / "Downloads" / "spotify_playlists");
    EXPECT_EQ(openedIn(), (home / "Downloads" / "spotify_playlists").string());

    ScopedEnv noHome(testing::homeVariable, std::nullopt);
    EXPECT_EQ(openedIn(), "");
}

// The fixture stores no shell in ctx, which is the state this error reports.
TEST_F(PlaylistFiles, PickPlaylistsWithoutAWindowFailsAtOnce) {
    auto picked = app->PickPlaylists();
    ASSERT_FALSE(picked);
    EXPECT_EQ(picked.error().message(), "can't show a file dialog: no window is open");
}

}  // namespace
}  // namespace mervo
