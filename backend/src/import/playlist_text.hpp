#pragma once

#include <string>

#include "core/error.hpp"

namespace mervo {

// The bytes of a playlist file as UTF-8 text for the CSV reader. A leading
// UTF-8 byte-order mark is dropped (spreadsheet programs write one, also
// before a quoted first cell). Bytes that are not valid UTF-8 are read as
// Windows-1252, the encoding a spreadsheet on a Western Windows saves "CSV"
// in; each of its five unassigned bytes becomes U+FFFD. A UTF-16 file, which
// no byte-wise reading makes sense of, is refused with a hint.
Result<std::string> playlistText(std::string bytes);

}  // namespace mervo
