#pragma once

#include "platform/process.hpp"

namespace mervo {

// The command whose standard output names the program that opens https
// links: on Windows the registry's ProgId of the https association, on
// Linux the desktop entry of the default web browser ("firefox.desktop").
// Either answer holds the browser's name somewhere in its text.
Command defaultBrowserQuery();

}  // namespace mervo
