/*
 * Turns records into JSON for the page and a call's JSON arguments back into C++ values. Encoding
 * nests: a list calls the overload for its items, a candidate calls the one for its song, and
 * members such as titles end in the string overload, which makes them valid UTF-8. Decoding picks
 * its overload by a pointer that is never read, only its type counts, and reports a wrong type as
 * an error value.
 */
#include "bridge/json_forms.hpp"

#include <utility>

#include <fmt/format.h>

#include "core/text.hpp"

namespace mervo {

namespace {

// Numbers are shown with their digits, other kinds by type alone, so a long text or list never
// fills an error message.
std::string describe(const Json& value) {
    if (value.is_string()) return "string";
    if (value.is_number_float()) return fmt::format("number {}", value.dump());
    if (value.is_number()) return fmt::format("number {}", value.dump());
    if (value.is_boolean()) return "bool";
    if (value.is_array()) return "array";
    if (value.is_object()) return "object";
    return value.type_name();
}

// A text argument as a call may take it; the error when it may not.
Status checkTextArgument(const Json& value) {
    // The type is tested first because get_ref throws on a value that is not a string.
    if (!value.is_string()) return fail(fmt::format("cannot use {} as text", describe(value)));
    // A file name or a tool's argument would end at the NUL without a word.
    if (value.get_ref<const std::string&>().find('\0') != std::string::npos) {
        return fail("text contains a NUL character");
    }
    return {};
}

}  // namespace

Json toJson(std::string text) {
    // Moved only once the check has passed, so the text is still whole for the repair below.
    if (isValidUtf8(text)) return Json(std::move(text));
    return validUtf8(text);
}

Json toJson(const Song& song) {
    return Json{{"id", toJson(song.id)},
                {"title", toJson(song.title)},
                {"artist", toJson(song.artist)},
                {"duration", song.duration},
                {"image", toJson(song.image)}};
}

Json toJson(const Track& track) {
    return Json{{"uri", toJson(track.uri)},
                {"title", toJson(track.title)},
                {"artist", toJson(track.artist)},
                {"duration", track.duration}};
}

Json toJson(const ImportedPlaylist& playlist) {
    return Json{{"name", toJson(playlist.name)}, {"tracks", toJson(playlist.tracks)}};
}

Json toJson(const VersionInfo& version) {
    return Json{{"current", toJson(version.current)}, {"latest", toJson(version.latest)}};
}

Json toJson(const ScoredCandidate& candidate) {
    Json words = Json::array();
    for (const std::string& word : candidate.variantWords) words.push_back(word);
    return Json{{"song", toJson(candidate.song)},
                {"score", candidate.score},
                {"lengthDifference", candidate.lengthDifference},
                {"variantWords", std::move(words)},
                {"channelBonus", candidate.channelBonus}};
}

Json toJson(const TrackCandidates& candidates) {
    // A missing choice becomes null instead of dropping the member.
    return Json{{"candidates", toJson(candidates.candidates)},
                {"chosen", candidates.chosen ? Json(*candidates.chosen) : Json(nullptr)},
                {"match", toJson(candidates.match)}};
}
Json toJson(const TrimPlan& plan) { return Json{{"ids", toJson(plan.ids)}, {"bytes", plan.bytes}}; }

Result<std::string> fromJson(const Json& value, std::string*) {
    if (value.is_null()) return std::string();
    if (auto checked = checkTextArgument(value); !checked) return std::unexpected(checked.error());
    return value.get_ref<const std::string&>();
}

// A library document of megabytes is moved out, never copied.
Result<std::string> fromJson(Json&& value, std::string*) {
    if (value.is_null()) return std::string();
    if (auto checked = checkTextArgument(value); !checked) return std::unexpected(checked.error());
    // Leaves a moved-from string in the caller's value, so an argument can be decoded this way
    // only once.
    return std::move(value.get_ref<std::string&>());
}

Result<std::int64_t> fromJson(const Json& value, std::int64_t*) {
    if (value.is_null()) return 0;
    if (value.is_number_integer()) {
        // The reader keeps integers without a minus sign as unsigned. 9223372036854775808, one
        // above INT64_MAX, is refused here; the conversion below would turn it into a negative
        // number.
        if (value.is_number_unsigned() && value.get<std::uint64_t>() > INT64_MAX) {
            return fail(fmt::format("{} does not fit a whole number", value.dump()));
        }
        return value.get<std::int64_t>();
    }
    // A number written with a fraction is refused even when it is whole: 5.0 gives "cannot use
    // number 5.0 as a whole number".
    return fail(fmt::format("cannot use {} as a whole number", describe(value)));
}

Result<Track> fromJson(const Json& value, Track*) {
    Track track;
    if (value.is_null()) return track;
    if (!value.is_object()) return fail(fmt::format("cannot use {} as a track", describe(value)));
    // Decodes one member into its field, whose type selects the fromJson overload. An absent
    // member leaves the field as Track initialises it, and an error is wrapped with the member's
    // name.
    auto member = [&](const char* key, auto& field) -> Status {
        auto found = value.find(key);
        if (found == value.end()) return {};
        auto decoded = fromJson(*found, &field);
        if (!decoded) return wrap(fmt::format("track member \"{}\"", key), decoded.error());
        field = *decoded;
        return {};
    };
    // All four members are decoded before the first status is looked at; of several errors, the
    // first in this order is reported.
    for (auto status : {member("uri", track.uri), member("title", track.title), member("artist", track.artist),
                        member("duration", track.duration)}) {
        if (!status) return std::unexpected(status.error());
    }
    return track;
}

}  // namespace mervo
