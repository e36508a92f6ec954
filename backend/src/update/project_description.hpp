#pragma once

#include <string>
#include <string_view>

namespace mervo {

// The project description built into the executable: its name, version and
// the other data of its version record, as one JSON document.
std::string_view projectDescription();

// info.productVersion of a project description; "" when the document can't
// be decoded or lacks it.
std::string currentVersion(std::string_view document);

}  // namespace mervo
