/*
 * Loads one song's stream into a file while readers already take bytes from it. The source is
 * resolved first, then fetches write pieces to the file and mark them in arrived_, and each mark
 * wakes the readers waiting on changed_. A reader whose offset no running fetch will soon reach
 * starts another fetch there, and the end of a fetch may start the next one to fill what is
 * missing. The mutex guards this state, but resolving, file reads and file writes run without it.
 * An error or a discard ends loading for good, though arrived bytes stay readable.
 */
#include "stream/stream_entry.hpp"

#include <algorithm>

#include "platform/files.hpp"
#include "stream/fetch.hpp"

namespace mervo {

void streamEntry::start(bool whole) {
    // The captured pointer keeps the entry alive until the load returns, even if the cache drops
    // it meanwhile.
    options_.threads.start([self = shared_from_this(), whole] { self->load(whole); });
}

void streamEntry::load(bool whole) {
    // Resolving runs before the lock is taken, so readers can start waiting and discard() can get
    // through meanwhile.
    auto source = options_.source.resolve(options_.id);
    std::lock_guard lock(mutex_);
    if (!source) return failWith(source.error());
    // A stream dropped while it resolved leaves no file behind.
    if (discarded_) return;
    auto stored = StoredFile::create(options_.file);
    if (!stored) return failWith(wrap("can't keep the stream on disk", stored.error()).error());
    source_ = std::move(*source);
    stored_ = std::move(*stored);
    // wantWhole() may have run during the resolution; without a source it could only set the flag,
    // which is honoured here.
    wantWhole_ = wantWhole_ || whole;
    fetchFrom(0, wantWhole_ ? std::nullopt : std::optional(preparedBytes));
}

void streamEntry::wantWhole() {
    std::lock_guard lock(mutex_);
    if (wantWhole_) return;
    wantWhole_ = true;
    for (auto& fetch : fetches_) fetch->until.reset();
    // A prepared beginning has arrived and its fetch has ended: the rest
    // comes now.
    if (source_ && fetches_.empty() && stillLoading() && !(length_ && arrived_.covers(*length_))) {
        fetchFrom(arrived_.firstGapFrom(0), std::nullopt);
    }
}

Result<std::uint64_t> streamEntry::waitForLength(std::stop_token cancel) {
    std::unique_lock lock(mutex_);
    // The wait is false only when cancel fired with neither a length nor an end of loading to
    // report.
    if (!changed_.wait(lock, cancel, [this] { return length_ || !stillLoading(); })) return fail("request cancelled");
    if (error_) return std::unexpected(*error_);
    if (discarded_) return fail("the stream was dropped from the cache");
    return *length_;
}

Result<std::size_t> streamEntry::read(std::uint64_t offset, std::span<char> buffer, std::stop_token cancel) {
    std::unique_lock lock(mutex_);
    ensureFetching(offset);
    if (!changed_.wait(lock, cancel, [&] { return arrived_.contiguousFrom(offset) > 0 || !stillLoading(); })) {
        return fail("request cancelled");
    }
    std::uint64_t ready = arrived_.contiguousFrom(offset);
    // Bytes that have arrived stay readable whatever happens after.
    if (ready == 0) return error_ ? std::unexpected(*error_) : fail("the stream was dropped from the cache");
    // Arrived bytes imply that load() has set stored_, which is not replaced afterwards, so the
    // reference holds without the lock.
    const StoredFile& stored = *stored_;
    lock.unlock();
    auto got = stored.readAt(offset, buffer.first(std::min<std::uint64_t>(ready, buffer.size())));
    if (!got) return std::unexpected(got.error());
    return *got;
}

bool streamEntry::failed() {
    std::lock_guard lock(mutex_);
    return error_.has_value();
}

bool streamEntry::complete() {
    std::lock_guard lock(mutex_);
    return !error_ && !discarded_ && length_ && arrived_.covers(*length_);
}

std::optional<std::uint64_t> streamEntry::knownLength() const {
    // Takes no lock, so the cache can add up lengths without waiting for an entry's mutex.
    if (!lengthIsKnown_.load()) return std::nullopt;
    return knownLength_.load();
}

void streamEntry::discard() {
    {
        std::lock_guard lock(mutex_);
        discarded_ = true;
        for (auto& fetch : fetches_) fetch->stopped = true;
        fetches_.clear();
    }
    changed_.notify_all();
    // The open file goes with the last reader; its name goes now (on
    // Windows, once that reader has closed it).
    (void)removeFile(options_.file);
}

void streamEntry::fetchFrom(std::uint64_t offset, std::optional<std::uint64_t> until) {
    if (fetches_.size() >= fetchesPerStream) {
        // The displaced fetch notices the flag at its next piece; until then its thread still
        // runs, though it no longer counts here.
        fetches_.front()->stopped = true;
        fetches_.erase(fetches_.begin());
    }
    auto fetch = std::make_shared<Fetch>(Fetch{.start = offset, .frontier = offset, .until = until});
    fetches_.push_back(fetch);
    options_.threads.start([self = shared_from_this(), fetch] { self->runFetch(fetch); });
}

void streamEntry::ensureFetching(std::uint64_t offset) {
    if (!source_ || !stillLoading() || arrived_.contiguousFrom(offset) > 0) return;
    if (length_ && offset >= *length_) return;
    for (const auto& fetch : fetches_) {
        // With a frontier at 1,000,000, an offset up to 1,262,144 waits for this fetch; one byte
        // further gets its own.
        if (fetch->start <= offset && offset <= fetch->frontier + nearAheadBytes) return;
    }
    fetchFrom(offset, std::nullopt);
}

void streamEntry::failWith(Error error) {
    // The first error is kept, so readers that come later see the original cause.
    if (!error_) error_ = std::move(error);
    for (auto& fetch : fetches_) fetch->stopped = true;
    fetches_.clear();
    changed_.notify_all();
}

void streamEntry::runFetch(const std::shared_ptr<Fetch>& fetch) {
    Status outcome = fetchStreamFrom(*options_.source.client, *source_, fetch->start,
                                     [&](const StreamPiece& piece) { return store(*fetch, piece); });
    fetchEnded(fetch, outcome);
}

Result<bool> streamEntry::store(Fetch& fetch, const StreamPiece& piece) {
    {
        std::lock_guard lock(mutex_);
        // Checked before writing, so a fetch stopped since its last piece adds nothing more.
        if (fetch.stopped) return false;
        if (!length_ && piece.streamLength) learnLength(*piece.streamLength);
    }
    Status written = stored_->writeAt(piece.offset, piece.bytes);
    std::lock_guard lock(mutex_);
    if (!written) return std::unexpected(written.error());
    arrived_.add(piece.offset, piece.bytes.size());
    fetch.frontier = piece.offset + piece.bytes.size();
    changed_.notify_all();
    // Ends where the bytes have come already (another fetch brought them)
    // or where it was asked to stop.
    bool reachedArrived = arrived_.contiguousFrom(fetch.frontier) > 0;
    bool reachedLimit = fetch.until && fetch.frontier >= *fetch.until;
    // The flag marks a deliberate end: fetchEnded() then neither reports a failure nor takes the
    // frontier for the stream's length.
    if (reachedArrived || reachedLimit) fetch.stopped = true;
    return !fetch.stopped;
}

void streamEntry::fetchEnded(const std::shared_ptr<Fetch>& fetch, const Status& outcome) {
    std::lock_guard lock(mutex_);
    std::erase(fetches_, fetch);
    if (!outcome && !fetch->stopped) return failWith(outcome.error());
    // A host that announced no length has told it by ending.
    if (!length_ && fetch->start == 0 && !fetch->stopped) learnLength(fetch->frontier);
    // Seeks can leave several gaps. Each filling fetch stops at bytes already there, and its end
    // brings control back here for the next gap.
    if (wantWhole_ && fetches_.empty() && stillLoading() && length_ && !arrived_.covers(*length_)) {
        fetchFrom(arrived_.firstGapFrom(0), std::nullopt);
    }
    changed_.notify_all();
}

void streamEntry::learnLength(std::uint64_t length) {
    length_ = length;
    // The value is stored before the flag, so a reader of knownLength() that sees the flag also
    // sees the length.
    knownLength_ = length;
    lengthIsKnown_ = true;
}

}  // namespace mervo
