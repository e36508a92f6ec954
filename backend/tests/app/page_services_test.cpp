/*
 * Checks the operations a page calls to open an address and to learn the update server. The
 * fixture builds an app in a temporary home, and a test chooses the window by storing a shell in
 * the app's ctx. Some calls go through callOperation, as JSON with an outcome, and others straight
 * to the app's method, where the error text can be read from the Status.
 */
#include <gtest/gtest.h>

#include "app/app.hpp"
#include "bridge/operations.hpp"
#include "platform/shell.hpp"
#include "shell/headless_shell.hpp"
#include "support/test_support.hpp"

namespace mervo {
namespace {

using testing::ScopedEnv;
using testing::TempDir;

// A shell that remembers the addresses it was asked to open.
class OpeningShell : public Shell {
public:
    // Succeeds with an empty optional, which is not the same as an empty list of files.
    Result<std::optional<std::vector<std::string>>> pickFiles(const FileDialogOptions&) override {
        return std::optional<std::vector<std::string>>{};
    }
    Status openURL(const std::string& address) override {
        opened.push_back(address);
        return {};
    }
    void quit() override {}

    std::vector<std::string> opened;
};

class PageServices : public ::testing::Test {
protected:
    // The order of these members matters: they are initialized from top to bottom, so the home
    // variable already points at the temporary folder when NewApp runs, and the app is destroyed
    // before the folder.
    TempDir home;
    ScopedEnv homeVariable{testing::homeVariable, home.path().string()};
    std::unique_ptr<App> app = NewApp();
};

TEST_F(PageServices, OpenURLHandsOnlyWebAddressesToTheShell) {
    OpeningShell shell;
    app->ctx.store(&shell);  // as the start-up hook would, without its background work
    struct Case {
        const char* address;
        bool opened;
    };
    for (const Case& c :
         {Case{"https://exportify.net/", true}, Case{"http://127.0.0.1:8080/x?y=1", true},
          Case{"HTTPS://EXAMPLE.ORG", true}, Case{"file:///etc/passwd", false}, Case{"javascript:alert(1)", false},
          Case{"mailto:a@b.c", false}, Case{"", false}, Case{"/usr/bin/xterm", false}}) {
        // The shell is shared by all cases, so what an earlier one opened must not count for this
        // one.
        shell.opened.clear();
        CallOutcome outcome = callOperation(*app, "OpenURL", Json::array({c.address}));
        EXPECT_EQ(outcome.kind == CallOutcome::Kind::succeeded, c.opened) << c.address;
        // An accepted address must reach the shell as it was given, upper case included, and a
        // refused one must not reach it at all.
        EXPECT_EQ(shell.opened, c.opened ? std::vector<std::string>{c.address} : std::vector<std::string>{})
            << c.address;
    }
    CallOutcome refused = callOperation(*app, "OpenURL", Json::array({"file:///etc/passwd"}));
    EXPECT_EQ(refused.message, R"(can't open "file:///etc/passwd": only http and https addresses are opened)");
}

TEST_F(PageServices, OpenURLWithoutAWindowFails) {
    // No shell has been stored in ctx yet, which gives a different message from a shell that has
    // no window.
    Status opened = app->OpenURL("https://example.org/");
    ASSERT_FALSE(opened);
    EXPECT_EQ(opened.error().message(), "can't open https://example.org/: no window is open");

    HeadlessShell headless;
    app->ctx.store(&headless);
    opened = app->OpenURL("https://example.org/");
    ASSERT_FALSE(opened);
    EXPECT_EQ(opened.error().message(), "can't open https://example.org/: Mervo is running without a window");
}

TEST_F(PageServices, UpdateServerIsTheConfiguredAddress) {
    ScopedEnv server("MERVO_UPDATE_SERVER", "https://localhost:4443");
    CallOutcome outcome = callOperation(*app, "UpdateServer", Json::array());
    ASSERT_EQ(outcome.kind, CallOutcome::Kind::succeeded);
    EXPECT_EQ(outcome.result, "https://localhost:4443");

    // Hides the value set above, so that the built-in address is what the next line sees.
    ScopedEnv unset("MERVO_UPDATE_SERVER", std::nullopt);
    EXPECT_TRUE(app->UpdateServer().starts_with("https://"));
}

}  // namespace
}  // namespace mervo
