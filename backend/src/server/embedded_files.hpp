#pragma once

#include <span>
#include <string_view>

namespace mervo {

// A file of the built web page, compiled into the executable.
struct EmbeddedFile {
    std::string_view path;  // "/index.html", "/assets/index-3f2a.js"
    std::string_view content;
};

// The built page; empty when the executable was built without it.
std::span<const EmbeddedFile> embeddedFiles();

}  // namespace mervo
