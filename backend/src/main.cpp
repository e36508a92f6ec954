#include <cstdio>
#include <cstdlib>

#include "app/app.hpp"
#include "bridge/json_text.hpp"
#include "bridge/operations.hpp"
#include "cli/command_line.hpp"
#include "core/constants.hpp"
#include "core/text.hpp"
#include "main.hpp"
#include "platform/interrupt.hpp"
#include "platform/process.hpp"
#include "server/asset_server.hpp"
#include "server/audio_route.hpp"
#include "server/remembered_port.hpp"
#include "shell/shell_factory.hpp"

namespace mervo {
namespace {

// Ends the process without waiting for background work (a refresh, a load,
// a download still running), ending the programs it runs, and without
// tearing down the record they use.
// Idle keep-alive connections of the page would hold a graceful stop for
// seconds; nothing is lost by ending with the answers already sent.
[[noreturn]] void exitWithoutWaiting() {
    // A refresh or a download still running would outlive us.
    endStartedPrograms();
    std::fflush(nullptr);
    std::_Exit(0);
}

// Port 0: the port of the last start when it is free (see remembered_port.hpp).
Result<std::unique_ptr<AssetServer>> startServer(App& app, int port) {
    AudioRoute audio = audioRoute(*app.streamCache, app.audioDir);
    AssetServer::Options options{.port = port, .middleware = audio.middleware, .quickContent = audio.quickContent};
    CallDispatcher calls(app);
    return port == 0 ? startOnRememberedPort(app.dataDir, calls, std::move(options))
                     : AssetServer::start(calls, std::move(options));
}

// The page of this start as the shell shows it.
WindowOptions windowFor(App& app, AssetServer& server, const WindowShell& shell) {
    std::string base = server.baseAddress();
    std::string_view profile = shell.profileName();
    return {.pageAddress = shell.addressIsPublic() ? server.oneTimeAddress() : server.pageAddress(),
            .origin = base.substr(0, base.size() - 1),
            .profileFolder = profile.empty() ? std::string() : (app.dataDir / profile).string(),
            .startup = [&app](Shell& started) { app.startup(&started); }};
}

// Runs the shell's loop on the page of a freshly started server. The shell
// is made before the server and so outlives it, and the record forgets the
// shell before either goes.
Status runShell(App& app, ShellKind kind, bool automation, int port) {
    auto shell = makeShell(kind, automation);
    if (!shell) return std::unexpected(shell.error());
    auto server = startServer(app, port);
    if (!server) return std::unexpected(server.error());
    onInterrupt([&running = **shell] { running.quit(); });
    Status ran = (*shell)->run(windowFor(app, **server, **shell));
    app.detachShell();
    return ran;
}

// Whatever happens the program ends with status 0 once the shell returns.
[[noreturn]] void openShell(ShellKind kind, bool automation, int port) {
    // The record is never destroyed: the start-up hook's background work
    // (the yt-dlp refresh) may still use it when the window has closed. It
    // changes the process's environment (PATH, for the tools), which is
    // safe only before a toolkit starts threads that read it.
    App& app = *NewApp().release();
    if (Status ran = runShell(app, kind, automation, port); !ran) {
        std::fprintf(stderr, "Error: %s\n", validUtf8(ran.error().message()).c_str());
    }
    exitWithoutWaiting();
}

[[noreturn]] void openWindow(const Invocation& invocation) {
    ShellChoice choice = chooseShell(invocation.shell, currentShellSituation());
    if (choice.kind == ShellKind::none && !choice.fallbackReason.empty()) {
        std::fprintf(stderr, "mervo: %s; serving the page without a window\n", choice.fallbackReason.c_str());
    }
    openShell(choice.kind, invocation.automation, 0);
}

int call(const Invocation& invocation) {
    auto app = NewApp();
    Json arguments = Json::parse(callArgumentsJson(invocation.arguments));
    CallOutcome outcome = callOperation(*app, invocation.operation, std::move(arguments));
    if (outcome.kind != CallOutcome::Kind::succeeded) {
        std::fprintf(stderr, "%s\n", validUtf8(outcome.message).c_str());
        return 1;
    }
    // The same text as the page's answer.
    CallResultText text(std::move(outcome.result));
    for (std::string_view piece = text.next(); !piece.empty(); piece = text.next()) {
        std::fwrite(piece.data(), 1, piece.size(), stdout);
    }
    std::fputc('\n', stdout);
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
        case Invocation::Action::window: openWindow(*invocation);
        case Invocation::Action::serve: openShell(ShellKind::none, false, invocation->port);
    }
    return 0;
}

}  // namespace mervo
