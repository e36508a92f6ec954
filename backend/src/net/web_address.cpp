/*
 * Takes web addresses apart and works out where a reference leads from a base address.
 * parseWebAddress cuts the text from the left, and splitAuthority then divides the authority into
 * host and port. resolveReference builds its result as text and puts it through the same parser,
 * so a resolved address is refused on the same grounds as one given directly.
 */
#include "net/web_address.hpp"

#include <charconv>
#include <vector>

#include "core/text.hpp"

namespace mervo {

namespace {

bool isSchemeStart(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

bool isSchemeCharacter(char c) {
    return isSchemeStart(c) || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
}

// The length of the scheme at the start of the text, with its ":"; 0 when
// the text does not start with one.
size_t schemeLength(std::string_view text) {
    if (text.empty() || !isSchemeStart(text.front())) return 0;
    size_t end = 1;
    while (end < text.size() && isSchemeCharacter(text[end])) ++end;
    return end < text.size() && text[end] == ':' ? end + 1 : 0;
}

bool hasSpaceOrControl(std::string_view text) {
    // The bytes are read as unsigned because a signed char would make UTF-8 bytes negative, and
    // the test below would take them for control characters.
    for (unsigned char c : text) {
        if (c <= 0x20 || c == 0x7f) return true;
    }
    return false;
}

std::optional<int> parsePort(std::string_view digits) {
    // 0 stands for no port, which is valid and also covers "host:"; nullopt is kept for a port
    // that is wrong.
    if (digits.empty()) return 0;
    int port = 0;
    auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), port);
    // from_chars stops at the first character that is not a digit, so "80x" reads as 80 and only
    // the end check refuses it.
    if (error != std::errc() || end != digits.data() + digits.size() || port < 1 || port > 65535) return std::nullopt;
    return port;
}

// Splits "host:port" (or "[v6]:port") into its parts.
bool splitAuthority(WebAddress& address) {
    std::string_view authority = address.authority;
    std::string_view portText;
    if (startsWith(authority, "[")) {
        size_t close = authority.find(']');
        if (close == std::string_view::npos) return false;
        address.host = std::string(authority.substr(1, close - 1));
        std::string_view rest = authority.substr(close + 1);
        // After the bracket only a port may follow: "[::1]:80" gives host "::1" and port 80, and
        // "[::1]x" is refused.
        if (!rest.empty() && rest.front() != ':') return false;
        portText = rest.empty() ? rest : rest.substr(1);
    } else {
        size_t colon = authority.rfind(':');
        address.host = std::string(authority.substr(0, colon));
        portText = colon == std::string_view::npos ? "" : authority.substr(colon + 1);
    }
    auto port = parsePort(portText);
    if (!port || address.host.empty()) return false;
    address.port = *port;
    return true;
}

// The path with its "." and ".." segments worked out.
std::string removeDotSegments(std::string_view path) {
    // Works as a stack: "/a/b/../c" drops b and gives "/a/c", and "/a/b/.." gives "/a/". A ".."
    // with nothing left to drop is ignored, so the path cannot climb above the root. The path must
    // start with "/", which is skipped here.
    std::vector<std::string_view> kept;
    bool directory = false;  // the path ends in a folder: keep its trailing "/"
    for (std::string_view segment : splitAll(path.substr(1), '/')) {
        directory = segment == "." || segment == "..";
        if (segment == ".") continue;
        if (segment == "..") {
            if (!kept.empty()) kept.pop_back();
            continue;
        }
        kept.push_back(segment);
    }
    std::string result;
    for (std::string_view segment : kept) result += "/" + std::string(segment);
    if (directory || result.empty()) result += "/";
    return result;
}

// The base's folder joined with a relative path.
std::string mergePaths(const std::string& basePath, std::string_view relative) {
    // Everything after the last "/" of the base is replaced: "/a/b" with "c" gives "/a/c".
    return basePath.substr(0, basePath.rfind('/') + 1) + std::string(relative);
}

}  // namespace

std::optional<WebAddress> parseWebAddress(std::string_view text) {
    if (hasSpaceOrControl(text)) return std::nullopt;
    size_t scheme = schemeLength(text);
    if (scheme == 0 || text.substr(scheme, 2) != "//") return std::nullopt;
    WebAddress address;
    address.scheme = toLowerUnicode(text.substr(0, scheme - 1));
    std::string_view rest = text.substr(scheme + 2);
    // The fragment goes first, so that a "/", "?" or "@" inside it is not taken for a part of the
    // address.
    rest = rest.substr(0, rest.find('#'));
    size_t authorityEnd = rest.find_first_of("/?");
    std::string_view authority = rest.substr(0, authorityEnd);
    // Searching only the authority leaves an "@" in the path or query alone.
    if (size_t at = authority.rfind('@'); at != std::string_view::npos) authority.remove_prefix(at + 1);
    address.authority = std::string(authority);
    if (!splitAuthority(address)) return std::nullopt;
    std::string_view pathAndQuery = authorityEnd == std::string_view::npos ? "" : rest.substr(authorityEnd);
    size_t question = pathAndQuery.find('?');
    address.path = std::string(pathAndQuery.substr(0, question));
    if (address.path.empty()) address.path = "/";
    if (question != std::string_view::npos) address.query = std::string(pathAndQuery.substr(question + 1));
    return address;
}

std::optional<std::string> resolveReference(std::string_view base, std::string_view reference) {
    auto from = parseWebAddress(base);
    if (!from) return std::nullopt;
    reference = trimSpace(reference);
    reference = reference.substr(0, reference.find('#'));
    std::string origin = from->scheme + "://" + from->authority;
    std::string resolved;
    // The order of these cases matters: "//host/x" also starts with "/" and would be read as a
    // path if it were not tested before the last case.
    if (schemeLength(reference) > 0) {
        resolved = std::string(reference);
    } else if (startsWith(reference, "//")) {
        resolved = from->scheme + ":" + std::string(reference);
    } else if (reference.empty()) {
        // A reference that was only a fragment is empty by now too, and leads to the base with its
        // query.
        resolved = origin + from->target();
    } else if (startsWith(reference, "?")) {
        resolved = origin + from->path + std::string(reference);
    } else {
        size_t question = reference.find('?');
        std::string_view path = reference.substr(0, question);
        std::string_view query = question == std::string_view::npos ? "" : reference.substr(question);
        std::string full = startsWith(path, "/") ? std::string(path) : mergePaths(from->path, path);
        resolved = origin + removeDotSegments(full) + std::string(query);
    }
    if (!parseWebAddress(resolved)) return std::nullopt;
    return resolved;
}

}  // namespace mervo
