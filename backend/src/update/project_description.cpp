/*
 * Supplies the JSON description compiled into the program and reads the version out of such a
 * document.
 */
#include "update/project_description.hpp"

#include <nlohmann/json.hpp>

namespace mervo {

std::string_view projectDescription() {
    // The raw string is closed around MERVO_VERSION so that the compiler joins the macro's string
    // literal into the text.
    return R"({
  "name": "Mervo",
  "outputfilename": "mervo",
  "info": {
    "companyName": "Mervo",
    "productName": "Mervo",
    "productVersion": ")" MERVO_VERSION R"(",
    "copyright": "Copyright © 2026 the Mervo authors",
    "comments": "A desktop music player: search, stream, download and import playlists"
  }
})";
}

std::string currentVersion(std::string_view document) {
    // With exceptions off, malformed input gives a discarded value, which is no object.
    auto parsed = nlohmann::json::parse(document, nullptr, false);
    if (!parsed.is_object()) return {};
    auto info = parsed.find("info");
    if (info == parsed.end() || !info->is_object()) return {};
    auto version = info->find("productVersion");
    if (version == info->end() || !version->is_string()) return {};
    return version->get<std::string>();
}

}  // namespace mervo
