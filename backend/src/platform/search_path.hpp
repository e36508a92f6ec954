#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace mervo {

// The two ways a search path is written. The rules are plain functions so the
// Windows ones are tested on every platform.
enum class PathStyle { windows, posix };

// This system's style (defined with the other answers of platform/system.hpp).
PathStyle nativePathStyle();

// Splits a search path into its entries. Windows: entries separated by ";",
// a part in double quotes may contain ";", the quotes are removed. POSIX:
// entries separated by ":". An empty text has no entries.
std::vector<std::string> splitSearchPath(std::string_view searchPath, PathStyle style);

// Lexical path cleaning without looking at the file system: separators
// collapsed, "." and ".." resolved, no trailing separator except on a root.
// Windows style also turns "/" into "\" and keeps a drive or share prefix.
std::string cleanPath(std::string_view path, PathStyle style);

// A path that names the same place whatever the working directory: "/x";
// on Windows "C:\\x" or a share "\\\\host\\share".
bool isAbsolute(std::string_view path, PathStyle style);

// Joins path elements with the style's separator and cleans the result.
std::string joinPath(const std::vector<std::string_view>& elements, PathStyle style);

// True when some entry, cleaned, equals the cleaned folder regardless of
// letter case (Unicode simple case folding).
bool containsFold(const std::vector<std::string>& entries, std::string_view folder, PathStyle style);

// The search path with each folder appended that is not already on it, each
// after the style's separator. Entries are read once, from the unchanged
// text. On POSIX an empty search path gets no leading separator, since an
// empty entry would mean the working directory.
std::string extendedSearchPath(std::string_view searchPath, const std::vector<std::string>& folders, PathStyle style);

// Appends toolLinkFolders() to the process's PATH (also setting it when
// nothing was appended), so tools installed later are found without a restart.
void extendPath();

}  // namespace mervo
