#include <windows.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <optional>
#include <set>
#include <thread>
#include <utility>

#include <fmt/format.h>

#include "platform/executable_search.hpp"
#include "platform/process.hpp"
#include "platform/windows/system_error.hpp"
#include "platform/windows/wide_text.hpp"
#include "platform/windows_command_line.hpp"

namespace mervo {

namespace {

// A handle closed when it goes out of scope.
class Handle {
public:
    Handle() = default;
    explicit Handle(HANDLE handle) : handle_(handle == INVALID_HANDLE_VALUE ? nullptr : handle) {}
    Handle(Handle&& other) noexcept : handle_(std::exchange(other.handle_, nullptr)) {}
    Handle& operator=(Handle&& other) noexcept {
        reset(std::exchange(other.handle_, nullptr));
        return *this;
    }
    ~Handle() { reset(); }

    HANDLE get() const { return handle_; }
    bool open() const { return handle_ != nullptr; }
    void reset(HANDLE handle = nullptr) {
        if (handle_) CloseHandle(handle_);
        handle_ = handle;
    }

private:
    HANDLE handle_ = nullptr;
};

Error startError(std::string_view program, DWORD error) {
    return Error(fmt::format("fork/exec {}: {}", program, systemMessage(error)));
}

// The file the program name stands for, found the way a console finds it
// (PATH and PATHEXT), except that the working directory is never searched.
Result<std::string> resolveProgram(const std::string& program) {
    auto found = locateProgram(program);
    if (found || !hasFolderPart(program, PathStyle::windows)) return found;
    return std::unexpected(startError(program, ERROR_FILE_NOT_FOUND));
}

// A pipe whose child end is inheritable and whose other end is not.
struct Pipe {
    Handle ours;
    Handle childs;
};

Result<Pipe> makePipe(bool childReads) {
    SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE read = nullptr;
    HANDLE write = nullptr;
    if (!CreatePipe(&read, &write, &inheritable, 0)) return fail("pipe: " + systemMessage(GetLastError()));
    Pipe pipe = childReads ? Pipe{Handle(write), Handle(read)} : Pipe{Handle(read), Handle(write)};
    SetHandleInformation(pipe.ours.get(), HANDLE_FLAG_INHERIT, 0);
    return pipe;
}

Result<Handle> openNullDevice() {
    SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    Handle device(
        CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inheritable, OPEN_EXISTING, 0, nullptr));
    if (!device.open()) return fail("open NUL: " + systemMessage(GetLastError()));
    return device;
}

// The handles the child inherits: exactly its three standard handles, so a
// program started at the same time on another thread never holds our pipes
// open.
class InheritedHandles {
public:
    explicit InheritedHandles(std::vector<HANDLE> handles) : handles_(std::move(handles)) {
        SIZE_T size = 0;
        InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
        storage_.resize(size);
        list_ = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(storage_.data());
        ready_ = InitializeProcThreadAttributeList(list_, 1, 0, &size) &&
                 UpdateProcThreadAttribute(list_, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, handles_.data(),
                                           handles_.size() * sizeof(HANDLE), nullptr, nullptr);
    }
    ~InheritedHandles() {
        if (list_) DeleteProcThreadAttributeList(list_);
    }
    InheritedHandles(const InheritedHandles&) = delete;
    InheritedHandles& operator=(const InheritedHandles&) = delete;

    LPPROC_THREAD_ATTRIBUTE_LIST list() const { return ready_ ? list_ : nullptr; }

private:
    std::vector<HANDLE> handles_;
    std::vector<char> storage_;
    LPPROC_THREAD_ATTRIBUTE_LIST list_ = nullptr;
    bool ready_ = false;
};

// The running child: its process, the job that holds it and everything it
// starts, and our ends of its pipes.
struct Child {
    Handle process;
    Handle job;
    Handle input;
    Handle output;
    Handle errors;

