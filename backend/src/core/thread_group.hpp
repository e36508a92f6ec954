#pragma once

#include <atomic>
#include <functional>
#include <list>
#include <mutex>
#include <thread>

namespace mervo {

// Threads that belong to one owner and end before it does: the group joins
// every thread it started when it goes (or on stopAndJoin). A thread that
// has finished is joined at the next start, so a long-lived group holds only
// the threads still running. Any thread may start one, a thread of the group
// too.
class ThreadGroup {
public:
    ThreadGroup() = default;
    ~ThreadGroup();
    ThreadGroup(const ThreadGroup&) = delete;
    ThreadGroup& operator=(const ThreadGroup&) = delete;

    // Runs the work on a thread of its own; nothing once the group has been
    // stopped, since no one would join it.
    void start(std::function<void()> work);
    // Starts no more threads and waits for every one the group has: their
    // work must end by itself, since the group cannot interrupt it. Never
    // called from a thread of the group.
    void stopAndJoin();

private:
    struct Member {
        std::thread thread;
        std::atomic<bool> finished{false};
    };

    void joinFinished();

    std::mutex mutex_;  // guards members_ and stopped_
    std::list<Member> members_;
    bool stopped_ = false;
};

}  // namespace mervo
