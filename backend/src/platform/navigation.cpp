#include "platform/navigation.hpp"

#include <fmt/format.h>

#include "core/text.hpp"

namespace mervo {

bool withinOrigin(std::string_view address, std::string_view origin) {
    if (origin.empty() || !address.starts_with(origin)) return false;
    if (address.size() == origin.size()) return true;
    char next = address[origin.size()];
    return next == '/' || next == '?' || next == '#';
}

bool isWebAddress(std::string_view address) {
    auto end = address.find("://");
    if (end == std::string_view::npos || end + 3 == address.size()) return false;
    // A line break or a space would reach the system's opener, which may
    // read it as the end of the address and the start of something else.
    for (unsigned char c : address) {
        if (c <= 0x20 || c == 0x7f) return false;
    }
    std::string scheme = toLowerUnicode(address.substr(0, end));
    return scheme == "http" || scheme == "https";
}

NavigationVerdict judgeNavigation(std::string_view address, std::string_view origin) {
    if (withinOrigin(address, origin)) return NavigationVerdict::stay;
    if (isWebAddress(address)) return NavigationVerdict::openOutside;
    return NavigationVerdict::refuse;
}

Status checkOpenableAddress(std::string_view address) {
    if (isWebAddress(address)) return {};
    return fail(fmt::format("can't open {}: only http and https addresses are opened", quoteText(address)));
}

}  // namespace mervo
