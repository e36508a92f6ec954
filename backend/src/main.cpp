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
#include "shell/headless_shell.hpp"

namespace mervo {
namespace {

// Stops the headless shell on SIGINT or SIGTERM. The signals are blocked in
// every thread and taken here, so no handler runs in the middle of a call.
void quitOnSignals(Shell& shell) {
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    std::thread([signals, &shell] {
        int received = 0;
        sigwait(&signals, &received);
        shell.quit();
    }).detach();
}

// Ends the process without waiting for background work (a refresh, a load,
// a download still running) and without tearing down the record they use.
[[noreturn]] void exitWithoutWaiting() {
    std::fflush(nullptr);
    std::_Exit(0);
}

int serve(int port) {
    auto app = NewApp();
    HeadlessShell shell;
    quitOnSignals(shell);
    auto server = AssetServer::start(*app, {.port = port, .middleware = [&app = *app](HttpHandler files) {
                                                return app.audioMiddleware(std::move(files));
                                            }});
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
        // Until a window exists, the window runs as the headless server.
        case Invocation::Action::window:
        case Invocation::Action::serve: return serve(invocation->port);
    }
    return 0;
}

}  // namespace
}  // namespace mervo

int main(int argc, char** argv) { return mervo::run({argv + 1, argv + argc}); }
