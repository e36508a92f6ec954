#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "platform/open_file.hpp"
#include "support/test_support.hpp"

namespace mervo {
namespace {

// A connected pair of sockets; the far end reads what is sent.
struct SocketPair {
    int ends[2] = {-1, -1};
    SocketPair() { EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, ends), 0); }
    ~SocketPair() {
        for (int end : ends) ::close(end);
    }

    std::string receive(size_t count) {
        std::string bytes(count, '\0');
        size_t got = 0;
        while (got < count) {
            ssize_t n = ::read(ends[1], bytes.data() + got, count - got);
            if (n <= 0) break;
            got += static_cast<size_t>(n);
        }
        bytes.resize(got);
        return bytes;
    }
};

TEST(OpenFile, SendsTheSliceAskedFor) {
    testing::TempDir folder;
    testing::writeFile(folder / "song", "0123456789");
    auto file = OpenFile::open(folder / "song");
    ASSERT_TRUE(file);
    SocketPair pair;
    EXPECT_EQ((*file)->sendSome(static_cast<std::uintptr_t>(pair.ends[0]), 3, 4), 4);
    EXPECT_EQ(pair.receive(4), "3456");
}

// A socket that takes less than asked makes a short send, which the caller
// goes on from.
TEST(OpenFile, SendsWhatTheSocketTakes) {
    testing::TempDir folder;
    std::string bytes(4 << 20, 'x');
    testing::writeFile(folder / "song", bytes);
    auto file = OpenFile::open(folder / "song");
    ASSERT_TRUE(file);
    SocketPair pair;
    ::fcntl(pair.ends[0], F_SETFL, ::fcntl(pair.ends[0], F_GETFL) | O_NONBLOCK);
    std::int64_t sent = (*file)->sendSome(static_cast<std::uintptr_t>(pair.ends[0]), 0, bytes.size());
    EXPECT_GT(sent, 0);
    EXPECT_LT(sent, static_cast<std::int64_t>(bytes.size()));
}

// A file cut short after it was opened ends early: the caller learns of it
// instead of waiting for bytes that will not come.
TEST(OpenFile, AFileCutShortSendsNothingPastItsEnd) {
    testing::TempDir folder;
    testing::writeFile(folder / "song", std::string(1000, 'x'));
    auto file = OpenFile::open(folder / "song");
    ASSERT_TRUE(file);
    std::filesystem::resize_file(folder / "song", 10);
    SocketPair pair;
    EXPECT_EQ((*file)->sendSome(static_cast<std::uintptr_t>(pair.ends[0]), 100, 900), 0);
    EXPECT_EQ((*file)->stamp().size, 1000u);
}

}  // namespace
}  // namespace mervo
