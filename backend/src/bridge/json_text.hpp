#pragma once

#include <string>
#include <string_view>

#include "bridge/json_forms.hpp"

// The text form of the calls' arguments and results. A call's JSON is small,
// except for the library document, which crosses as one long text each way;
// the general JSON reader and writer handle such a text a byte at a time, so
// a text alone takes a path of its own. Both paths give the same values and
// the same text.
namespace mervo {

// The arguments of a call from the body's text; a discarded value when the
// body is not valid JSON.
Json parseCallArguments(std::string_view body);

// The compact JSON text of a call's result.
std::string callResultText(const Json& result);

}  // namespace mervo
