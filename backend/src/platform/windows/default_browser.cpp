/*
 * Builds, without running it, the registry query for the current user's chosen https handler.
 */
#include "platform/default_browser.hpp"

namespace mervo {

Command defaultBrowserQuery() {
    return Command{
        .program = "reg",
        .args = {"query", R"(HKCU\Software\Microsoft\Windows\Shell\Associations\UrlAssociations\https\UserChoice)",
                 "/v", "ProgId"}};
}

}  // namespace mervo
