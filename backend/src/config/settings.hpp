#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace mervo {

// Addresses the program talks to. Each has a built-in value and an
// environment override so tests can point it at a host on loopback.
std::string thumbnailBase();  // MERVO_THUMBNAIL_BASE
// A video's watch page: MERVO_WATCH_BASE + "/watch?v=<id>".
std::string watchAddress(std::string_view id);
std::string updateServerAddress();  // MERVO_UPDATE_SERVER
std::string updatePublicKey();      // MERVO_UPDATE_PUBLIC_KEY
std::string extraCACertsFile();     // MERVO_EXTRA_CA_CERTS, "" when unset

// A file that the page's server appends one line to per answered request
// ("GET /audio/<id> bytes=0- 206"), for finding out what the web engine
// asked for; "" (no log) when unset.
std::string requestLogFile();  // MERVO_REQUEST_LOG

// The disk that streamed songs may take together, in bytes: a whole number
// in MERVO_STREAM_CACHE_LIMIT, else the given default.
std::uint64_t streamDiskLimit(std::uint64_t byDefault);

}  // namespace mervo
