#include <gtest/gtest.h>

#include "platform/process.hpp"

namespace mervo {
namespace {

TEST(Completion, StatusTextReadsLikeTheSystemWroteIt) {
    struct Case {
        Completion completion;
        const char* text;
    };
    for (const Case& c : {
             Case{{.exitCode = 1}, "exit status 1"},
             Case{{.exitCode = 255}, "exit status 255"},
             // Windows exit codes are unsigned; the large ones are status codes.
             Case{{.exitCode = static_cast<int>(0xC0000005u)}, "exit status 0xc0000005"},
             Case{{.exitCode = -1, .signal = 9}, "signal: killed"},
             Case{{.exitCode = -1, .signal = 15}, "signal: terminated"},
             Case{{.exitCode = -1, .signal = 6}, "signal: 6"},
         }) {
        EXPECT_EQ(c.completion.statusText(), c.text);
    }
}

}  // namespace
}  // namespace mervo
