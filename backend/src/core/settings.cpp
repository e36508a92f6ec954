/*
 * Reads the program's addresses, key and certificate file from the environment. Lookups with a
 * built-in value go through envOr and the others through getEnv, so no caller handles a null
 * pointer.
 */
#include "core/settings.hpp"

#include <cstdlib>

namespace mervo {

std::string getEnv(const char* name) {
    const char* value = std::getenv(name);
    // Unset and empty both come out as "", since a string can't be built from null.
    return value ? std::string(value) : std::string();
}

std::string envOr(const char* name, std::string fallback) {
    std::string value = getEnv(name);
    // A variable set to "" therefore gets the fallback too.
    return value.empty() ? fallback : value;
}

std::string thumbnailBase() { return envOr("MERVO_THUMBNAIL_BASE", "https://i.ytimg.com"); }

std::string watchBase() { return envOr("MERVO_WATCH_BASE", "https://www.youtube.com"); }

std::string updateServerAddress() { return envOr("MERVO_UPDATE_SERVER", "https://updates.mervo.app"); }

std::string updatePublicKey() {
    // The release key's public point; the private half never enters the repository.
    return envOr("MERVO_UPDATE_PUBLIC_KEY",
                 "BAuiwPm3L3Y/lQPL2+ABcAgMlbzGv2rl/X8AWSaK0ZeGv6BzJ/gI/CyzOZYIog/P/C/cj91AtDUUh1OWelTF1O4=");
}

std::string extraCACertsFile() { return getEnv("MERVO_EXTRA_CA_CERTS"); }

}  // namespace mervo
