/*
 * Asks yt-dlp for progress lines in a fixed form and turns them back into fractions, while
 * OutputLines puts lines together from output that arrives in arbitrary pieces. progressTemplate
 * and progressOfLine must agree on the marker, the order of the fields and the single spaces
 * between them.
 */
#include "offline/download_progress.hpp"

#include <algorithm>
#include <charconv>
#include <vector>

#include <fmt/format.h>

#include "core/text.hpp"

namespace mervo {

namespace {

std::optional<double> byteCount(std::string_view field) {
    double value = 0;
    auto [end, error] = std::from_chars(field.data(), field.data() + field.size(), value);
    // "NA" fails to parse and so counts as unknown; the negated comparison also refuses NaN, which
    // from_chars accepts.
    if (error != std::errc{} || end != field.data() + field.size() || !(value >= 0)) return std::nullopt;
    return value;
}

}  // namespace

std::string progressTemplate() {
    return fmt::format(
        "download:{} %(progress.downloaded_bytes)s %(progress.total_bytes)s %(progress.total_bytes_estimate)s",
        progressMarker);
}

std::optional<double> progressOfLine(std::string_view line) {
    if (line.ends_with('\r')) line.remove_suffix(1);
    std::vector<std::string_view> fields = splitAll(line, ' ');
    if (fields.size() != 4 || fields[0] != progressMarker) return std::nullopt;
    auto done = byteCount(fields[1]);
    // The exact total when the server gave one, else yt-dlp's estimate.
    auto total = byteCount(fields[2]);
    if (!total) total = byteCount(fields[3]);
    if (!done || !total || *total <= 0) return std::nullopt;
    // An estimate can turn out lower than the bytes already done, hence the cap at 1; 50 of 200
    // bytes gives 0.25.
    return std::min(*done / *total, 1.0);
}

void OutputLines::add(std::string_view piece) {
    for (std::size_t end = piece.find('\n'); end != std::string_view::npos; end = piece.find('\n')) {
        if (partial_.empty()) {
            onLine_(piece.substr(0, end));
        } else {
            partial_.append(piece.substr(0, end));
            // The view points into partial_, which is cleared next, so onLine_ must copy what it
            // wants to keep.
            onLine_(partial_);
            partial_.clear();
        }
        piece.remove_prefix(end + 1);
    }
    if (partial_.size() + piece.size() <= maxLine) partial_.append(piece);
}

}  // namespace mervo
