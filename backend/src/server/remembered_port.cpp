/*
 * Ties one start of the server to the next through a small text file holding a port number. The
 * file is read before the start to choose the first port to try, and written after it with the
 * port the server really got.
 */
#include "server/remembered_port.hpp"

#include <charconv>
#include <string>

#include "core/text.hpp"
#include "platform/files.hpp"
#include "platform/log.hpp"

namespace mervo {

std::optional<int> parsePortText(std::string_view text) {
    text = trimSpace(text);
    int port = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), port);
    // from_chars stops at the first character that isn't a digit, so the end check refuses
    // "8080x", while "-1" parses and falls to the range check.
    if (error != std::errc{} || end != text.data() + text.size() || port < 1 || port > 65535) return std::nullopt;
    return port;
}

Result<std::unique_ptr<AssetServer>> startOnRememberedPort(const std::filesystem::path& dataDir, CallDispatcher calls,
                                                           AssetServer::Options options) {
    std::filesystem::path file = dataDir / portFileName;
    std::optional<int> remembered;
    if (Result<std::string> text = readWholeFile(file)) remembered = parsePortText(*text);
    if (remembered) {
        options.port = *remembered;
        // Whatever made this start fail, the next attempt asks for port 0, which lets the system
        // pick a free one.
        if (auto started = AssetServer::start(calls, options)) return started;
    }
    options.port = 0;
    auto started = AssetServer::start(calls, options);
    if (!started) return started;
    // Written only now because port() knows the number the system picked. A failed write is logged
    // and the running server is still returned.
    if (Status kept = writeFileSynced(file, std::to_string((*started)->port()) + "\n", 0644); !kept) {
        logf("can't remember the server's port: {}", kept.error().message());
    }
    return started;
}

}  // namespace mervo
