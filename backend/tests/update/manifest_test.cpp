/*
 * Checks how the manifest's address is built and how the version is read from a project
 * description.
 */
#include <gtest/gtest.h>

#include "core/constants.hpp"
#include "update/project_description.hpp"
#include "update/self_update.hpp"

namespace mervo {
namespace {

TEST(ManifestAddress, PutsTheQueryInKeyOrderEscaped) {
    EXPECT_EQ(manifestAddress("https://u.example", "windows", "0.1.0"),
              "https://u.example/manifest?platform=windows&v=0.1.0");
    // A space becomes a plus, the reserved characters become percent escapes, and ü becomes its
    // two UTF-8 bytes, C3 and BC.
    EXPECT_EQ(manifestAddress("https://u.example", "mac os", "1.0&x=2/ü"),
              "https://u.example/manifest?platform=mac+os&v=1.0%26x%3D2%2F%C3%BC");
    EXPECT_EQ(queryEscape("A-z_0.9~"), "A-z_0.9~");
}

TEST(CurrentVersion, ReadsInfoProductVersionElseNothing) {
    EXPECT_EQ(currentVersion(projectDescription()), appVersion);
    struct Case {
        const char* document;
        const char* version;
    } cases[] = {
        {R"({"info":{"productVersion":"1.2.3"}})", "1.2.3"},
        {R"({"info":{"productName":"Mervo"}})", ""},
        {R"({"info":{"productVersion":7}})", ""},
        {R"({"name":"Mervo"})", ""},
        {R"(["info"])", ""},
        {"{not json", ""},
    };
    // A missing member, a wrong type and broken JSON all have to give an empty text, not an
    // exception.
    for (const Case& c : cases) EXPECT_EQ(currentVersion(c.document), c.version) << c.document;
}

}  // namespace
}  // namespace mervo
