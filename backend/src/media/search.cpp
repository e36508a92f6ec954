#include "media/search.hpp"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <string>

#include <fmt/format.h>

#include "core/app.hpp"
#include "core/constants.hpp"
#include "core/settings.hpp"
#include "core/text.hpp"

namespace mervo {

namespace {

// Reads a decimal number (fractions and exponents allowed) that must fill the
// whole field; anything else, yt-dlp's NA included, counts as 0.
double readLength(std::string_view field) {
    std::string text(field);
    if (text.empty()) return 0;
    char* end = nullptr;
    errno = 0;
    double value = std::strtod(text.c_str(), &end);
    if (end != text.c_str() + text.size() || errno == ERANGE || std::isnan(value) || std::isinf(value)) return 0;
    // strtod would also read hexadecimal numbers.
    if (text.find_first_of("xX") != std::string::npos) return 0;
    return value;
}

std::vector<std::string_view> splitFields(std::string_view line) {
    std::vector<std::string_view> fields;
    while (fields.size() < 3) {
        size_t tab = line.find('\t');
        if (tab == std::string_view::npos) break;
        fields.push_back(line.substr(0, tab));
        line.remove_prefix(tab + 1);
    }
    fields.push_back(line);
    return fields;
}

}  // namespace

std::vector<Song> parseSearchResults(std::string_view output, std::string_view thumbnailBase) {
    std::vector<Song> songs;
    for (std::string_view line : splitAll(trimSpace(output), '\n')) {
        auto fields = splitFields(line);
        if (fields.size() != 4 || !isVideoID(fields[0])) continue;
        double length = readLength(fields[3]);
        if (length == 0) continue;
        std::string id(fields[0]);
        songs.push_back(Song{
            .id = id,
            .title = std::string(fields[1]),
            .artist = std::string(fields[2]),
            .duration = static_cast<std::int64_t>(std::trunc(length)),
            .image = fmt::format("{}/vi/{}/hqdefault.jpg", thumbnailBase, id),
        });
    }
    return songs;
}

Result<std::vector<Song>> App::search(const std::string& query, int count) {
    std::string_view trimmed = trimSpace(query);
    if (trimmed.empty()) return std::vector<Song>{};
    auto output = ytdlp({"--flat-playlist", "--print", "%(id)s\t%(title)s\t%(channel)s\t%(duration)s",
                         fmt::format("ytsearch{}:{}", count, trimmed)});
    if (!output) return std::unexpected(output.error());
    return parseSearchResults(*output, thumbnailBase());
}

Result<std::vector<Song>> App::Search(const std::string& query) { return search(query, 15); }

}  // namespace mervo
