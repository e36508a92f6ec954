#include "core/thread_group.hpp"

#include <utility>

namespace mervo {

ThreadGroup::~ThreadGroup() { stopAndJoin(); }

void ThreadGroup::start(std::function<void()> work) {
    std::lock_guard lock(mutex_);
    if (stopped_) return;
    joinFinished();
    Member& member = members_.emplace_back();
    member.thread = std::thread([work = std::move(work), &finished = member.finished] {
        work();
        finished = true;
    });
}

void ThreadGroup::joinFinished() {
    // A finished member has left its work and only returns now: the join is
    // at once. The calling thread, when it is a member, is not finished.
    std::erase_if(members_, [](Member& member) {
        if (!member.finished) return false;
        member.thread.join();
        return true;
    });
}

void ThreadGroup::stopAndJoin() {
    std::list<Member> leaving;
    {
        std::lock_guard lock(mutex_);
        stopped_ = true;
        leaving = std::move(members_);
    }
    // Joined outside the lock: a member may still call start, which then
    // starts nothing.
    for (Member& member : leaving) member.thread.join();
}

}  // namespace mervo
