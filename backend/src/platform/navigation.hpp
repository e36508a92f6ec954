#pragma once

#include <string_view>

#include "core/error.hpp"

namespace mervo {

// Where a navigation of the page may go. The page and its calls live on one
// loopback origin; anything else is shown by the system's browser, and only
// web addresses are handed to it, so a page can never make us open a local
// file or start a program through some other scheme.
enum class NavigationVerdict { stay, openOutside, refuse };

// True when the address is on the origin ("http://127.0.0.1:<port>"): the
// same text up to the end of the port, then nothing or a path, query or
// fragment ("http://127.0.0.1:80" is not on "http://127.0.0.1:8").
bool withinOrigin(std::string_view address, std::string_view origin);

// True for http and https addresses.
bool isWebAddress(std::string_view address);

NavigationVerdict judgeNavigation(std::string_view address, std::string_view origin);

// Succeeds for web addresses; otherwise says why the address is not opened.
Status checkOpenableAddress(std::string_view address);

}  // namespace mervo
