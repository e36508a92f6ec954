/*
 * Checks how a command name becomes the path of a program under POSIX and Windows rules. The path
 * style, search path and file lookup are all passed in, so both sets of rules run on whichever
 * system builds the tests. One table checks the file finally found, while the candidate tests
 * check the full list of paths and its order.
 */
#include <gtest/gtest.h>

#include <set>

#include "platform/executable_search.hpp"

namespace mervo {
namespace {

struct SearchCase {
    const char* name;
    PathStyle style;
    std::string command;
    std::string searchPath;
    std::string pathExt;
    // The whole pretend file system of the case: a path not listed here does not exist.
    std::set<std::string> files;
    std::optional<std::string> found;
};

TEST(FindExecutable, FollowsThePlatformsRules) {
    // In the working directory case the entries are empty, "." and "bin", all relative, so none is
    // searched though matching files exist. The empty command lists "/usr/bin/" as existing, so
    // simply joining folder and name would wrongly find it.
    const SearchCase cases[] = {
        {"bare name in the second folder",
         PathStyle::posix,
         "yt-dlp",
         "/usr/bin:/opt/tools",
         "",
         {"/opt/tools/yt-dlp"},
         "/opt/tools/yt-dlp"},
        {"first folder wins", PathStyle::posix, "ffmpeg", "/a:/b", "", {"/a/ffmpeg", "/b/ffmpeg"}, "/a/ffmpeg"},
        {"path checked as given", PathStyle::posix, "/opt/yt-dlp", "/usr/bin", "", {"/opt/yt-dlp"}, "/opt/yt-dlp"},
        {"path that doesn't exist", PathStyle::posix, "/opt/yt-dlp", "/opt", "", {"/usr/bin/yt-dlp"}, std::nullopt},
        {"working directory never searched",
         PathStyle::posix,
         "yt-dlp",
         ":.:bin",
         "",
         {"yt-dlp", "./yt-dlp", "bin/yt-dlp"},
         std::nullopt},
        {"not found", PathStyle::posix, "ffmpeg", "/usr/bin", "", {}, std::nullopt},
        {"empty command", PathStyle::posix, "", "/usr/bin", "", {"/usr/bin/"}, std::nullopt},
        {"windows extensions from PATHEXT, quoted folder",
         PathStyle::windows,
         "winget",
         "C:\\Windows;\"C:\\Program Files\\Links\"",
         ".COM;.EXE",
         {"C:\\Program Files\\Links\\winget.exe"},
         "C:\\Program Files\\Links\\winget.exe"},
        {"windows default extensions",
         PathStyle::windows,
         "yt-dlp",
         "C:\\Tools\\",
         "",
         {"C:\\Tools\\yt-dlp.cmd"},
         "C:\\Tools\\yt-dlp.cmd"},
        {"windows name with its extension",
         PathStyle::windows,
         "ffmpeg.exe",
         "C:\\Tools",
         ".EXE",
         {"C:\\Tools\\ffmpeg.exe"},
         "C:\\Tools\\ffmpeg.exe"},
        {"windows name without extension is no program",
         PathStyle::windows,
         "ffmpeg",
         "C:\\Tools",
         ".EXE",
         {"C:\\Tools\\ffmpeg"},
         std::nullopt},
        {"windows path gets the extensions",
         PathStyle::windows,
         "D:/apps/yt-dlp",
         "",
         ".EXE",
         {"D:/apps/yt-dlp.exe"},
         "D:/apps/yt-dlp.exe"},
        {"windows relative folder skipped",
         PathStyle::windows,
         "yt-dlp",
         "tools;C:\\Tools",
         ".EXE",
         {"tools\\yt-dlp.exe"},
         std::nullopt},
    };
    for (const SearchCase& c : cases) {
        // The match is exact, including case, so ".EXE" must be turned into ".exe" and a folder's
        // trailing backslash must not be doubled for the Windows cases to pass.
        auto exists = [&](const std::string& file) { return c.files.contains(file); };
        EXPECT_EQ(findExecutable(c.command, c.searchPath, c.pathExt, c.style, exists), c.found) << c.name;
    }
}

TEST(ProgramCandidates, SearchesAbsoluteFoldersWithEachWindowsEnding) {
    using List = std::vector<std::string>;
    constexpr PathStyle windows = PathStyle::windows;
    // The semicolon inside the quotes belongs to the folder name, while the relative and the empty
    // entry are dropped. Two folders with two endings give four paths, one folder finished before
    // the next.
    EXPECT_EQ(programCandidates("yt-dlp", R"(C:\bin;relative;"D:\x;y";)", ".EXE;.CMD", windows),
              (List{R"(C:\bin\yt-dlp.exe)", R"(C:\bin\yt-dlp.cmd)", R"(D:\x;y\yt-dlp.exe)", R"(D:\x;y\yt-dlp.cmd)"}));
    // A name that already carries a listed ending is tried as it stands first, then with the
    // ending added.
    EXPECT_EQ(programCandidates("reg.exe", R"(C:\Windows\System32)", ".EXE", windows),
              (List{R"(C:\Windows\System32\reg.exe)", R"(C:\Windows\System32\reg.exe.exe)"}));
    // A command with a folder in it ignores the search path, and an ending given without its dot
    // gets one.
    EXPECT_EQ(programCandidates(R"(C:\tools\yt-dlp)", R"(C:\bin)", "exe", windows), (List{R"(C:\tools\yt-dlp.exe)"}));
    // A relative path is accepted when the command itself spells it out; only relative search
    // folders are skipped.
    EXPECT_EQ(programCandidates(R"(.\yt-dlp.exe)", R"(C:\bin)", ".EXE", windows),
              (List{R"(.\yt-dlp.exe)", R"(.\yt-dlp.exe.exe)"}));
    EXPECT_EQ(programCandidates("ffmpeg", R"(C:\bin)", "", windows).size(), 4u);  // the default endings
    EXPECT_TRUE(programCandidates("", R"(C:\bin)", ".EXE", windows).empty());
}

TEST(ProgramNotFound, NamesTheSearchPathVariableAsTheSystemWritesIt) {
    EXPECT_EQ(programNotFound("yt-dlp", PathStyle::posix), "exec: \"yt-dlp\": executable file not found in $PATH");
    EXPECT_EQ(programNotFound("yt-dlp", PathStyle::windows), "exec: \"yt-dlp\": executable file not found in %PATH%");
}

}  // namespace
}  // namespace mervo
