/*
 * Checks reading whole files and writing them through OutputFile, against real files in a
 * temporary folder. Contents must come back byte for byte, and failures must carry the operation,
 * the path and the system's own text.
 */
#include <gtest/gtest.h>

#include <tuple>

#include "platform/files.hpp"
#include "support/test_support.hpp"

namespace mervo {
namespace {

TEST(ReadWholeFile, ReadsEveryByteWhateverSizeTheSystemReports) {
    testing::TempDir dir;
    // 196615 bytes, 7 more than three blocks of 65536, so reading in blocks of that size must also
    // handle a short last one.
    std::string content(3 * 65536 + 7, '\0');
    for (size_t i = 0; i < content.size(); ++i) content[i] = static_cast<char>(i * 31 % 256);
    testing::writeFile(dir.path() / "big", content);
    auto big = readWholeFile(dir.path() / "big");
    ASSERT_TRUE(big) << big.error().message();
    EXPECT_EQ(*big, content);

    testing::writeFile(dir.path() / "empty", "");
    // The fallback text tells a failed read apart from an empty file, which must succeed.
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

TEST(OutputFile, WritesTruncatesAndAppends) {
    testing::TempDir dir;
    std::filesystem::path path = dir.path() / "out";
    testing::writeFile(path, "old content");
    // The order matters: "wb" must discard "old content", and "ab" then adds to what the first
    // round wrote.
    for (auto [mode, piece, expected] :
         {std::tuple{"wb", "first", "first"}, std::tuple{"ab", " second", "first second"}}) {
        auto file = OutputFile::open(path, mode);
        ASSERT_TRUE(file) << file.error().message();
        ASSERT_TRUE(file->write(piece));
        // Closing before the file is read back makes sure no bytes are still waiting in a buffer.
        ASSERT_TRUE(file->close());
        EXPECT_EQ(readWholeFile(path).value_or("not read"), expected) << mode;
    }
}

TEST(OutputFile, AFolderThatIsMissingIsTheSystemsError) {
    testing::TempDir dir;
    std::filesystem::path path = dir.path() / "absent" / "out";
    // Opening for writing creates the file but not its missing parent folder, so the error already
    // appears here.
    auto file = OutputFile::open(path, "wb");
    ASSERT_FALSE(file);
    EXPECT_TRUE(file.error().message().starts_with("open " + path.string() + ": ")) << file.error().message();
#if !defined(_WIN32)
    EXPECT_TRUE(file.error().message().ends_with(": No such file or directory"));
#endif
}

}  // namespace
}  // namespace mervo
