/*
 * Handles search paths and file paths as plain text, without touching the disk. The style is
 * passed in, so both sets of rules run on any system; only extendPath uses the native style and
 * the real environment. There, PATH is split into entries, each tool folder is compared with them
 * in cleaned, case-folded form, and the missing ones are appended to the original text.
 */
#include "platform/search_path.hpp"

#include "core/text.hpp"
#include "platform/environment.hpp"
#include "platform/system.hpp"

namespace mervo {

namespace {

char separatorOf(PathStyle style) { return style == PathStyle::windows ? '\\' : '/'; }

char listSeparatorOf(PathStyle style) { return style == PathStyle::windows ? ';' : ':'; }

bool isSlash(char c, PathStyle style) { return c == '/' || (style == PathStyle::windows && c == '\\'); }

// The length of a Windows volume prefix: "C:" or "\\host\share".
size_t volumeLength(std::string_view path) {
    if (path.size() >= 2 && path[1] == ':' &&
        ((path[0] >= 'a' && path[0] <= 'z') || (path[0] >= 'A' && path[0] <= 'Z'))) {
        return 2;
    }
    // Two leading slashes of either kind start a share, unless a third slash or a dot follows,
    // which leaves out prefixes such as "\\.\" and "\\?\" only in the dotted form.
    bool unc = path.size() >= 3 && (path[0] == '\\' || path[0] == '/') && (path[1] == '\\' || path[1] == '/') &&
               path[2] != '\\' && path[2] != '/' && path[2] != '.';
    if (!unc) return 0;
    size_t host = path.find_first_of("\\/", 2);
    if (host == std::string_view::npos) return path.size();
    // For "\\host\share\x" the slash after the host is at 6 and the next at 12, so the prefix is
    // 12 long. With no such slash the whole path is the prefix.
    size_t share = path.find_first_of("\\/", host + 1);
    return share == std::string_view::npos ? path.size() : share;
}

}  // namespace

bool isAbsolute(std::string_view path, PathStyle style) {
    if (style == PathStyle::posix) return !path.empty() && path.front() == '/';
    size_t volume = volumeLength(path);
    if (volume > 2) return true;  // a share: \\host\share
    // "C:x" is not absolute: it depends on the current directory of drive C.
    return volume == 2 && path.size() > 2 && isSlash(path[2], style);
}

std::vector<std::string> splitSearchPath(std::string_view searchPath, PathStyle style) {
    std::vector<std::string> entries;
    if (searchPath.empty()) return entries;
    if (style == PathStyle::posix) {
        for (std::string_view entry : splitAll(searchPath, ':')) entries.emplace_back(entry);
        return entries;
    }
    std::string current;
    bool inQuotes = false;
    for (char c : searchPath) {
        // Quotes only switch the mode and are not copied: "C:\a;b";D:\c gives C:\a;b and D:\c.
        if (c == '"') {
            inQuotes = !inQuotes;
        } else if (c == ';' && !inQuotes) {
            entries.push_back(std::move(current));
            current.clear();
        } else {
            current.push_back(c);
        }
    }
    // The last entry has no separator after it, so it is added here, even when empty: "a;" gives
    // "a" and "".
    entries.push_back(std::move(current));
    return entries;
}

std::string cleanPath(std::string_view path, PathStyle style) {
    const char separator = separatorOf(style);
    size_t volume = style == PathStyle::windows ? volumeLength(path) : 0;
    std::string prefix(path.substr(0, volume));
    for (char& c : prefix) {
        if (c == '/') c = '\\';
    }
    std::string_view rest = path.substr(volume);
    bool rooted = !rest.empty() && isSlash(rest.front(), style);

    std::vector<std::string_view> elements;
    size_t at = 0;
    while (at <= rest.size()) {
        size_t end = at;
        while (end < rest.size() && !isSlash(rest[end], style)) ++end;
        std::string_view element = rest.substr(at, end - at);
        if (element.empty() || element == ".") {
            // nothing to keep
        } else if (element == "..") {
            // A ".." removes the element before it, but never another "..". With nothing left to
            // remove it is kept in a relative path and dropped at a root: "a/../../b" becomes
            // "../b", while "/../b" becomes "/b".
            if (!elements.empty() && elements.back() != "..") {
                elements.pop_back();
            } else if (!rooted) {
                elements.push_back(element);
            }
        } else {
            elements.push_back(element);
        }
        at = end + 1;
    }

    std::string cleaned = prefix;
    if (rooted) cleaned.push_back(separator);
    for (size_t i = 0; i < elements.size(); ++i) {
        if (i > 0) cleaned.push_back(separator);
        cleaned.append(elements[i]);
    }
    // Reached by an empty path and by one that cancels out, such as "a/..".
    if (cleaned.empty()) return ".";
    if (cleaned == prefix && !rooted) cleaned.push_back('.');
    return cleaned;
}

std::string joinPath(const std::vector<std::string_view>& elements, PathStyle style) {
    std::string joined;
    for (std::string_view element : elements) {
        if (element.empty()) continue;
        if (!joined.empty()) joined.push_back(separatorOf(style));
        joined.append(element);
    }
    // Returned before cleaning, because cleanPath would turn an empty result into ".".
    return joined.empty() ? std::string() : cleanPath(joined, style);
}

bool containsFold(const std::vector<std::string>& entries, std::string_view folder, PathStyle style) {
    std::string wanted = caseFold(cleanPath(folder, style));
    for (const std::string& entry : entries) {
        if (caseFold(cleanPath(entry, style)) == wanted) return true;
    }
    return false;
}

std::string extendedSearchPath(std::string_view searchPath, const std::vector<std::string>& folders, PathStyle style) {
    // These entries are not updated in the loop, so a folder listed twice in folders is appended
    // twice.
    std::vector<std::string> entries = splitSearchPath(searchPath, style);
    std::string extended(searchPath);
    for (const std::string& folder : folders) {
        if (containsFold(entries, folder, style)) continue;
        if (!extended.empty() || style == PathStyle::windows) extended.push_back(listSeparatorOf(style));
        extended.append(folder);
    }
    return extended;
}

void extendPath() {
    // A repeated call normally adds nothing, since the folders are then found on PATH.
    std::string searchPath = extendedSearchPath(getEnv("PATH"), toolLinkFolders(), nativePathStyle());
    setEnvironmentVariable("PATH", searchPath);
}

}  // namespace mervo
