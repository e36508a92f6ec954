#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/error.hpp"
#include "core/records.hpp"
#include "import/matching.hpp"
#include "offline/trimming.hpp"

namespace mervo {

// Records cross to the page with every member present, in a fixed order.
using Json = nlohmann::ordered_json;

Json toJson(const Song& song);
Json toJson(const Track& track);
Json toJson(const ImportedPlaylist& playlist);
Json toJson(const VersionInfo& version);
Json toJson(const ScoredCandidate& candidate);
Json toJson(const TrackCandidates& candidates);
Json toJson(const TrimPlan& plan);
// Outside text (a tool's output, a file's bytes, a file name) need not be
// valid UTF-8, and JSON must be: invalid bytes become U+FFFD. Valid text (the
// usual case) is moved in whole, as a library document of megabytes is.
Json toJson(std::string text);
inline Json toJson(std::int64_t number) { return number; }

template <class T>
Json toJson(const std::vector<T>& items) {
    Json list = Json::array();  // never null, also when empty
    for (const T& item : items) list.push_back(toJson(item));
    return list;
}

// An object whose members are the map's keys, in the map's order.
template <class T>
Json toJson(const std::map<std::string, T>& entries) {
    Json object = Json::object();  // never null, also when empty
    for (const auto& [key, value] : entries) object[key] = toJson(value);
    return object;
}

template <class T>
Json toJson(const std::optional<T>& value) {
    return value ? toJson(*value) : Json(nullptr);
}

// Decoding of one call argument. A JSON null gives the empty value; anything
// else of the wrong type is an error naming what was expected.
Result<std::string> fromJson(const Json& value, std::string*);
// The same, taking the text out of the value: a library document of
// megabytes is not copied.
Result<std::string> fromJson(Json&& value, std::string*);
Result<std::int64_t> fromJson(const Json& value, std::int64_t*);
Result<Track> fromJson(const Json& value, Track*);

}  // namespace mervo
