#include "media/search.hpp"

#include <charconv>
#include <cmath>
#include <limits>
#include <string>

#include <fmt/format.h>

#include "config/settings.hpp"
#include "core/constants.hpp"
#include "core/text.hpp"
#include "media/ytdlp.hpp"

namespace mervo {

namespace {

// Reads a decimal number (fractions and exponents allowed) that must fill the
// whole field; anything else, yt-dlp's NA included, counts as 0. The point
// is a point whatever the locale: a window toolkit sets the process's locale
// from the environment, and a comma-decimal one must not drop every result.
double readLength(std::string_view field) {
    double value = 0;
    auto [end, error] = std::from_chars(field.data(), field.data() + field.size(), value);
    if (error != std::errc() || end != field.data() + field.size() || !std::isfinite(value)) return 0;
    return value;
}

// Whole seconds toward zero; a length beyond what the record holds is held
// at its largest value rather than overflowing the conversion.
std::int64_t wholeSeconds(double length) {
    constexpr double largest = static_cast<double>(std::numeric_limits<std::int64_t>::max());
    if (std::abs(length) >= largest)
        return length > 0 ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(std::trunc(length));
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
    for (std::string_view line : outputLines(trimSpace(output))) {
        auto fields = splitFields(line);
        if (fields.size() != 4 || !isVideoID(fields[0])) continue;
        double length = readLength(fields[3]);
        if (length == 0) continue;
        std::string id(fields[0]);
        songs.push_back(Song{
            .id = id,
            .title = std::string(fields[1]),
            .artist = std::string(fields[2]),
            .duration = wholeSeconds(length),
            .image = fmt::format("{}/vi/{}/hqdefault.jpg", thumbnailBase, id),
        });
    }
    return songs;
}

Result<std::vector<Song>> searchSongs(const std::string& program, const std::string& query, int count,
                                      const YtdlpLimit& limit) {
    std::string_view trimmed = trimSpace(query);
    if (trimmed.empty()) return std::vector<Song>{};
    auto output = runYtdlp(program,
                           {"--flat-playlist", "--print", "%(id)s\t%(title)s\t%(channel)s\t%(duration)s",
                            fmt::format("ytsearch{}:{}", count, trimmed)},
                           limit);
    if (!output) return std::unexpected(output.error());
    return parseSearchResults(*output, thumbnailBase());
}

}  // namespace mervo
