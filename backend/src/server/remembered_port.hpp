#pragma once

#include <memory>
#include <optional>
#include <string_view>

#include <filesystem>

#include "core/error.hpp"
#include "server/asset_server.hpp"

namespace mervo {

// The page keeps its preferences in the web engine's storage, which belongs
// to the page's origin, and the origin includes the server's port. A start
// on a new port would therefore show the page its defaults again; so the
// port of the last start is kept in the data folder and tried first.
inline constexpr std::string_view portFileName = "server-port";

// The port written in the file: decimal digits (surrounding white space
// allowed) naming a port from 1 to 65535; anything else is no port.
std::optional<int> parsePortText(std::string_view text);

// Starts the server on the remembered port, or on any free port when there
// is none or it is taken, and remembers the port it got. A port that cannot
// be remembered costs only the preferences of the next start. The port is
// kept in the data folder.
Result<std::unique_ptr<AssetServer>> startOnRememberedPort(const std::filesystem::path& dataDir, CallDispatcher calls,
                                                           AssetServer::Options options);

}  // namespace mervo
