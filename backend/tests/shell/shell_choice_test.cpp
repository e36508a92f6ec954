/*
 * Checks which kind of window the program opens and with what command line a browser is started.
 * chooseShell weighs the user's wish against what the machine offers and gives a reason when it
 * has to fall back to no window. browserArguments then turns the window's options, a sandbox
 * switch and the screen area, if known, into the browser's arguments. Both are checked through
 * their return values alone, so no window is opened.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "shell/browser_shell.hpp"
#include "shell/shell_choice.hpp"

namespace mervo {
namespace {

TEST(ShellChoice, PrefersTheNativeWindowThenABrowserThenNone) {
    struct Case {
        std::optional<ShellKind> requested;
        // In order: whether the native window can be used, whether there is a display, and whether
        // a browser was found. The rows below depend on this order.
        ShellSituation situation;
        ShellKind chosen;
        std::string reason;
    };
    const std::string noDisplay = "no display to open a window on";
    const std::string noBrowser = "no Chromium-family browser to open a window with";
    // Without a request, a missing display rules out both kinds of window, even with the other two
    // at hand. The reason is given just for a fallback to none, not for the step from the native
    // window to a browser.
    for (const Case& c : std::initializer_list<Case>{
             {std::nullopt, {true, true, true}, ShellKind::gtk, ""},
             {std::nullopt, {false, true, true}, ShellKind::browser, ""},
             {std::nullopt, {false, true, false}, ShellKind::none, noBrowser},
             {std::nullopt, {true, false, true}, ShellKind::none, noDisplay},
             // What the user asks for is tried even where it cannot work, so
             // the failure is reported rather than hidden.
             {ShellKind::browser, {true, true, true}, ShellKind::browser, ""},
             {ShellKind::gtk, {false, false, false}, ShellKind::gtk, ""},
             {ShellKind::none, {true, true, true}, ShellKind::none, ""},
         }) {
        ShellChoice choice = chooseShell(c.requested, c.situation);
        EXPECT_EQ(choice.kind, c.chosen);
        EXPECT_EQ(choice.fallbackReason, c.reason);
    }
}

TEST(ShellChoice, ReadsShellNames) {
    EXPECT_EQ(parseShellKind("gtk"), ShellKind::gtk);
    EXPECT_EQ(parseShellKind("browser"), ShellKind::browser);
    EXPECT_EQ(parseShellKind("none"), ShellKind::none);
    auto unknown = parseShellKind("qt");
    ASSERT_FALSE(unknown);
    EXPECT_EQ(unknown.error().message(), "unknown shell \"qt\": expected gtk, browser or none");
}

TEST(BrowserShell, StartsAnAppWindowWithItsOwnProfile) {
    WindowOptions window{.pageAddress = "http://127.0.0.1:5/#token=t", .profileFolder = "/home/me/Mervo/browser"};
    std::vector<std::string> expected{"--app=http://127.0.0.1:5/#token=t",
                                      "--user-data-dir=/home/me/Mervo/browser",
                                      "--window-size=1280,800",
                                      "--no-first-run",
                                      "--no-default-browser-check",
                                      "--autoplay-policy=no-user-gesture-required"};
    EXPECT_EQ(browserArguments(window, false), expected);
    // The flag goes at the end, and the other arguments stay as they are.
    expected.push_back("--no-sandbox");
    EXPECT_EQ(browserArguments(window, true), expected);
}

TEST(BrowserShell, CentresTheWindowOnTheScreenWhenItsAreaIsKnown) {
    WindowOptions window{.pageAddress = "http://127.0.0.1:5/#code=c"};
    struct Case {
        ScreenArea screen;
        std::string position;
    };
    // The window is 1280 by 800 and its offset is half the space left over, added to the area's
    // own origin. For the second screen that is 1920 + (2560 - 1280) / 2 = 2560 across and 40 +
    // (1400 - 800) / 2 = 340 down. On the small screen the space left is negative, so the offset
    // stops at the origin.
    for (const Case& c : {
             Case{{0, 0, 1920, 1040}, "--window-position=320,120"},
             Case{{1920, 40, 2560, 1400}, "--window-position=2560,340"},  // a second screen; a bar above
             Case{{0, 0, 1024, 700}, "--window-position=0,0"},            // smaller than the window
         }) {
        auto args = browserArguments(window, false, c.screen);
        EXPECT_NE(std::find(args.begin(), args.end(), c.position), args.end()) << c.position;
    }
    // With the screen unknown the flag is left out altogether, so the browser places the window
    // itself.
    auto unknown = browserArguments(window, false, std::nullopt);
    EXPECT_TRUE(std::none_of(unknown.begin(), unknown.end(),
                             [](const std::string& arg) { return arg.starts_with("--window-position"); }));
}

}  // namespace
}  // namespace mervo
