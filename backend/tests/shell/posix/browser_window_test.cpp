#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "core/text.hpp"
#include "support/test_support.hpp"

namespace mervo {
namespace {

// Stands in for the browser of the `browser` window: writes down its
// command line, then does what the page does with the address (trades the
// code for the token and makes a call with it) and what a local snoop would
// try next (trading the same code again).
constexpr const char* fakeBrowser = R"script(#!/bin/sh
out="$(dirname "$0")"
printf '%s\n' "$@" > "$out/arguments"
for argument in "$@"; do
  case "$argument" in --app=*) address="${argument#--app=}" ;; esac
done
base="${address%%#*}"
code="${address#*#code=}"
curl -s -X POST -H "X-Mervo-Code: $code" "${base}token" > "$out/token"
curl -s -o /dev/null -w '%{http_code}' -X POST -H "X-Mervo-Token: $(cat "$out/token")" \
  -H 'Content-Type: application/json' --data '[]' "${base}rpc/DiskUsage" > "$out/call"
curl -s -o /dev/null -w '%{http_code}' -X POST -H "X-Mervo-Code: $code" "${base}token" > "$out/second"
)script";

TEST(BrowserWindow, ItsCommandLineCarriesAOneTimeCodeAndNeverTheToken) {
    testing::TempDir home;
    testing::ScopedEnv homeVariable("HOME", home.path().string());
    testing::FakeYtDlp ytDlp;
    std::filesystem::path browser = home / "browser";
    testing::writeFile(browser, fakeBrowser);
    std::filesystem::permissions(browser, std::filesystem::perms::owner_all);
    testing::ScopedEnv chosen("MERVO_BROWSER", browser.string());

    int status = std::system((std::string(MERVO_EXECUTABLE) + " --shell browser 2>/dev/null").c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);

    std::string arguments = testing::readFile(home / "arguments");
    std::string token = testing::readFile(home / "token");
    EXPECT_NE(arguments.find("/#code="), std::string::npos) << arguments;
    ASSERT_EQ(token.size(), 32u) << token;
    EXPECT_EQ(arguments.find(token), std::string::npos) << arguments;
    EXPECT_EQ(testing::readFile(home / "call"), "200");
    EXPECT_EQ(testing::readFile(home / "second"), "403");
}

}  // namespace
}  // namespace mervo
