#include "stream/fetch.hpp"

#include <functional>
#include <optional>

#include <fmt/format.h>

#include "core/constants.hpp"
#include "core/text.hpp"
#include "platform/files.hpp"
#include "platform/log.hpp"
#include "platform/process.hpp"
#include "platform/temp_file.hpp"

namespace mervo {

namespace {

bool isRangeHeader(const std::string& name) { return toLowerUnicode(name) == "range"; }

}  // namespace

Result<std::string> fetchStream(const HttpClient& client, const std::string& url,
                                const std::map<std::string, std::string>& headers) {
    // A refusal's body is not worth reading: the status says it all.
    HttpGet request{.url = url, .maxBodyBytes = streamSizeLimit + 1, .successBodyOnly = true};
    for (const auto& [name, value] : headers) {
        // Our own range below decides what is fetched: the whole stream.
        if (!isRangeHeader(name)) request.headers.emplace_back(name, value);
    }
    request.headers.emplace_back("Range", "bytes=0-");

    auto response = client.get(request);
    if (!response) return std::unexpected(response.error());
    if (response->status >= 300) return fail(fmt::format("YouTube returned {}", response->statusLine()));
    if (response->body.size() > streamSizeLimit) return fail("too long to stream; download it instead");
    return std::move(response->body);
}

std::vector<std::string> remuxArguments(const std::string& output) {
    return {"-v", "error", "-y", "-i", "pipe:0", "-c", "copy", "-movflags", "+faststart", "-f", "mp4", output};
}

Result<std::string> remuxStream(const std::string& ffmpeg, const std::function<Result<std::string_view>()>& fetched) {
    auto file = createTempFile("mervo-", "." + std::string(audioExt));
    if (!file) return std::unexpected(file.error());
    RemoveOnExit removeFile(*file);
    // The index moves to the front by rewriting the output, so ffmpeg writes
    // a file, not a pipe. It reads the fetched bytes in place: a load holds
    // at most two copies of the stream, the fetched and the remuxed.
    Command command{.program = ffmpeg, .args = remuxArguments(file->string()), .laterInput = fetched};
    hideWindow(command);
    auto run = runCommand(command);
    if (!run) return failBecause(fmt::format("ffmpeg: {} ", run.error().message()), run.error());
    if (!run->succeeded()) return fail(fmt::format("ffmpeg: {} {}", run->statusText(), trimSpace(run->errors)));
    return readWholeFile(*file);
}

Result<std::string> loadStreamAudio(const StreamResolver& resolve, const HttpClient& client, const std::string& ffmpeg,
                                    const std::string& id) {
    auto source = resolve(id);
    if (!source) return std::unexpected(source.error());
    // ffmpeg takes a good part of a second to start, so it starts first and
    // gets ready while the stream downloads. Without it the fetch still runs.
    std::optional<Result<std::string>> fetched;
    auto fetch = [&]() -> Result<std::string_view> {
        if (!fetched) fetched = fetchStream(client, source->url, source->headers);
        if (!*fetched) return std::unexpected(fetched->error());
        return std::string_view(**fetched);
    };
    auto remuxed = remuxStream(ffmpeg, fetch);
    if (auto bytes = fetch(); !bytes) return std::unexpected(bytes.error());
    if (remuxed) return remuxed;
    logf("stream {}: remux failed, serving DASH as-is: {}", id, remuxed.error().message());
    return std::move(**fetched);
}

}  // namespace mervo
