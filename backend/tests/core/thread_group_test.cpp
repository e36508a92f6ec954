/*
 * Checks that a ThreadGroup waits for its work, whether it is stopped explicitly or destroyed, and
 * takes no work after that. Short sleeps keep the work running when the wait begins.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "core/thread_group.hpp"

namespace mervo {
namespace {

using namespace std::chrono_literals;

TEST(ThreadGroup, StopAndJoinWaitsForWorkStillRunning) {
    std::atomic<bool> done{false};
    ThreadGroup group;
    group.start([&done] {
        std::this_thread::sleep_for(50ms);
        done = true;
    });
    group.stopAndJoin();
    EXPECT_TRUE(done);
}

TEST(ThreadGroup, WorkThatAMemberStartsIsJoinedToo) {
    std::atomic<int> finished{0};
    {
        ThreadGroup group;
        group.start([&] {
            group.start([&] {
                std::this_thread::sleep_for(50ms);
                ++finished;
            });
            ++finished;
        });
        // Once the first has started the second, the group holds both.
        while (finished == 0) std::this_thread::yield();
    }
    // Only the end of the block lies between the loop and this check, so the destructor must have
    // joined the inner thread too.
    EXPECT_EQ(finished, 2);
}

TEST(ThreadGroup, StartsNothingOnceStopped) {
    std::atomic<bool> ran{false};
    ThreadGroup group;
    group.stopAndJoin();
    // Work offered after the stop is dropped quietly. The second stopAndJoin would wait for it,
    // had it been started.
    group.start([&ran] { ran = true; });
    group.stopAndJoin();
    EXPECT_FALSE(ran);
}

}  // namespace
}  // namespace mervo
