#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.hpp"

namespace mervo {

// One outside program to start. Arguments are handed over as a vector, never
// through a command interpreter.
struct Command {
    std::string program;               // a bare name looked up on PATH, or a path
    std::vector<std::string> args;     // the arguments after the program name
    std::optional<std::string> input;  // standard input; the null device when absent
    // Standard input still being made when the program starts, for programs
    // slow to start: called once, on a thread of its own, after the start,
    // and its bytes (which must outlive the run) are fed like `input`. An
    // error closes standard input at once.
    std::function<Result<std::string_view>()> laterInput;
    bool mergeOutput = false;   // standard error into the output buffer
    bool hiddenWindow = false;  // set by hideWindow
    // Kills the program and everything it started once this much time has passed.
    std::optional<std::chrono::steady_clock::duration> deadline;
    // Kills the program and everything it started once `progress` (asked
    // about once a second) has given the same value for `stallLimit`: for
    // long work that is fine as long as it moves.
    std::function<std::uint64_t()> progress;
    std::chrono::steady_clock::duration stallLimit{};
    // Kills the program and everything it started when stop is requested.
    std::stop_token stop;
    // Runs the program below our own scheduling priority (nice on POSIX, a
    // below-normal priority class on Windows): for background work.
    bool belowNormalPriority = false;
    // Sees each piece of standard output as it arrives, for programs that
    // report how far they are; called on the thread that reads the output,
    // never while another call of it runs. The output is held all the same.
    std::function<void(std::string_view)> onOutput;
};

// Marks a command so that its process gets no console window (Windows).
void hideWindow(Command& command);

// What a run holds of each output stream; the rest is read and dropped, so
// a program printing without end costs no more memory than this.
inline constexpr std::size_t maxHeldOutput = std::size_t{32} << 20;

struct Completion {
    int exitCode = 0;        // -1 when ended by a signal
    int signal = 0;          // the signal that ended it, 0 when it exited
    bool killed = false;     // ended by the deadline, a stall or the stop request
    std::string output;      // standard output (with standard error when merged)
    std::string errors;      // standard error, empty when merged
    bool outputCut = false;  // output or errors reached maxHeldOutput

    bool succeeded() const { return exitCode == 0 && signal == 0; }
    // How the run ended, for messages: "exit status 1", "signal: killed".
    std::string statusText() const;
    // The last non-blank line of standard error: where programs say why they failed.
    std::string_view lastErrorLine() const;
};

// Adds a piece of a program's output to its buffer, up to maxHeldOutput.
void holdOutput(std::string& buffer, std::string_view piece, bool& cut);

// When a run must be ended: its deadline, or its progress standing still.
class RunLimits {
public:
    explicit RunLimits(const Command& command);
    // When to look again; none when nothing is watched.
    std::optional<std::chrono::steady_clock::time_point> nextCheck() const;
    // True once the deadline has passed or the progress has stood still too long.
    bool exceeded();

private:
    const Command& command_;
    std::optional<std::chrono::steady_clock::time_point> deadline_;
    std::uint64_t lastProgress_ = 0;
    std::chrono::steady_clock::time_point lastMove_;
};

// Ends every program a run has started and not yet reaped, with all they
// started in turn, so that no run holds up the process's way out: whatever
// Mervo starts ends with it. (On Windows the job object that holds each
// program would also end it with the process; POSIX has no such thing.)
void endStartedPrograms();

// Starts the program, feeds its input, collects its output and waits for it
// to end. Fails only when the program cannot be started; a program that runs
// and fails is a Completion whose succeeded() is false.
Result<Completion> runCommand(const Command& command);

}  // namespace mervo
