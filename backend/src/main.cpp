#include <cstdio>
#include <cstdlib>
#include <mutex>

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

// The shell an interrupt quits while it runs. Once its run has ended the
// process winds down in order, and an interrupt then ends it at once
// instead of waiting for that.
std::mutex runningShellMu;
WindowShell* runningShell = nullptr;  // guarded by runningShellMu

// Ends the process without waiting for what is still running, ending the
// programs it runs.
[[noreturn]] void exitAtOnce() {
    endStartedPrograms();
    std::fflush(nullptr);
    std::_Exit(0);
}

void quitOnInterrupt() {
    std::lock_guard lock(runningShellMu);
    if (runningShell == nullptr) exitAtOnce();
    runningShell->quit();
}

// Runs the shell's loop, quitting it on an interrupt.
Status runInterruptibly(WindowShell& shell, const WindowOptions& window) {
    {
        std::lock_guard lock(runningShellMu);
        runningShell = &shell;
    }
    Status ran = shell.run(window);
    std::lock_guard lock(runningShellMu);
    runningShell = nullptr;
    return ran;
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
// shell before either goes. The server's stop lets running requests answer,
// so the programs they wait for (a download, a search) end first.
Status runShell(App& app, ShellKind kind, bool automation, int port) {
    auto shell = makeShell(kind, automation);
    if (!shell) return std::unexpected(shell.error());
    auto server = startServer(app, port);
    if (!server) return std::unexpected(server.error());
    onInterrupt(quitOnInterrupt);
    Status ran = runInterruptibly(**shell, windowFor(app, **server, **shell));
    app.forgetShell();
    endStartedPrograms();
    return ran;
}

// Whatever happens the program ends with status 0 once the shell returns.
int openShell(ShellKind kind, bool automation, int port) {
    // Made before the shell: it changes the process's environment (PATH,
    // for the tools), which is safe only before a toolkit starts threads
    // that read it.
    auto app = NewApp();
    if (Status ran = runShell(*app, kind, automation, port); !ran) {
        std::fprintf(stderr, "Error: %s\n", validUtf8(ran.error().message()).c_str());
    }
    // What the server's last requests started meanwhile ends too; then the
    // record stops and joins its own threads (the refresh, stream fetches).
    endStartedPrograms();
    return 0;
}

int openWindow(const Invocation& invocation) {
    ShellChoice choice = chooseShell(invocation.shell, currentShellSituation());
    if (choice.kind == ShellKind::none && !choice.fallbackReason.empty()) {
        std::fprintf(stderr, "mervo: %s; serving the page without a window\n", choice.fallbackReason.c_str());
    }
    return openShell(choice.kind, invocation.automation, 0);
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
        case Invocation::Action::window: return openWindow(*invocation);
        case Invocation::Action::serve: return openShell(ShellKind::none, false, invocation->port);
    }
    return 0;
}

}  // namespace mervo
