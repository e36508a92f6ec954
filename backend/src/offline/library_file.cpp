#include "core/app.hpp"
#include "platform/files.hpp"

namespace mervo {

namespace {

std::filesystem::path libraryFile(const App& app) { return app.dataDir / "library.json"; }

}  // namespace

std::string App::LoadLibrary() {
    // A missing file and an unreadable one both mean "no library yet".
    auto content = readWholeFile(libraryFile(*this));
    return content ? std::move(*content) : std::string();
}

Status App::SaveLibrary(const std::string& document) {
    std::filesystem::path target = libraryFile(*this);
    std::filesystem::path temporary = target;
    temporary += ".tmp";
    // The new text reaches the disk before the rename: renaming a file whose
    // data is still only in memory can leave an empty library.json behind a
    // crash or power loss, where the old library would have been kept.
    if (auto written = writeFileSynced(temporary, document, 0644); !written) return written;
    return replaceFile(temporary, target);
}

}  // namespace mervo
