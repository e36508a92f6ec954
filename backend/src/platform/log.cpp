#include "platform/log.hpp"

#include <cstdio>
#include <ctime>
#include <string>

#include "core/text.hpp"
#include "platform/system.hpp"

namespace mervo {

void logLine(std::string_view message) {
    std::time_t now = std::time(nullptr);
    std::tm local = localTime(now);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y/%m/%d %H:%M:%S ", &local);

    std::string line = stamp;
    // Messages carry outside text (a tool's output, a file name): one
    // message stays one line, whatever it holds.
    line.append(escapedForLog(message));
    line.push_back('\n');
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
}

}  // namespace mervo
