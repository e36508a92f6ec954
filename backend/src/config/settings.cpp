/*
 * Looks settings up in the environment on each call and keeps nothing between calls. The addresses
 * and the key have a built-in value to fall back on, the two file names do not.
 */
#include "config/settings.hpp"
#include "platform/environment.hpp"

#include <charconv>

namespace mervo {

std::string thumbnailBase() { return envOr("MERVO_THUMBNAIL_BASE", "https://i.ytimg.com"); }

std::string watchAddress(std::string_view id) {
    return envOr("MERVO_WATCH_BASE", "https://www.youtube.com") + "/watch?v=" + std::string(id);
}

std::string updateServerAddress() { return envOr("MERVO_UPDATE_SERVER", "https://updates.mervo.app"); }

std::string updatePublicKey() {
    // The release key's public point; the private half never enters the repository.
    return envOr("MERVO_UPDATE_PUBLIC_KEY",
                 "BAuiwPm3L3Y/lQPL2+ABcAgMlbzGv2rl/X8AWSaK0ZeGv6BzJ/gI/CyzOZYIog/P/C/cj91AtDUUh1OWelTF1O4=");
}

std::string extraCACertsFile() { return getEnv("MERVO_EXTRA_CA_CERTS"); }

std::string requestLogFile() { return getEnv("MERVO_REQUEST_LOG"); }

std::uint64_t streamDiskLimit(std::uint64_t byDefault) {
    std::string text = getEnv("MERVO_STREAM_CACHE_LIMIT");
    std::uint64_t limit = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), limit);
    // The whole text must be one decimal number: "12MB" stops at "M", "-1" and " 5" do not parse,
    // and a number past 64 bits reports an error, so all of these give the default. "0" is
    // accepted as a limit of zero.
    if (text.empty() || error != std::errc() || end != text.data() + text.size()) return byDefault;
    return limit;
}

}  // namespace mervo
