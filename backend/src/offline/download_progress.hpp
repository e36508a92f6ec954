#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace mervo {

// What yt-dlp is asked to print for each step of a download, one line each:
// the marker, the bytes so far, the total and the total's estimate, the
// last two "NA" when the server did not say.
inline constexpr std::string_view progressMarker = "mervo-progress";
std::string progressTemplate();

// How far a download is, from 0 to 1, read from one line yt-dlp printed;
// none for every line that is not a progress line or holds no usable total.
std::optional<double> progressOfLine(std::string_view line);

// Cuts the pieces of a program's output into lines and hands each whole
// line on; a line cut between two pieces is kept until its end comes.
class OutputLines {
public:
    explicit OutputLines(std::function<void(std::string_view)> onLine) : onLine_(std::move(onLine)) {}
    void add(std::string_view piece);

private:
    // A line without end is not kept beyond this: a progress line is short.
    static constexpr std::size_t maxLine = 4096;
    std::function<void(std::string_view)> onLine_;
    std::string partial_;
};

}  // namespace mervo
