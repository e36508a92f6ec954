/*
 * Asks the update server for its newest version, and replaces an executable on disk with a
 * downloaded and verified one. Requests go through httpsGet, which hands the body to a sink piece
 * by piece: into memory under a limit for the manifest and the signature, into a file for the
 * executable. updateWindows downloads, checks the signature, copies the mode and swaps, in that
 * order, and a failed step keeps the later ones from running. checkVersion instead logs a failure
 * and returns what it knows.
 */
#include "update/self_update.hpp"

#include "platform/temp_file.hpp"

#include <optional>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "config/settings.hpp"
#include "core/constants.hpp"
#include "net/http_client.hpp"
#include "platform/executable.hpp"
#include "platform/files.hpp"
#include "platform/log.hpp"
#include "platform/system.hpp"
#include "update/project_description.hpp"
#include "update/signature.hpp"

namespace mervo {

namespace {

// A signature is 88 characters of base64; anything much longer is not one.
constexpr size_t signatureLimit = 4096;
// A manifest is a small JSON object.
constexpr size_t manifestLimit = 1 << 20;

std::string serverAddress() {
    // Slashes at the end are dropped because each path is appended with its own: "host//" becomes
    // "host", and the joined address gets a single slash.
    std::string server = updateServerAddress();
    while (!server.empty() && server.back() == '/') server.pop_back();
    return server;
}

std::string downloadAddress(std::string_view platform) {
    return fmt::format("{}/downloads/{}/latest", serverAddress(), platform);
}

// The update speaks HTTPS only, also where a redirect leads, and checks the
// server's certificate; the limit covers the whole exchange.
Result<HttpResponse> httpsGet(const std::string& address, std::chrono::milliseconds limit, const BodySink& sink) {
    HttpClient client({.timeLimit = limit,
                       .maxRedirects = 10,
                       .httpsOnly = true,
                       .extraCACertsFile = extraCACertsFile(),
                       .userAgent = fmt::format("{}/{}", appName, appVersion)});
    return client.get({.url = address}, sink);
}

// A sink that keeps the body in memory, up to a limit.
BodySink keepUpTo(std::string& body, size_t limit) {
    return [&body, limit](std::string_view piece) -> Status {
        // Tested before appending, so body never grows past the limit: with 4000 of 4096 bytes
        // held, a piece of 96 is taken and one of 97 fails.
        if (body.size() + piece.size() > limit) return fail(fmt::format("the answer is larger than {} bytes", limit));
        body.append(piece);
        return {};
    };
}

// Fetches the download's detached signature and checks the download with it.
Status checkSignature(std::string_view platform, const std::filesystem::path& downloaded,
                      std::chrono::milliseconds limit) {
    std::string signature;
    auto answer = httpsGet(downloadAddress(platform) + ".sig", limit, keepUpTo(signature, signatureLimit));
    if (!answer) return wrap("update refused: can't get its signature", answer.error());
    // An answer that arrived may still be an error page, whose body must not be taken for a
    // signature.
    if (answer->status != 200) {
        return fail(fmt::format("update refused: can't get its signature: download failed: {}", answer->statusLine()));
    }
    if (auto verified = verifyReleaseSignature(downloaded, signature, updatePublicKey()); !verified) {
        return wrap("update refused", verified.error());
    }
    return {};
}

// The download arrives as a plain file; it must start like the one it replaces.
Status copyMode(const std::filesystem::path& from, const std::filesystem::path& to) {
    std::error_code error;
    auto mode = std::filesystem::status(from, error).permissions();
    // If status fails, permissions is skipped and error keeps that failure, so the one test below
    // covers both calls.
    if (!error) std::filesystem::permissions(to, mode, error);
    if (error) return fail(fmt::format("chmod {}: {}", to.string(), error.message()));
    return {};
}

std::string renameText(const std::filesystem::path& from, const std::filesystem::path& to, std::error_code error) {
    return fmt::format("rename {} {}: {}", from.string(), to.string(), error.message());
}

}  // namespace

std::string_view updatePlatformName() {
    static constexpr std::pair<std::string_view, std::string_view> names[] = {
        {"darwin", "macos"}, {"windows", "windows"}, {"linux", "linux"}};
    for (auto [system, name] : names) {
        if (system == hostPlatformKey()) return name;
    }
    return hostPlatformKey();
}

std::string queryEscape(std::string_view text) {
    std::string escaped;
    // Unsigned, so that a byte above 127 prints as two hex digits: the bytes c3 a9 give "%C3%A9".
    for (unsigned char c : text) {
        bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                          c == '_' || c == '.' || c == '~';
        if (unreserved) {
            escaped.push_back(static_cast<char>(c));
        } else if (c == ' ') {
            escaped.push_back('+');
        } else {
            escaped += fmt::format("%{:02X}", c);
        }
    }
    return escaped;
}

std::string manifestAddress(std::string_view server, std::string_view platform, std::string_view version) {
    return fmt::format("{}/manifest?platform={}&v={}", server, queryEscape(platform), queryEscape(version));
}

VersionInfo checkVersion(std::string_view platform, std::chrono::milliseconds limit) {
    VersionInfo info{.current = currentVersion(projectDescription())};
    std::string body;
    auto answer =
        httpsGet(manifestAddress(serverAddress(), platform, info.current), limit, keepUpTo(body, manifestLimit));
    if (!answer) {
        logf("update: version check failed: {}", answer.error().message());
        return info;
    }
    // Parsing without exceptions gives a discarded value for bad JSON, and a status other than 200
    // gives a null one; neither is an object, so both end as unusable.
    auto manifest = answer->status == 200 ? nlohmann::json::parse(body, nullptr, false) : nlohmann::json();
    auto version = manifest.is_object() ? manifest.find("version") : manifest.end();
    // An object without "version" is usable and leaves latest empty, while a version of another
    // type, such as 3, is refused because get would throw on it.
    bool usable = manifest.is_object() && (version == manifest.end() || version->is_string());
    if (!usable) {
        logf("update: unusable manifest response: {}", answer->statusLine());
        return info;
    }
    if (version != manifest.end()) info.latest = version->get<std::string>();
    return info;
}

Status download(std::string_view platform, const std::filesystem::path& destination, std::chrono::milliseconds limit) {
    // Stays empty until the first piece arrives or a good answer ends; after that openOnce does
    // nothing, so the destination is opened, and truncated by "wb", only once.
    std::optional<OutputFile> file;
    // The file is made only once the answer is known to be the executable.
    auto openOnce = [&]() -> Status {
        if (file) return {};
        auto opened = OutputFile::open(destination, "wb");
        if (!opened) return std::unexpected(opened.error());
        file = std::move(*opened);
        return {};
    };
    auto answer = httpsGet(downloadAddress(platform), limit, [&](std::string_view piece) -> Status {
        if (auto opened = openOnce(); !opened) return opened;
        return file->write(piece);
    });
    if (!answer) return std::unexpected(answer.error());
    if (answer->status != 200) return fail(fmt::format("download failed: {}", answer->statusLine()));
    // The sink has not run in this case, and close below would be called on an empty optional.
    if (auto opened = openOnce(); !opened) return opened;  // an empty body
    return file->close();
}

Status updateWindows(const std::filesystem::path& executable, const UpdateOptions& options) {
    if (executable.empty()) return fail("can't determine the running executable's path");
    std::filesystem::path newFile = executable.string() + ".new";
    // Declared before the download so that each early return below also removes a partial or
    // refused file.
    RemoveOnExit removeNew(newFile);  // after a success it is gone already

    if (auto downloaded = download(options.platform, newFile, options.limit); !downloaded) return downloaded;
    if (auto verified = checkSignature(options.platform, newFile, options.limit); !verified) return verified;
    // Done before the swap, so the file already has its mode when it takes the executable's name.
    if (auto moded = copyMode(executable, newFile); !moded) return moded;

    return swapExecutable(executable, newFile, options.rename);
}

Status swapExecutable(const std::filesystem::path& executable, const std::filesystem::path& newFile,
                      const RenameFile& rename) {
    std::filesystem::path oldFile = executable.string() + ".old";
    std::error_code ignored;
    // Clears the ".old" of an earlier update to free the name. A failure is ignored here because
    // the rename that needs the name reports its own.
    std::filesystem::remove(oldFile, ignored);
    // An error_code tests true when it holds an error. Nothing has moved yet at this point, so
    // returning leaves the executable under its name.
    if (auto error = rename(executable, oldFile)) {
        return wrap(fmt::format("can't replace {}", executable.string()),
                    Error(renameText(executable, oldFile, error)));
    }
    if (auto error = rename(newFile, executable)) {
        // Without this no file would be left under the executable's name. The error returned is
        // still that of the rename that failed before it.
        rename(oldFile, executable);
        return fail(renameText(newFile, executable, error));
    }
    return {};
}

}  // namespace mervo
