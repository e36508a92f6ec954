#include <gtest/gtest.h>

#include "platform/search_path.hpp"
#include "support/test_support.hpp"

namespace mervo {
namespace {

constexpr auto windows = PathStyle::windows;
constexpr auto posix = PathStyle::posix;

TEST(SplitSearchPath, WindowsQuotesMayHoldSeparators) {
    EXPECT_EQ(splitSearchPath(R"(C:\a;"C:\b;c";;D:\d)", windows),
              (std::vector<std::string>{R"(C:\a)", R"(C:\b;c)", "", R"(D:\d)"}));
    EXPECT_TRUE(splitSearchPath("", windows).empty());
    EXPECT_EQ(splitSearchPath("/usr/bin:/bin", posix), (std::vector<std::string>{"/usr/bin", "/bin"}));
}

TEST(CleanPath, WindowsRules) {
    struct Case {
        const char* path;
        const char* cleaned;
    };
    for (const Case& c : {
             Case{R"(C:\Users\me\)", R"(C:\Users\me)"},
             Case{"C:/Users//me/./x/..", R"(C:\Users\me)"},
             Case{R"(C:\)", R"(C:\)"},
             Case{"C:/", R"(C:\)"},
             Case{R"(C:\..\x)", R"(C:\x)"},
             Case{"C:", "C:."},
             Case{R"(\\host\share\dir\)", R"(\\host\share\dir)"},
             Case{R"(a\..\..\b)", R"(..\b)"},
             Case{"", "."},
         }) {
        EXPECT_EQ(cleanPath(c.path, windows), c.cleaned) << c.path;
    }
}

TEST(CleanPath, PosixRules) {
    EXPECT_EQ(cleanPath("/usr//local/./bin/", posix), "/usr/local/bin");
    EXPECT_EQ(cleanPath("/../x", posix), "/x");
    EXPECT_EQ(cleanPath("/", posix), "/");
    EXPECT_EQ(cleanPath("a\\b", posix), "a\\b");
}

const std::string userLinks = R"(C:\Users\Åsa\AppData\Local\Microsoft\WinGet\Links)";
const std::string machineLinks = R"(C:\Program Files\WinGet\Links)";

TEST(ExtendedSearchPath, DoesNotAppendAFolderAlreadyThereInAnotherForm) {
    for (const char* present :
         {R"(c:\users\åsa\appdata\local\microsoft\winget\links)", "C:/Users/Åsa/AppData/Local/Microsoft/WinGet/Links",
          R"(C:\Users\Åsa\AppData\Local\Microsoft\WinGet\Links\)",
          R"("C:\Users\Åsa\AppData\Local\Microsoft\WinGet\Links")"}) {
        std::string searchPath = std::string(R"(C:\Windows;)") + present;
        EXPECT_EQ(extendedSearchPath(searchPath, {userLinks, machineLinks}, windows), searchPath + ";" + machineLinks)
            << present;
    }
}

TEST(ExtendedSearchPath, EmptyPathAndSecondRun) {
    std::string once = extendedSearchPath("", {userLinks, machineLinks}, windows);
    EXPECT_EQ(once, ";" + userLinks + ";" + machineLinks);
    EXPECT_EQ(extendedSearchPath(once, {userLinks, machineLinks}, windows), once);
    // An empty POSIX entry would mean the working directory.
    EXPECT_EQ(extendedSearchPath("", {"/home/me/.local/bin"}, posix), "/home/me/.local/bin");
    EXPECT_EQ(extendedSearchPath("/bin", {"/home/me/.local/bin"}, posix), "/bin:/home/me/.local/bin");
}

TEST(IsAbsolute, OnlyRootedPathsCount) {
    EXPECT_TRUE(isAbsolute(R"(C:\Users)", windows));
    EXPECT_TRUE(isAbsolute(R"(\\host\share)", windows));
    EXPECT_FALSE(isAbsolute("C:Users", windows));
    EXPECT_FALSE(isAbsolute(R"(Users\me)", windows));
    EXPECT_FALSE(isAbsolute("", windows));
    EXPECT_TRUE(isAbsolute("/home", posix));
    EXPECT_FALSE(isAbsolute("home", posix));
}

}  // namespace
}  // namespace mervo
