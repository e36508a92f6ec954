/*
 * Checks the translation between file dialog options and two command line tools, without starting
 * either. One half compares the arguments built for zenity and kdialog; the other feeds in
 * finished exit codes and output and reads the answer as chosen files, a cancellation or an error.
 */
#include <gtest/gtest.h>

#include "platform/dialog_tools.hpp"

namespace mervo {
namespace {

const FileDialogOptions playlists{.title = "Import Spotify playlists",
                                  .filterName = "Spotify playlist (*.csv)",
                                  .filterPattern = "*.csv",
                                  .defaultFolder = "/home/me/Downloads"};

TEST(FileDialogTools, BuildTheirCommandLines) {
    // The slash added to the folder makes zenity open inside it instead of treating "Downloads" as
    // a file name. The filter puts the name before the pattern, the reverse of kdialog's order.
    EXPECT_EQ(fileDialogCommand(DialogTool::zenity, "/usr/bin/zenity", playlists).args,
              (std::vector<std::string>{
                  "--file-selection", "--multiple", "--separator=\n", "--title=Import Spotify playlists",
                  "--file-filter=Spotify playlist (*.csv) | *.csv", "--filename=/home/me/Downloads/"}));
    EXPECT_EQ(
        fileDialogCommand(DialogTool::kdialog, "kdialog", playlists).args,
        (std::vector<std::string>{"--title", "Import Spotify playlists", "--getopenfilename", "/home/me/Downloads",
                                  "*.csv|Spotify playlist (*.csv)", "--multiple", "--separate-output"}));
    // Without a default folder the dialog opens where the system chooses.
    FileDialogOptions bare{.title = "T"};
    EXPECT_EQ(fileDialogCommand(DialogTool::zenity, "zenity", bare).args,
              (std::vector<std::string>{"--file-selection", "--multiple", "--separator=\n", "--title=T"}));
}

TEST(FileDialogTools, ReadTheirAnswers) {
    auto chosen = readFileDialogAnswer("zenity", {.exitCode = 0, .output = "/a/x y.csv\n/b/z|w.csv\n"});
    ASSERT_TRUE(chosen);
    // The outer value says the dialog worked, the inner one that something was chosen. Splitting
    // at newlines alone keeps the space and the "|" in the names, and the final newline adds no
    // empty entry.
    EXPECT_EQ(**chosen, (std::vector<std::string>{"/a/x y.csv", "/b/z|w.csv"}));

    // Exit code 1 is a cancellation: a success without a choice, not an error.
    auto cancelled = readFileDialogAnswer("zenity", {.exitCode = 1});
    ASSERT_TRUE(cancelled);
    EXPECT_FALSE(*cancelled);

    auto broken = readFileDialogAnswer("kdialog", {.exitCode = 254, .errors = "warning\ncannot connect to X server\n"});
    ASSERT_FALSE(broken);
    // Only the last line of the error output goes into the message; the warning before it is
    // dropped.
    EXPECT_EQ(broken.error().message(), "kdialog failed: exit status 254: cannot connect to X server");
}

}  // namespace
}  // namespace mervo
