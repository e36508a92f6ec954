/*
 * Builds the xdg-settings command line that asks for the default web browser.
 */
#include "platform/default_browser.hpp"

namespace mervo {

Command defaultBrowserQuery() { return Command{.program = "xdg-settings", .args = {"get", "default-web-browser"}}; }

}  // namespace mervo
