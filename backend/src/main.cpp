#include <cstdio>
#include <cstdlib>
#include <thread>

#include "bridge/operations.hpp"
#include "cli/command_line.hpp"
#include "app/app.hpp"
#include "core/constants.hpp"
#include "platform/environment.hpp"
#include "main.hpp"
#include "platform/interrupt.hpp"
#include "platform/system.hpp"
#include "server/asset_server.hpp"
#include "server/remembered_port.hpp"
#include "shell/browser_shell.hpp"
#include "shell/headless_shell.hpp"
#include "shell/shell_choice.hpp"
#ifdef MERVO_HAVE_GTK
#include "shell/gtk_shell.hpp"
#endif

namespace mervo {
namespace {

// Ends the process without waiting for background work (a refresh, a load,
// a download still running) and without tearing down the record they use.
[[noreturn]] void exitWithoutWaiting() {
    std::fflush(nullptr);
    std::_Exit(0);
}

// Port 0: the port of the last start when it is free (see remembered_port.hpp).
Result<std::unique_ptr<AssetServer>> startServer(App& app, int port) {
    AssetServer::Options options{.port = port, .middleware = [&app](HttpHandler files) {
                                     return app.audioMiddleware(std::move(files));
                                 }};
    return port == 0 ? startOnRememberedPort(app, std::move(options)) : AssetServer::start(app, std::move(options));
}

int serve(int port) {
    auto app = NewApp();
    HeadlessShell shell(getEnv("MERVO_DESKTOP_SERVICES") == "1");
    onInterrupt([&shell] { shell.quit(); });
    auto server = startServer(*app, port);
    if (!server) {
        std::fprintf(stderr, "Error: %s\n", server.error().message().c_str());
        return 0;
    }
    std::printf("Mervo is running at %s\n", (*server)->pageAddress().c_str());
    std::fflush(stdout);
    std::thread([&app = *app, &shell] { app.startup(&shell); }).detach();
    shell.run();
    // Idle keep-alive connections of the page would hold a graceful stop for
    // seconds; nothing is lost by ending with the answers already sent.
    exitWithoutWaiting();
}

// The record of a windowed run. It is never destroyed: the start-up hook's
// background work (the yt-dlp refresh) may still use it when the window has
// closed, and the process ends without waiting for that work.
App& lastingApp() { return *NewApp().release(); }

// The page of this start, shown by a shell with a window.
WindowOptions windowFor(App& app, const AssetServer& server, const char* profileName) {
    std::string base = server.baseAddress();
    return {.pageAddress = server.pageAddress(),
            .origin = base.substr(0, base.size() - 1),
            .profileFolder = (app.dataDir / profileName).string(),
            .startup = [&app](Shell& shell) { app.startup(&shell); }};
}

#ifdef MERVO_HAVE_GTK
Status runGtkWindow(bool automation) {
    // The record changes the process's environment (PATH, for the tools);
    // that is safe only before the toolkit starts threads that read it.
    App& app = lastingApp();
    auto shell = GtkShell::create();
    if (!shell) return std::unexpected(shell.error());
    auto server = startServer(app, 0);
    if (!server) return std::unexpected(server.error());
    onInterrupt([&window = **shell] { window.quit(); });
    return (*shell)->run({.window = windowFor(app, **server, "webkit"), .automation = automation});
}
#endif

Status runBrowserWindow() {
    std::optional<std::string> browser = BrowserShell::findBrowser();
    if (!browser) return fail("can't open the window: no Chromium-family browser is installed");
    App& app = lastingApp();
    auto server = startServer(app, 0);
    if (!server) return std::unexpected(server.error());
    BrowserShell shell(*browser);
    onInterrupt([&shell] { shell.quit(); });
    WindowOptions window = windowFor(app, **server, "browser");
    // The browser's command line is readable by every local user.
    window.pageAddress = (*server)->oneTimeAddress();
    return shell.run(window);
}

Status runWindow(ShellKind kind, bool automation) {
    if (kind == ShellKind::browser) return runBrowserWindow();
#ifdef MERVO_HAVE_GTK
    return runGtkWindow(automation);
#else
    (void)automation;
    return fail("can't open the window: this Mervo was built without WebKitGTK");
#endif
}

// Opens the window of the chosen shell. Whatever happens the program ends
// with status 0 once the shell returns.
int openWindow(const Invocation& invocation) {
#ifdef MERVO_HAVE_GTK
    constexpr bool gtkBuilt = true;
#else
    constexpr bool gtkBuilt = false;
#endif
    ShellChoice choice = chooseShell(invocation.shell, {.gtkBuilt = gtkBuilt,
                                                        .displayPresent = displayPresent(),
                                                        .browserFound = BrowserShell::findBrowser().has_value()});
    if (choice.kind == ShellKind::none) {
        if (!choice.fallbackReason.empty()) {
            std::fprintf(stderr, "mervo: %s; serving the page without a window\n", choice.fallbackReason.c_str());
        }
        return serve(0);
    }
    if (Status ran = runWindow(choice.kind, invocation.automation); !ran) {
        std::fprintf(stderr, "Error: %s\n", ran.error().message().c_str());
    }
    exitWithoutWaiting();
}

int call(const Invocation& invocation) {
    auto app = NewApp();
    Json arguments = Json::parse(callArgumentsJson(invocation.arguments));
    CallOutcome outcome = callOperation(*app, invocation.operation, arguments);
    if (outcome.kind != CallOutcome::Kind::succeeded) {
        std::fprintf(stderr, "%s\n", outcome.message.c_str());
        return 1;
    }
    std::printf("%s\n", outcome.result.dump().c_str());
    return 0;
}

}  // namespace

int run(const std::vector<std::string>& words) {
    auto invocation = parseCommandLine(words);
    if (!invocation) {
        std::fprintf(stderr, "mervo: %s\n\n%s", invocation.error().message().c_str(), usageText);
        return 2;
    }
    switch (invocation->action) {
        case Invocation::Action::version: std::printf("mervo %s\n", std::string(appVersion).c_str()); return 0;
        case Invocation::Action::help: std::fputs(usageText, stdout); return 0;
        case Invocation::Action::call: return call(*invocation);
        case Invocation::Action::window: return openWindow(*invocation);
        case Invocation::Action::serve: return serve(invocation->port);
    }
    return 0;
}

}  // namespace mervo

// Windows enters through wWinMain (main_windows.cpp).
#ifndef _WIN32
int main(int argc, char** argv) { return mervo::run({argv + 1, argv + argc}); }
#endif
