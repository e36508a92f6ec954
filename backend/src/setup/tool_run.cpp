/*
 * Runs one command to its end and turns both kinds of failure, no completion at all and an
 * unsuccessful one, into the same error text.
 */
#include "setup/tool_run.hpp"

namespace mervo {

ToolRun runTool(Command command) {
    hideWindow(command);
    command.mergeOutput = true;
    auto started = std::chrono::steady_clock::now();
    auto completion = runCommand(command);
    ToolRun run;
    // Taken before the outcome is looked at, so a failed run has its time too.
    run.elapsed = std::chrono::steady_clock::now() - started;
    if (!completion) {
        run.error = completion.error().message();
        return run;
    }
    run.output = std::move(completion->output);
    run.killed = completion->killed;
    if (!completion->succeeded()) run.error = completion->statusText();
    return run;
}

}  // namespace mervo
