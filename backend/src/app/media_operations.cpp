// The record's operations of yt-dlp and the search, forwarded to media/.
#include "app/app.hpp"
#include "media/search.hpp"

namespace mervo {

Result<std::vector<Song>> App::search(const std::string& query, int count, bool background) {
    return searchSongs(ytDlp, query, count, {.total = lookupTimeLimit, .yieldsProcessor = background});
}

Result<std::vector<Song>> App::Search(const std::string& query) { return search(query, 15); }

}  // namespace mervo
