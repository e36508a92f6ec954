#include <gtest/gtest.h>

#include "platform/navigation.hpp"

namespace mervo {
namespace {

constexpr std::string_view origin = "http://127.0.0.1:8123";

TEST(Navigation, StaysOnlyOnThePageOrigin) {
    struct Case {
        std::string_view address;
        NavigationVerdict verdict;
    };
    for (const Case& c : std::initializer_list<Case>{
             {"http://127.0.0.1:8123", NavigationVerdict::stay},
             {"http://127.0.0.1:8123/", NavigationVerdict::stay},
             {"http://127.0.0.1:8123/#token=abc", NavigationVerdict::stay},
             {"http://127.0.0.1:8123?x=1", NavigationVerdict::stay},
             // Same text as a prefix, but another port or host.
             {"http://127.0.0.1:81234/", NavigationVerdict::openOutside},
             {"http://127.0.0.1:8123.evil.example/", NavigationVerdict::openOutside},
             {"http://127.0.0.1:8123@evil.example/", NavigationVerdict::openOutside},
             {"https://127.0.0.1:8123/", NavigationVerdict::openOutside},
             {"http://localhost:8123/", NavigationVerdict::openOutside},
             {"https://exportify.example/", NavigationVerdict::openOutside},
             {"HTTPS://Example.org/Path", NavigationVerdict::openOutside},
             // Never handed to the system: it would open files or start programs.
             {"file:///etc/passwd", NavigationVerdict::refuse},
             {"javascript:alert(1)", NavigationVerdict::refuse},
             {"ms-settings:", NavigationVerdict::refuse},
             {"about:blank", NavigationVerdict::refuse},
             {"", NavigationVerdict::refuse},
             // Line breaks, spaces or nothing after the scheme: not an address.
             {"http://\nfile:///etc/passwd", NavigationVerdict::refuse},
             {"https://example.org/\r\nx", NavigationVerdict::refuse},
             {"https://example.org/a b", NavigationVerdict::refuse},
             {"http://", NavigationVerdict::refuse},
         }) {
        EXPECT_EQ(judgeNavigation(c.address, origin), c.verdict) << c.address;
    }
}

TEST(Navigation, OpensOnlyWebAddresses) {
    EXPECT_TRUE(checkOpenableAddress("https://example.org/a?b"));
    Status refused = checkOpenableAddress("file:///home/me/x.desktop");
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message(),
              "can't open \"file:///home/me/x.desktop\": only http and https addresses are opened");
}

}  // namespace
}  // namespace mervo
