/*
 * Tests the shape of a video id with plain ASCII ranges, so the locale plays no part.
 */
#include "core/constants.hpp"

namespace mervo {

bool isVideoID(std::string_view text) {
    if (text.size() != 11) return false;
    for (char c : text) {
        bool allowed =
            (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
        if (!allowed) return false;
    }
    return true;
}

}  // namespace mervo
