// The parts of the file steps that both platforms share.
#include <cerrno>
#include <system_error>

#include <fmt/format.h>

#include "platform/files.hpp"

namespace mervo {

namespace {

// "open /x/mervo.new: No such file or directory", from the C library's errno.
std::unexpected<Error> cLibraryError(std::string_view step, const std::filesystem::path& path) {
    return fail(
        fmt::format("{} {}: {}", step, path.string(), std::error_code(errno, std::generic_category()).message()));
}

}  // namespace

Result<OutputFile> OutputFile::open(const std::filesystem::path& path, const char* mode) {
    std::unique_ptr<std::FILE, Closer> file(openCFile(path, mode));
    if (!file) return cLibraryError("open", path);
    return OutputFile(std::move(file), path);
}

Status OutputFile::write(std::string_view bytes) {
    if (std::fwrite(bytes.data(), 1, bytes.size(), file_.get()) != bytes.size()) return cLibraryError("write", path_);
    return {};
}

Status OutputFile::close() {
    if (std::fclose(file_.release()) != 0) return cLibraryError("close", path_);
    return {};
}

}  // namespace mervo
