#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstdio>
#include <iostream>
#include <thread>

#include "bridge/operations.hpp"
#include "cli/command_line.hpp"
#include "core/app.hpp"
#include "core/constants.hpp"
#include "server/asset_server.hpp"
#include "shell/browser_shell.hpp"
#include "shell/headless_shell.hpp"
#include "shell/shell_choice.hpp"
#ifdef MERVO_HAVE_GTK
#include "shell/gtk_shell.hpp"
#endif

namespace mervo {
namespace {

// Quits the shell on SIGINT or SIGTERM. The web engine's libraries start
// threads before main runs, so blocking the signals cannot keep them from
// those threads; instead the handler only writes a byte, and a thread of ours
// reads it and quits, so no handler runs in the middle of a call.
int quitSignalPipe[2] = {-1, -1};

void onQuitSignal(int) {
    char byte = 1;
    [[maybe_unused]] auto written = ::write(quitSignalPipe[1], &byte, 1);
}

void quitOnSignals(Shell& shell) {
    if (::pipe(quitSignalPipe) != 0) return;
    struct sigaction action {};
    action.sa_handler = onQuitSignal;
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    std::thread([&shell] {
        char byte = 0;
        while (::read(quitSignalPipe[0], &byte, 1) < 0 && errno == EINTR) {
        }
        shell.quit();
    }).detach();
}

// Ends the process without waiting for background work (a refresh, a load,
// a download still running) and without tearing down the record they use.
[[noreturn]] void exitWithoutWaiting() {
    std::fflush(nullptr);
    std::_Exit(0);
}

Result<std::unique_ptr<AssetServer>> startServer(App& app, int port) {
    return AssetServer::start(app, {.port = port, .middleware = [&app](HttpHandler files) {
                                        return app.audioMiddleware(std::move(files));
                                    }});
}

int serve(int port) {
    auto app = NewApp();
    HeadlessShell shell;
    quitOnSignals(shell);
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
    auto shell = GtkShell::create();
    if (!shell) return std::unexpected(shell.error());
    auto app = NewApp();
    auto server = startServer(*app, 0);
    if (!server) return std::unexpected(server.error());
    quitOnSignals(**shell);
    return (*shell)->run({.window = windowFor(*app, **server, "webkit"), .automation = automation});
}
#endif

Status runBrowserWindow() {
    std::optional<std::string> browser = BrowserShell::findBrowser();
    if (!browser) return fail("can't open the window: no Chromium-family browser is installed");
    auto app = NewApp();
    auto server = startServer(*app, 0);
    if (!server) return std::unexpected(server.error());
    BrowserShell shell(*browser);
    quitOnSignals(shell);
    return shell.run(windowFor(*app, **server, "browser"));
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

}  // namespace
}  // namespace mervo

int main(int argc, char** argv) { return mervo::run({argv + 1, argv + argc}); }
