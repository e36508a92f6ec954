#include <gtest/gtest.h>

#include "platform/files.hpp"
#include "support/test_support.hpp"

namespace mervo {
namespace {

TEST(ReadWholeFile, ReadsEveryByteWhateverSizeTheSystemReports) {
    testing::TempDir dir;
    std::string content(3 * 65536 + 7, '\0');
    for (size_t i = 0; i < content.size(); ++i) content[i] = static_cast<char>(i * 31 % 256);
    testing::writeFile(dir.path() / "big", content);
    auto big = readWholeFile(dir.path() / "big");
    ASSERT_TRUE(big) << big.error().message();
    EXPECT_EQ(*big, content);

    testing::writeFile(dir.path() / "empty", "");
    EXPECT_EQ(readWholeFile(dir.path() / "empty").value_or("not read"), "");

#if defined(__linux__)
    // The system says 0 bytes; the text is there all the same.
    auto status = readWholeFile("/proc/self/status");
    ASSERT_TRUE(status);
    EXPECT_NE(status->find("VmRSS:"), std::string::npos);
#endif
}

TEST(ReadWholeFile, AMissingFileIsTheSystemsError) {
    testing::TempDir dir;
    auto missing = readWholeFile(dir.path() / "absent");
    ASSERT_FALSE(missing);
    EXPECT_TRUE(missing.error().message().starts_with("open " + (dir.path() / "absent").string() + ": "))
        << missing.error().message();
#if !defined(_WIN32)
    EXPECT_TRUE(missing.error().message().ends_with(": No such file or directory"));
#endif
}

}  // namespace
}  // namespace mervo
