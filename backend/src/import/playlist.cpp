/*
 * Turns the bytes of a playlist export into a list of tracks. parsePlaylist has playlistText
 * decode the bytes, hands the text to a CsvReader, finds the columns by the first record and then
 * copies one track out of each further record that has a title. One failing record fails the whole
 * import; no partial playlist is returned.
 */
#include "import/playlist.hpp"

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <optional>

#include "import/csv_reader.hpp"
#include "import/playlist_text.hpp"

namespace mervo {

namespace {

constexpr std::string_view byteOrderMark = "\xEF\xBB\xBF";

// Where the columns that make a track are, by header text.
struct Columns {
    std::optional<std::size_t> uri;
    std::optional<std::size_t> title;
    std::optional<std::size_t> artist;
    std::optional<std::size_t> duration;
};

// Header texts must match exactly, case and spaces included. The result holds positions, not
// views, so it stays usable when the reader moves on to the next record.
Columns findColumns(std::span<const std::string_view> header) {
    Columns columns;
    for (std::size_t i = 0; i < header.size(); ++i) {
        std::string_view cell = header[i];
        // playlistText has already dropped one mark at the start of the text; this handles one
        // that still stands before a header cell.
        if (cell.starts_with(byteOrderMark)) cell.remove_prefix(byteOrderMark.size());
        // A later cell with the same text wins.
        if (cell == "Track URI") columns.uri = i;
        if (cell == "Track Name") columns.title = i;
        if (cell == "Artist Name(s)") columns.artist = i;
        if (cell == "Duration (ms)") columns.duration = i;
    }
    return columns;
}

// "A;B;C" becomes "A, B, C".
std::string joinArtists(std::string_view cell) {
    std::string artists;
    // Each ";" grows by one character, so this is room enough to append without reallocating:
    // "A;B;C" reserves 9 and needs 7. matchQuery later splits at the same ", " to get the first
    // artist.
    artists.reserve(cell.size() + 2 * static_cast<std::size_t>(std::count(cell.begin(), cell.end(), ';')));
    for (std::size_t separator; (separator = cell.find(';')) != std::string_view::npos;) {
        artists.append(cell.substr(0, separator)).append(", ");
        cell.remove_prefix(separator + 1);
    }
    return artists.append(cell);
}

}  // namespace

std::string playlistName(std::string_view path) {
    std::string name = std::filesystem::path(path).filename().string();
    // Only the last extension goes, "mix.v2.csv" giving "mix.v2". The folders are already cut off,
    // so a dot in one of them can't be taken for it.
    if (std::size_t dot = name.rfind('.'); dot != std::string::npos) name.erase(dot);
    std::replace(name.begin(), name.end(), '_', ' ');
    return name;
}

std::int64_t durationSeconds(std::string_view milliseconds) {
    std::string_view digits = milliseconds;
    if (digits.starts_with('+') || digits.starts_with('-')) digits.remove_prefix(1);
    if (digits.empty() || !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return 0;
    }
    // from_chars takes a minus sign but not a plus sign.
    std::string_view number = milliseconds.starts_with('+') ? digits : milliseconds;
    std::int64_t value = 0;
    auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), value);
    // A number too large for 64 bits ends here as 0, like a malformed cell. Otherwise "215999"
    // gives 215.
    if (error != std::errc() || end != number.data() + number.size()) return 0;
    return value / 1000;
}

Result<ImportedPlaylist> parsePlaylist(std::string name, std::string content) {
    auto text = playlistText(std::move(content));
    if (!text) return wrap(name, text.error());
    CsvReader reader(std::move(*text));
    auto first = reader.next();
    if (!first) return std::unexpected(first.error());
    if (!*first) return fail(name + ": empty file");

    Columns columns = findColumns(reader.fields());
    if (!columns.title || !columns.artist) {
        return fail(name + ": not a Spotify playlist export (missing Track Name / Artist Name(s))");
    }

    // The name is moved away here, so the errors that need it come before this line.
    ImportedPlaylist playlist{std::move(name), {}};
    while (true) {
        auto more = reader.next();
        if (!more) return std::unexpected(more.error());
        if (!*more) break;
        auto fields = reader.fields();
        // This covers the title and artist only. The URI and duration positions below rely on the
        // reader's rule that every record is as wide as the header.
        if (fields.size() <= std::max(*columns.title, *columns.artist)) continue;
        if (fields[*columns.title].empty()) continue;
        playlist.tracks.push_back(Track{
            .uri = columns.uri ? std::string(fields[*columns.uri]) : std::string(),
            .title = std::string(fields[*columns.title]),
            .artist = joinArtists(fields[*columns.artist]),
            .duration = columns.duration ? durationSeconds(fields[*columns.duration]) : 0,
        });
    }
    return playlist;
}

}  // namespace mervo
