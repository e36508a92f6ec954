#pragma once

#include <string>
#include <string_view>

namespace mervo {

// The program's texts are UTF-8; the system's "W" functions take UTF-16.
// Invalid sequences become U+FFFD rather than failing.
std::wstring toWide(std::string_view text);
std::string toUtf8(std::wstring_view text);

}  // namespace mervo