    void killTree() const {
        TerminateJobObject(job.get(), 1);
        TerminateProcess(process.get(), 1);  // in case it could not join the job
    }
};

Result<Child> spawn(const Command& command) {
    auto program = resolveProgram(command.program);
    if (!program) return std::unexpected(program.error());
    if (isBatchFile(*program)) {
        return fail(
            fmt::format("fork/exec {}: batch files are not started, since cmd.exe would read their "
                        "arguments as commands; name the program itself",
                        *program));
    }
    auto line = windowsCommandLine(*program, command.args);
    if (!line) return std::unexpected(line.error());

    auto output = makePipe(false);
    if (!output) return std::unexpected(output.error());
    std::optional<Pipe> errors;
    if (!command.mergeOutput) {
        auto made = makePipe(false);
        if (!made) return std::unexpected(made.error());
        errors = std::move(*made);
    }
    std::optional<Pipe> input;
    Handle nullDevice;
    if (command.input || command.laterInput) {
        auto made = makePipe(true);
        if (!made) return std::unexpected(made.error());
        input = std::move(*made);
    } else {
        auto opened = openNullDevice();
        if (!opened) return std::unexpected(opened.error());
        nullDevice = std::move(*opened);
    }

    HANDLE childInput = input ? input->childs.get() : nullDevice.get();
    HANDLE childOutput = output->childs.get();
    HANDLE childErrors = errors ? errors->childs.get() : childOutput;
    std::vector<HANDLE> inherited{childInput, childOutput};
    if (childErrors != childOutput) inherited.push_back(childErrors);
    InheritedHandles handleList(std::move(inherited));
    // Without the list the child would inherit every inheritable handle of
    // ours, sockets of the page's connections among them.
    if (!handleList.list()) {
        return fail(fmt::format("fork/exec {}: can't limit the handles it inherits: {}", *program,
                                systemMessage(GetLastError())));
    }

    STARTUPINFOEXW startup{};
    startup.StartupInfo.cb = sizeof startup;
    startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
    startup.StartupInfo.hStdInput = childInput;
    startup.StartupInfo.hStdOutput = childOutput;
    startup.StartupInfo.hStdError = childErrors;
    startup.lpAttributeList = handleList.list();
    // Suspended until it is in the job, so nothing it starts can escape.
    DWORD flags = CREATE_SUSPENDED | CREATE_UNICODE_ENVIRONMENT | EXTENDED_STARTUPINFO_PRESENT;
    if (command.hiddenWindow) {
        flags |= CREATE_NO_WINDOW;
        startup.StartupInfo.dwFlags |= STARTF_USESHOWWINDOW;
        startup.StartupInfo.wShowWindow = SW_HIDE;
    }
    if (command.belowNormalPriority) flags |= BELOW_NORMAL_PRIORITY_CLASS;

    Child child;
    child.job = Handle(CreateJobObjectW(nullptr, nullptr));
    std::wstring wideProgram = toWide(*program);
    std::wstring wideLine = toWide(*line);
    PROCESS_INFORMATION started{};
    if (!CreateProcessW(wideProgram.c_str(), wideLine.data(), nullptr, nullptr, TRUE, flags, nullptr, nullptr,
                        &startup.StartupInfo, &started)) {
        return std::unexpected(startError(*program, GetLastError()));
    }
    child.process = Handle(started.hProcess);
    Handle thread(started.hThread);
    if (child.job.open()) AssignProcessToJobObject(child.job.get(), child.process.get());
    ResumeThread(thread.get());

    child.output = std::move(output->ours);
    if (errors) child.errors = std::move(errors->ours);
    if (input) child.input = std::move(input->ours);
    return child;  // the child's ends close here, so its exit ends our reads
}

// Reads the pipe to its end into the buffer, showing each piece to the
// watcher when there is one.
void readToEnd(HANDLE pipe, std::string& buffer, std::atomic<bool>& cut,
               const std::function<void(std::string_view)>& watcher = {}) {
    char chunk[65536];
    DWORD got = 0;
    bool cutHere = false;
    while (ReadFile(pipe, chunk, sizeof chunk, &got, nullptr) && got > 0) {
        std::string_view piece(chunk, got);
        if (watcher) watcher(piece);
        holdOutput(buffer, piece, cutHere);
    }
    if (cutHere) cut = true;
}

void writeAll(Handle pipe, std::string_view bytes) {
    size_t written = 0;
    while (written < bytes.size()) {
        DWORD sent = 0;
        DWORD size = static_cast<DWORD>(std::min<size_t>(bytes.size() - written, 1 << 20));
        if (!WriteFile(pipe.get(), bytes.data() + written, size, &sent, nullptr)) break;  // the child stopped reading
        written += sent;
    }
}

// Reads the child's output on threads of their own and signals an event
// once every pipe has reached its end, so the wait can also watch the
// deadline and the stop request.
class OutputReaders {
public:
    OutputReaders(Child& child, Completion& completion, const std::function<void(std::string_view)>& watcher)
        : done_(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {
        remaining_ = child.errors.open() ? 2 : 1;
        threads_.emplace_back(
            [this, &child, &completion, &watcher] { read(child.output.get(), completion.output, watcher); });
        if (child.errors.open()) {
            threads_.emplace_back([this, &child, &completion] { read(child.errors.get(), completion.errors); });
        }
    }
    // Joins the readers; true when either had to drop output.
    bool finish() {
        for (std::thread& thread : threads_) thread.join();
        threads_.clear();
        return cut_;
    }
    ~OutputReaders() { finish(); }
    OutputReaders(const OutputReaders&) = delete;
    OutputReaders& operator=(const OutputReaders&) = delete;

    HANDLE done() const { return done_.get(); }

private:
    void read(HANDLE pipe, std::string& buffer, const std::function<void(std::string_view)>& watcher = {}) {
        readToEnd(pipe, buffer, cut_, watcher);
        if (--remaining_ == 0) SetEvent(done_.get());
    }

    Handle done_;
    std::atomic<int> remaining_;
    std::atomic<bool> cut_ = false;
    std::vector<std::thread> threads_;
};

// Set when stop is requested.
class StopEvent {
public:
    explicit StopEvent(std::stop_token stop) {
        if (!stop.stop_possible()) return;
        event_ = Handle(CreateEventW(nullptr, TRUE, FALSE, nullptr));
        callback_.emplace(stop, [event = event_.get()] { SetEvent(event); });
    }
    HANDLE get() const { return event_.get(); }

private:
    Handle event_;
    std::optional<std::stop_callback<std::function<void()>>> callback_;
};

DWORD millisecondsUntil(std::optional<std::chrono::steady_clock::time_point> deadline) {
    if (!deadline) return INFINITE;
    auto left = std::chrono::ceil<std::chrono::milliseconds>(*deadline - std::chrono::steady_clock::now());
    return static_cast<DWORD>(std::clamp<long long>(left.count(), 0, INFINITE - 1));
}

// True when the handle is signalled before the deadline and the stop request.
bool waitUntil(HANDLE handle, HANDLE stop, std::optional<std::chrono::steady_clock::time_point> deadline) {
    HANDLE handles[2] = {handle, stop};
    DWORD count = stop ? 2 : 1;
    return WaitForMultipleObjects(count, handles, FALSE, millisecondsUntil(deadline)) == WAIT_OBJECT_0;
}

// The jobs of the programs running now, for endStartedPrograms: the job
// object each run's program is put in would end it, and all it started,
// only when our process ends, and the orderly way out waits for the runs
// first. Never destroyed: it is used on the way out.
class RunningJobs {
public:
    void add(HANDLE job) {
        std::lock_guard lock(mutex_);
        running_.insert(job);
    }
    // Before the job's handle is closed, so every handle here is open.
    void remove(HANDLE job) {
        std::lock_guard lock(mutex_);
        running_.erase(job);
    }
    void endAll() {
        std::lock_guard lock(mutex_);
        for (HANDLE job : running_) TerminateJobObject(job, 1);
    }

private:
    std::mutex mutex_;
    std::set<HANDLE> running_;
};

RunningJobs& runningJobs() {
    static auto* jobs = new RunningJobs;
    return *jobs;
}

// A run's job listed in runningJobs while it lives.
class ListedJob {
public:
    explicit ListedJob(const Child& child) : job_(child.job.open() ? child.job.get() : nullptr) {
        if (job_) runningJobs().add(job_);
    }
    ~ListedJob() {
        if (job_) runningJobs().remove(job_);
    }
    ListedJob(const ListedJob&) = delete;
    ListedJob& operator=(const ListedJob&) = delete;

private:
    HANDLE job_;
};

}  // namespace

void endStartedPrograms() { runningJobs().endAll(); }

Result<Completion> runCommand(const Command& command) {
    auto spawned = spawn(command);
    if (!spawned) return std::unexpected(spawned.error());
    Child& child = *spawned;
    ListedJob listed(child);

    RunLimits limits(command);
    StopEvent stop(command.stop);

    Completion completion;
    std::optional<std::jthread> writer;
    if (child.input.open()) {
        writer.emplace([pipe = std::move(child.input), &command]() mutable {
            if (command.input) return writeAll(std::move(pipe), *command.input);
            // Input made after the start; closing the pipe on failure ends it.
            auto bytes = command.laterInput();
            if (bytes) writeAll(std::move(pipe), *bytes);
        });
    }
    {
        OutputReaders readers(child, completion, command.onOutput);
        // The output is read to its end first, then the exit is taken; the
        // deadline and the stop request end the whole tree at either point.
        for (HANDLE awaited : {readers.done(), child.process.get()}) {
            while (!completion.killed && !waitUntil(awaited, stop.get(), limits.nextCheck())) {
                if (!command.stop.stop_requested() && !limits.exceeded()) continue;
                child.killTree();
                completion.killed = true;
            }
            WaitForSingleObject(awaited, INFINITE);
        }
        completion.outputCut = readers.finish();
    }
    writer.reset();

    DWORD exitCode = 0;
    GetExitCodeProcess(child.process.get(), &exitCode);
    completion.exitCode = static_cast<int>(exitCode);
    return completion;
}

}  // namespace mervo
