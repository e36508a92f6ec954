/*
 * Checks, from a table of texts and expected results, that a port is read from 1 to 65535, with
 * surrounding whitespace ignored and signs, trailing characters and overlong numbers refused.
 */
#include <gtest/gtest.h>

#include "server/remembered_port.hpp"

namespace mervo {
namespace {

TEST(RememberedPort, ReadsOnlyAWholePortNumber) {
    struct Case {
        std::string_view text;
        // Empty where the text must be refused.
        std::optional<int> port;
    } cases[] = {
        {"49152\n", 49152},      {" 8080 ", 8080},      {"1", 1},
        {"65535", 65535},        {"", std::nullopt},    {"0", std::nullopt},
        {"65536", std::nullopt}, {"-1", std::nullopt},  {"+80", std::nullopt},
        {"80x", std::nullopt},   {"8 0", std::nullopt}, {"99999999999", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(parsePortText(c.text), c.port) << '"' << c.text << '"';
}

}  // namespace
}  // namespace mervo
