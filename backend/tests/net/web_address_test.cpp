#include <gtest/gtest.h>

#include "net/web_address.hpp"

namespace mervo {
namespace {

TEST(ParseWebAddress, TakesAbsoluteAddressesApart) {
    struct Case {
        const char* text;
        const char* scheme;
        const char* host;
        int port;
        const char* target;
    };
    for (const Case& c : {
             Case{"https://media.test/videoplayback?id=1&x=%2F", "https", "media.test", 0, "/videoplayback?id=1&x=%2F"},
             Case{"HTTPS://Media.Test", "https", "Media.Test", 0, "/"},
             Case{"http://127.0.0.1:8080/a/b#part", "http", "127.0.0.1", 8080, "/a/b"},
             Case{"https://user:secret@host.test/", "https", "host.test", 0, "/"},
             Case{"https://[::1]:9443/x", "https", "::1", 9443, "/x"},
             Case{"https://host.test?only=query", "https", "host.test", 0, "/?only=query"},
         }) {
        auto address = parseWebAddress(c.text);
        ASSERT_TRUE(address) << c.text;
        EXPECT_EQ(address->scheme, c.scheme) << c.text;
        EXPECT_EQ(address->host, c.host) << c.text;
        EXPECT_EQ(address->port, c.port) << c.text;
        EXPECT_EQ(address->target(), c.target) << c.text;
    }
}

TEST(ParseWebAddress, RefusesWhatIsNoAbsoluteAddress) {
    for (const char* text : {"", "NA", "media.test/a", "/relative/path", "https:/one-slash", "https://",
                             "https://:443/", "https://host:0/", "https://host:65536/", "https://host:8x/",
                             "1https://host/", "https://host/a b", "https://host/a\tb", "https://[::1/"}) {
        EXPECT_FALSE(parseWebAddress(text)) << text;
    }
}

TEST(ResolveReference, FollowsRedirectLocationsLikeABrowser) {
    const char* base = "https://a.test:8443/dir/page?x=1";
    struct Case {
        const char* location;
        const char* resolved;  // "" when refused
    };
    for (const Case& c : {
             Case{"https://b.test/next", "https://b.test/next"},
             Case{"http://b.test/next", "http://b.test/next"},
             Case{"//c.test/p", "https://c.test/p"},
             Case{"/root?q=2", "https://a.test:8443/root?q=2"},
             Case{"sibling", "https://a.test:8443/dir/sibling"},
             Case{"../up/./there", "https://a.test:8443/up/there"},
             Case{"../../../above-root", "https://a.test:8443/above-root"},
             Case{"sub/", "https://a.test:8443/dir/sub/"},
             Case{"..", "https://a.test:8443/"},
             Case{"?y=2", "https://a.test:8443/dir/page?y=2"},
             Case{"#fragment", "https://a.test:8443/dir/page?x=1"},
             Case{"https://", ""},
         }) {
        auto resolved = resolveReference(base, c.location);
        EXPECT_EQ(resolved.value_or(""), c.resolved) << c.location;
    }
}

}  // namespace
}  // namespace mervo
