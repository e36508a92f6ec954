#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <stop_token>
#include <string>
#include <vector>

#include "core/error.hpp"
#include "core/thread_group.hpp"
#include "net/http_client.hpp"
#include "platform/stored_file.hpp"
#include "stream/arrived_ranges.hpp"
#include "stream/fetch.hpp"
#include "stream/resolve.hpp"

namespace mervo {

// What loading a stream needs from the program: the resolver and the one
// HTTPS client of stream fetches.
struct StreamSource {
    StreamResolver resolve;
    std::shared_ptr<const HttpClient> client;
};

// A fetch whose host sends nothing for this long fails its stream; one
// that keeps sending, however slowly, goes on to the end.
inline constexpr std::chrono::milliseconds streamStallLimit = std::chrono::seconds(20);

// How much of a song preparing fetches: its first seconds and the element's
// first requests (the index at the front), not an hour of a long mix.
inline constexpr std::uint64_t preparedBytes = 1 << 20;

// A seek further ahead of a running fetch than this is served by a fetch
// of its own from there: waiting for the running one could take minutes.
inline constexpr std::uint64_t nearAheadBytes = 256 << 10;

// At most this many fetches run for one stream; the oldest gives way.
inline constexpr std::size_t fetchesPerStream = 3;

// One song's stream, kept on disk in a sparse file of its own as it
// arrives. Answers read the bytes that have arrived at once and wait for
// the others; a read far ahead of every fetch starts a ranged fetch there.
// The entry's mutex guards everything below it; the resolution and the
// fetches run on threads of the owner's group, each holding the entry, and
// write outside the lock (each writes only its own bytes, which no reader
// reads before they are marked arrived). The owner discards the entry
// before its group goes, so no thread of it outlives the group.
class streamEntry : public std::enable_shared_from_this<streamEntry> {
public:
    struct Options {
        std::string id;
        std::filesystem::path file;
        StreamSource source;
        ThreadGroup& threads;  // runs the resolution and the fetches
    };

    explicit streamEntry(Options options) : options_(std::move(options)) {}

    // Resolves on a thread of the group, then fetches from byte 0: only the
    // beginning when `whole` is false.
    void start(bool whole);
    // The element plays the song: the fetches go on to the stream's end.
    void wantWhole();
    // The stream's length, known from the host's first answer; an error
    // when the load failed or cancel fired first.
    Result<std::uint64_t> waitForLength(std::stop_token cancel);
    // Reads up to buffer.size() bytes at the offset (below the length),
    // waiting for at least one to arrive; an error when the load fails or
    // cancel fires first.
    Result<std::size_t> read(std::uint64_t offset, std::span<char> buffer, std::stop_token cancel);

    bool failed();
    // Every byte has arrived: the file is the whole stream.
    bool complete();
    std::optional<std::uint64_t> knownLength() const;
    const std::filesystem::path& file() const { return options_.file; }

    // Ends the entry's fetches and removes its file: waiting readers get
    // the error. Called when the cache lets go of it.
    void discard();

private:
    struct Fetch {
        std::uint64_t start = 0;
        std::uint64_t frontier = 0;          // the next byte it will bring
        std::optional<std::uint64_t> until;  // it stops here, when set
        bool stopped = false;
    };

    void load(bool whole);
    // The rest below run with mutex_ held.
    void fetchFrom(std::uint64_t offset, std::optional<std::uint64_t> until);
    void ensureFetching(std::uint64_t offset);
    void failWith(Error error);
    void learnLength(std::uint64_t length);
    bool stillLoading() const { return !error_ && !discarded_; }

    void runFetch(const std::shared_ptr<Fetch>& fetch);
    Result<bool> store(Fetch& fetch, const StreamPiece& piece);
    void fetchEnded(const std::shared_ptr<Fetch>& fetch, const Status& outcome);

    const Options options_;
    std::atomic<std::uint64_t> knownLength_{0};
    std::atomic<bool> lengthIsKnown_{false};

    std::mutex mutex_;
    std::condition_variable_any changed_;
    std::optional<streamSrc> source_;
    std::unique_ptr<StoredFile> stored_;
    ArrivedRanges arrived_;
    std::optional<std::uint64_t> length_;
    std::optional<Error> error_;
    bool wantWhole_ = false;
    bool discarded_ = false;
    std::vector<std::shared_ptr<Fetch>> fetches_;  // running, oldest first
};

}  // namespace mervo
