#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <functional>
#include <mutex>
#include <optional>
#include <set>
#include <thread>
#include <utility>

#include <fmt/format.h>

#include "platform/executable_search.hpp"
#include "platform/process.hpp"

extern char** environ;

namespace mervo {

namespace {

// A file descriptor closed when it goes out of scope.
class Fd {
public:
    Fd() = default;
    explicit Fd(int fd) : fd_(fd) {}
    Fd(Fd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    Fd& operator=(Fd&& other) noexcept {
        reset(std::exchange(other.fd_, -1));
        return *this;
    }
    ~Fd() { reset(); }

    int get() const { return fd_; }
    bool open() const { return fd_ >= 0; }
    void reset(int fd = -1) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = fd;
    }

private:
    int fd_ = -1;
};

struct Pipe {
    Fd read;
    Fd write;
};

Result<Pipe> makePipe() {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return fail(fmt::format("pipe: {}", std::strerror(errno)));
    return Pipe{Fd(fds[0]), Fd(fds[1])};
}

std::string startError(const std::string& program, int error) {
    return fmt::format("fork/exec {}: {}", program, std::strerror(error));
}

// Everything the running child needs from us until it has been reaped.
struct Child {
    pid_t pid = -1;
    Fd input;   // our end of its standard input, open while bytes remain
    Fd output;  // our end of its standard output
    Fd errors;  // our end of its standard error, closed when merged
    Fd exited;  // readable once the child has ended (a pidfd)
};

Result<Child> spawn(const Command& command) {
    // The program's own search, not the system's: it never looks in the
    // working directory.
    auto program = locateProgram(command.program);
    if (!program && !hasFolderPart(command.program, PathStyle::posix)) return std::unexpected(program.error());
    std::string file = program.value_or(command.program);
    auto output = makePipe();
    if (!output) return std::unexpected(output.error());
    std::optional<Pipe> errors;
    if (!command.mergeOutput) {
        auto made = makePipe();
        if (!made) return std::unexpected(made.error());
        errors = std::move(*made);
    }
    std::optional<Pipe> input;
    if (command.input || command.laterInput) {
        auto made = makePipe();
        if (!made) return std::unexpected(made.error());
        input = std::move(*made);
    }

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (input) {
        posix_spawn_file_actions_adddup2(&actions, input->read.get(), STDIN_FILENO);
    } else {
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    }
    posix_spawn_file_actions_adddup2(&actions, output->write.get(), STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, errors ? errors->write.get() : output->write.get(), STDERR_FILENO);
    // Nothing else of ours reaches the program: a descriptor some library
    // opened without close-on-exec (an accepted connection, say) would keep
    // that connection open for as long as the program runs.
    posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);

    // A process group of its own, so a deadline can end everything it started.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    // Our threads block the signals that stop the program; the tool must not.
    sigset_t unblocked;
    sigemptyset(&unblocked);
    posix_spawnattr_setsigmask(&attributes, &unblocked);
    posix_spawnattr_setpgroup(&attributes, 0);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(command.program.c_str()));
    for (const std::string& arg : command.args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);

    pid_t pid = -1;
    int error = ::posix_spawn(&pid, file.c_str(), &actions, &attributes, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (error != 0) return fail(startError(command.program, error));

    Child child;
    child.pid = pid;
    child.output = std::move(output->read);
    if (errors) child.errors = std::move(errors->read);
    if (input) child.input = std::move(input->write);
    child.exited = Fd(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));
    return child;
}

void killTree(pid_t pid) {
    ::kill(-pid, SIGKILL);
    ::kill(pid, SIGKILL);
}

// The programs running now, each the leader of its process group, for
// endStartedPrograms. Never destroyed: it is used on the way out.
class RunningPrograms {
public:
    void add(pid_t pid) {
        std::lock_guard lock(mutex_);
        running_.insert(pid);
    }
    // Before the program is reaped, so its number is never another's here.
    void remove(pid_t pid) {
        std::lock_guard lock(mutex_);
        running_.erase(pid);
    }
    void endAll() {
        std::lock_guard lock(mutex_);
        for (pid_t pid : running_) killTree(pid);
    }

private:
    std::mutex mutex_;
    std::set<pid_t> running_;
};

RunningPrograms& runningPrograms() {
    static auto* programs = new RunningPrograms;
    return *programs;
}

// Background work runs ten steps nicer than we do. posix_spawn cannot set
// it, so the program has started a moment before: long enough to begin,
// too short for the work that matters.
void lowerPriority(pid_t pid) {
    errno = 0;
    int ours = ::getpriority(PRIO_PROCESS, 0);
    if (errno == 0) ::setpriority(PRIO_PROCESS, static_cast<id_t>(pid), std::min(ours + 10, 19));
}

// Reads what is available into the buffer, showing it to the watcher when
// there is one; closes the descriptor at the end.
void drain(Fd& fd, std::string& buffer, bool& cut, const std::function<void(std::string_view)>& watcher = {}) {
    char chunk[65536];
    ssize_t got = ::read(fd.get(), chunk, sizeof chunk);
    if (got > 0) {
        std::string_view piece(chunk, static_cast<size_t>(got));
        if (watcher) watcher(piece);
        holdOutput(buffer, piece, cut);
    } else if (got == 0 || (errno != EINTR && errno != EAGAIN)) {
        fd.reset();
    }
}

