#include <gtest/gtest.h>

#include "cli/command_line.hpp"
#include "support/test_support.hpp"

namespace mervo {
namespace {

TEST(CommandLine, ReadsTheSubcommands) {
    EXPECT_EQ(parseCommandLine({})->action, Invocation::Action::window);
    EXPECT_EQ(parseCommandLine({"--version"})->action, Invocation::Action::version);
    auto serve = parseCommandLine({"serve", "--port", "8123"});
    ASSERT_TRUE(serve);
    EXPECT_EQ(serve->port, 8123);
    auto call = parseCommandLine({"call", "TrimCache", "5"});
    ASSERT_TRUE(call);
    EXPECT_EQ(call->operation, "TrimCache");
    EXPECT_EQ(call->arguments, std::vector<std::string>{"5"});
    auto window = parseCommandLine({"--shell", "browser", "--automation"});
    ASSERT_TRUE(window);
    EXPECT_EQ(window->action, Invocation::Action::window);
    EXPECT_EQ(window->shell, ShellKind::browser);
    EXPECT_TRUE(window->automation);
    EXPECT_EQ(parseCommandLine({})->shell, std::nullopt);
    for (auto bad : std::vector<std::vector<std::string>>{{"serve", "--port", "x"},
                                                          {"serve", "--port", "70000"},
                                                          {"serve", "--fast"},
                                                          {"call"},
                                                          {"play"},
                                                          {"--shell"},
                                                          {"--shell", "qt"},
                                                          {"--automation", "serve"}}) {
        EXPECT_FALSE(parseCommandLine(bad)) << bad[0];
    }
}

TEST(CommandLine, CallArgumentsAreJsonOrElseText) {
    EXPECT_EQ(callArgumentsJson({"\"lofi\"", "lofi beats", "5", "1.5", "{\"title\":\"x\"}", "null", ""}),
              R"(["lofi","lofi beats",5,1.5,{"title":"x"},null,""])");
}

}  // namespace
}  // namespace mervo
