#include <gtest/gtest.h>

#include "platform/environment.hpp"
#include "platform/search_path.hpp"
#include "support/test_support.hpp"

namespace mervo {
namespace {

constexpr const char* userLinks = R"(C:\Users\Ann\AppData\Local\Microsoft\WinGet\Links)";
constexpr const char* machineLinks = R"(C:\Program Files\WinGet\Links)";

class ExtendPathWindows : public ::testing::Test {
protected:
    testing::ScopedEnv local_{"LOCALAPPDATA", R"(C:\Users\Ann\AppData\Local)"};
    testing::ScopedEnv programs_{"ProgramFiles", R"(C:\Program Files)"};
};

TEST_F(ExtendPathWindows, AppendsEachMissingFolderOnce) {
    struct Case {
        const char* name;
        std::string path;
        std::string extended;
    };
    std::string ending = std::string(";") + machineLinks;
    for (const Case& c : {
             Case{"empty", "", std::string(";") + userLinks + ending},
             Case{"other case, slashes, trailing separator",
                  R"(C:\Windows;c:/users/ann/appdata/local/microsoft/winget/links/)",
                  R"(C:\Windows;c:/users/ann/appdata/local/microsoft/winget/links/)" + ending},
             Case{"quoted entry", std::string(R"(C:\Windows;")") + machineLinks + "\"",
                  std::string(R"(C:\Windows;")") + machineLinks + "\";" + userLinks},
         }) {
        testing::ScopedEnv path("PATH", c.path);
        extendPath();
        EXPECT_EQ(getEnv("PATH"), c.extended) << c.name;
        extendPath();
        EXPECT_EQ(getEnv("PATH"), c.extended) << c.name << ", second run";
    }
}

TEST_F(ExtendPathWindows, KeepsTextThatIsNotAscii) {
    testing::ScopedEnv local("LOCALAPPDATA", R"(C:\Users\Zoë\AppData\Local)");
    testing::ScopedEnv path("PATH", R"(C:\Tools\Müsik)");
    extendPath();
    EXPECT_EQ(getEnv("PATH"),
              std::string(R"(C:\Tools\Müsik;C:\Users\Zoë\AppData\Local\Microsoft\WinGet\Links;)") + machineLinks);
}

}  // namespace
}  // namespace mervo
