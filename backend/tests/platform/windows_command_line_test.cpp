#include <gtest/gtest.h>

#include "platform/windows_command_line.hpp"

namespace mervo {
namespace {

TEST(QuoteWindowsArgument, SurvivesTheRuntimesSplitting) {
    struct Case {
        const char* argument;
        const char* quoted;
    };
    for (const Case& c : {
             Case{"plain", "plain"}, Case{"", R"("")"}, Case{"two words", R"("two words")"},
             Case{R"(C:\dir\)", R"(C:\dir\)"},           // no quotes: backslashes stay literal
             Case{R"(C:\my dir\)", R"("C:\my dir\\")"},  // doubled before the closing quote
             Case{R"(say "hi")", R"("say \"hi\"")"},
             Case{R"(a\"b)", R"("a\\\"b")"},  // backslash before a quote doubled, quote escaped
             Case{"tab\there", "\"tab\there\""},
             Case{"&|^%<>", "&|^%<>"},  // no meaning to the runtime, only to cmd.exe
         }) {
        EXPECT_EQ(quoteWindowsArgument(c.argument), c.quoted) << c.argument;
    }
}

TEST(WindowsCommandLine, QuotesTheProgramWithoutEscapesAndRefusesQuotesInIt) {
    EXPECT_EQ(*windowsCommandLine(R"(C:\Program Files\yt-dlp.exe)", {"--no-warnings", "ytsearch15:lofi beats"}),
              R"("C:\Program Files\yt-dlp.exe" --no-warnings "ytsearch15:lofi beats")");
    EXPECT_EQ(*windowsCommandLine(R"(C:\tools\reg.exe)", {}), R"(C:\tools\reg.exe)");
    EXPECT_FALSE(windowsCommandLine(R"(C:\a"b.exe)", {}));
}

TEST(IsBatchFile, KnowsTheEndingsCmdExeRuns) {
    for (const char* batch : {R"(C:\t\yt-dlp.cmd)", R"(C:\t\YT-DLP.BAT)", "x.Cmd", R"(C:\t\x.cmd. . )"}) {
        EXPECT_TRUE(isBatchFile(batch)) << batch;
    }
    for (const char* program : {R"(C:\t\yt-dlp.exe)", R"(C:\cmd\tool.exe)", "batch", R"(C:\t.bat\x.com)"}) {
        EXPECT_FALSE(isBatchFile(program)) << program;
    }
}

}  // namespace
}  // namespace mervo
