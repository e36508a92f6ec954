#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/search_path.hpp"
#include "support/test_support.hpp"

namespace mervo {
namespace {

TEST(ExtendPath, AddsTheUserLinkFolderOnceAndSkipsARelativeHome) {
    testing::ScopedEnv home("HOME", "/home/listener");
    testing::ScopedEnv path("PATH", "/usr/bin:/bin");
    extendPath();
    extendPath();
    EXPECT_STREQ(std::getenv("PATH"), "/usr/bin:/bin:/home/listener/.local/bin");

    testing::ScopedEnv relativeHome("HOME", "listener");
    testing::ScopedEnv freshPath("PATH", "/usr/bin");
    extendPath();
    EXPECT_STREQ(std::getenv("PATH"), "/usr/bin");
}

}  // namespace
}  // namespace mervo