void feed(Fd& fd, const std::string& input, size_t& written) {
    ssize_t sent = ::write(fd.get(), input.data() + written, input.size() - written);
    if (sent > 0) written += static_cast<size_t>(sent);
    if ((sent < 0 && errno != EINTR && errno != EAGAIN) || written == input.size()) fd.reset();
}

// Feeds input that is made after the start; closing the pipe (also when the
// input fails) tells the program its input has ended.
void feedWhenMade(Fd fd, const std::function<Result<std::string_view>()>& make) {
    auto bytes = make();
    if (!bytes) return;
    std::string_view rest = *bytes;
    while (!rest.empty()) {
        ssize_t sent = ::write(fd.get(), rest.data(), rest.size());
        if (sent < 0 && errno == EINTR) continue;
        if (sent <= 0) return;  // the program stopped reading
        rest.remove_prefix(static_cast<size_t>(sent));
    }
}

int millisecondsUntil(std::optional<std::chrono::steady_clock::time_point> deadline) {
    if (!deadline) return -1;
    auto left = std::chrono::ceil<std::chrono::milliseconds>(*deadline - std::chrono::steady_clock::now());
    return static_cast<int>(std::max<long long>(0, left.count()));
}

// Wakes a poll when stop is requested.
class StopSignal {
public:
    explicit StopSignal(std::stop_token stop) {
        if (!stop.stop_possible()) return;
        auto made = makePipe();
        if (!made) return;
        pipe_ = std::move(*made);
        callback_.emplace(stop, [fd = pipe_.write.get()] {
            char byte = 1;
            [[maybe_unused]] ssize_t ignored = ::write(fd, &byte, 1);
        });
    }
    int fd() const { return pipe_.read.get(); }

private:
    Pipe pipe_;
    std::optional<std::stop_callback<std::function<void()>>> callback_;
};

}  // namespace

void endStartedPrograms() { runningPrograms().endAll(); }

Result<Completion> runCommand(const Command& command) {
    static std::once_flag ignoreBrokenPipes;
    std::call_once(ignoreBrokenPipes, [] { ::signal(SIGPIPE, SIG_IGN); });

    auto spawned = spawn(command);
    if (!spawned) return std::unexpected(spawned.error());
    Child& child = *spawned;
    runningPrograms().add(child.pid);
    if (command.belowNormalPriority) lowerPriority(child.pid);

    RunLimits limits(command);
    StopSignal stopSignal(command.stop);

    Completion completion;
    size_t written = 0;
    std::optional<std::jthread> lateFeeder;
    if (command.laterInput) lateFeeder.emplace(feedWhenMade, std::move(child.input), std::cref(command.laterInput));
    if (child.input.open()) {
        ::fcntl(child.input.get(), F_SETFL, O_NONBLOCK);
        if (command.input->empty()) child.input.reset();
    }
    bool exited = false;
    while (!exited) {
        std::array<pollfd, 5> fds{};
        size_t count = 0;
        auto watch = [&](const Fd& fd, short events) {
            if (fd.open()) fds[count++] = pollfd{fd.get(), events, 0};
        };
        watch(child.output, POLLIN);
        watch(child.errors, POLLIN);
        watch(child.input, POLLOUT);
        bool pipesOpen = count > 0;
        // The exit matters only once the pipes are done (or the tree is
        // killed), so the output is always read to its end first.
        if (!pipesOpen) watch(child.exited, POLLIN);
        if (stopSignal.fd() >= 0 && !completion.killed) fds[count++] = pollfd{stopSignal.fd(), POLLIN, 0};

        if (!pipesOpen && !child.exited.open()) break;  // no pidfd: wait below
        int timeout = completion.killed ? -1 : millisecondsUntil(limits.nextCheck());
        int ready = ::poll(fds.data(), count, timeout);
        if (ready < 0 && errno == EINTR) continue;

        if (!completion.killed && (command.stop.stop_requested() || limits.exceeded())) {
            killTree(child.pid);
            completion.killed = true;
            child.input.reset();
            continue;
        }
        for (size_t i = 0; i < count; ++i) {
            if (fds[i].revents == 0) continue;
            int fd = fds[i].fd;
            if (fd == child.output.get())
                drain(child.output, completion.output, completion.outputCut, command.onOutput);
            else if (fd == child.errors.get())
                drain(child.errors, completion.errors, completion.outputCut);
            else if (fd == child.input.get())
                feed(child.input, *command.input, written);
            else if (fd == child.exited.get())
                exited = true;
        }
    }

    runningPrograms().remove(child.pid);
    int status = 0;
    while (::waitpid(child.pid, &status, 0) < 0 && errno == EINTR) {}
    if (WIFEXITED(status)) {
        completion.exitCode = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        completion.exitCode = -1;
        completion.signal = WTERMSIG(status);
    }
    return completion;
}

}  // namespace mervo
