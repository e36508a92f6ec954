/*
 * Gets the address of a video's audio, and the headers to request it with, by running yt-dlp and
 * reading what it prints. The parser depends on the order of the two --print arguments: address
 * first, headers after it. Failure to run the tool or a bad address ends the resolution with an
 * error, while unreadable headers become an empty map.
 */
#include "stream/resolve.hpp"

#include <utf8proc.h>
#include <nlohmann/json.hpp>

#include "config/settings.hpp"
#include "core/constants.hpp"
#include "media/cookies.hpp"
#include "media/ytdlp.hpp"
#include "net/web_address.hpp"

namespace mervo {

namespace {

bool isUnicodeSpace(utf8proc_int32_t codepoint) {
    // Tab to carriage return and 0x85 are control characters to Unicode, outside the separator
    // categories tested below, so they are named here.
    if (codepoint == ' ' || (codepoint >= '\t' && codepoint <= '\r') || codepoint == 0x85) return true;
    auto category = utf8proc_category(codepoint);
    return category == UTF8PROC_CATEGORY_ZS || category == UTF8PROC_CATEGORY_ZL || category == UTF8PROC_CATEGORY_ZP;
}

// Trims white space as Unicode defines it, not only ASCII's: the tool's
// output is text in whatever the console's encoding made of it.
std::string_view trimUnicodeSpace(std::string_view text) {
    auto bytes = reinterpret_cast<const utf8proc_uint8_t*>(text.data());
    size_t start = 0;
    while (start < text.size()) {
        utf8proc_int32_t codepoint = -1;
        auto length = utf8proc_iterate(bytes + start, static_cast<utf8proc_ssize_t>(text.size() - start), &codepoint);
        // Bytes that are not valid UTF-8 give a negative length; trimming stops there and keeps
        // them.
        if (length <= 0 || !isUnicodeSpace(codepoint)) break;
        start += static_cast<size_t>(length);
    }
    size_t end = text.size();
    while (end > start) {
        // Steps back over continuation bytes to the character's first byte. A no-break space, C2
        // A0, is found from A0 back to C2, and its decoded length of 2 must reach exactly to end.
        size_t lead = end - 1;
        while (lead > start && (static_cast<unsigned char>(text[lead]) & 0xC0) == 0x80) --lead;
        utf8proc_int32_t codepoint = -1;
        auto length = utf8proc_iterate(bytes + lead, static_cast<utf8proc_ssize_t>(end - lead), &codepoint);
        if (length != static_cast<utf8proc_ssize_t>(end - lead) || !isUnicodeSpace(codepoint)) break;
        end = lead;
    }
    return text.substr(start, end - start);
}

bool isHttpsAddress(std::string_view line) {
    auto address = parseWebAddress(line);
    return address && address->scheme == "https";
}

std::map<std::string, std::string> parseHeaders(std::string_view text) {
    std::map<std::string, std::string> headers;
    // With exceptions off, bad or empty text gives a discarded value, which is not an object and
    // so yields no headers.
    auto json = nlohmann::json::parse(text, nullptr, false);
    if (!json.is_object()) return headers;
    for (const auto& [name, value] : json.items()) {
        // One value that is not a string drops all the headers, not just its own.
        if (!value.is_string()) return {};
        headers[name] = value.get<std::string>();
    }
    return headers;
}

}  // namespace

std::vector<std::string> resolveArguments(const std::string& id) {
    return {"-f",
            "bestaudio[ext=" + std::string(audioExt) + "]",
            "--socket-timeout",
            "15",
            "--print",
            "%(url)s",
            "--print",
            "%(http_headers)j",
            watchAddress(id)};
}

Result<streamSrc> parseStreamSrc(std::string_view output) {
    std::string_view text = trimUnicodeSpace(output);
    size_t lineEnd = text.find('\n');
    std::string addressLine(outputLines(text).front());
    if (!isHttpsAddress(addressLine)) return fail("yt-dlp returned no stream URL");
    // Without a second line the text is empty, which parseHeaders turns into no headers.
    std::string_view headersText = lineEnd == std::string_view::npos ? "" : text.substr(lineEnd + 1);
    return streamSrc{std::move(addressLine), parseHeaders(headersText)};
}

Result<streamSrc> resolveWithYtdlp(const std::string& program, const std::string& id,
                                   std::chrono::steady_clock::duration timeLimit) {
    // A resolution that times out fails like any other, so the cache
    // replaces its entry at the next request.
    auto output = runYtdlpWithCookies(program, resolveArguments(id), {.total = timeLimit});
    if (!output) return std::unexpected(output.error());
    return parseStreamSrc(*output);
}

}  // namespace mervo
