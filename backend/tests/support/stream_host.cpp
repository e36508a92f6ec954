/*
 * Makes media and certificates with the ffmpeg and openssl command lines, takes MP4 streams apart,
 * and serves chosen answers over local HTTPS. Fixtures are made on first use in one temporary
 * folder and kept in static storage, so later calls in the process get the same text back.
 * readHostFront supplies the track and index from which matroskaFormOf lays out and writes its
 * slots. StreamHost answers on the server's own threads, which share the answers and the request
 * log with the test under one mutex.
 */
#include "support/stream_host.hpp"

#include <cstdlib>
#include <span>
#include <stdexcept>

#include <fmt/format.h>
#include <httplib.h>

#include "support/test_support.hpp"

namespace mervo::testing {

namespace {

// The command goes through the shell, so && and redirections work. A nonzero status throws before
// a caller can read a half-made file.
void run(const std::string& command) {
    if (std::system(command.c_str()) != 0) throw std::runtime_error("failed: " + command);
}

// Kept for the whole test run; the folder goes with the process's temp files.
const TempDir& fixtureFolder() {
    static TempDir folder;
    return folder;
}

}  // namespace

const TestCertificates& testCertificates() {
    // The language runs this initializer once, even when threads arrive together. If a command
    // throws, the static stays unset and the next call tries again.
    static const TestCertificates made = [] {
        const auto& dir = fixtureFolder();
        TestCertificates certificates{dir / "ca.pem", dir / "host.pem", dir / "host.key"};
        std::string folder = dir.path().string();
        writeFile(dir / "host.ext", "subjectAltName=IP:127.0.0.1,DNS:localhost\n");
        run(
            fmt::format("cd '{0}' && openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 2 "
                        "-subj '/CN=Mervo Test CA' -keyout ca.key -out ca.pem 2>/dev/null && "
                        "openssl req -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -subj '/CN=127.0.0.1' "
                        "-keyout host.key -out host.csr 2>/dev/null && "
                        "openssl x509 -req -in host.csr -CA ca.pem -CAkey ca.key -CAcreateserial -days 2 "
                        "-extfile host.ext -out host.pem 2>/dev/null",
                        folder));
        return certificates;
    }();
    return made;
}

namespace {

// A tone of the given length, in fragments of the given length, made once
// per run with the extra movflags.
const std::string& tone(int seconds, double fragmentSeconds, std::string_view flags) {
    static std::mutex mutex;
    static std::map<std::string, std::string> tones;
    // Held while ffmpeg runs, so two threads never write the same file. A std::map keeps its
    // elements in place, so the returned reference stays valid after the lock is gone.
    std::lock_guard lock(mutex);
    std::string name = fmt::format("tone-{}-{}{}.m4a", seconds, fragmentSeconds, flags);
    auto found = tones.find(name);
    if (found != tones.end()) return found->second;
    auto path = fixtureFolder() / name;
    run(
        fmt::format("ffmpeg -v error -y -f lavfi -i sine=frequency=440:duration={} -c:a aac -b:a 128k "
                    "-movflags +frag_keyframe+empty_moov+default_base_moof{} -frag_duration {} -f mp4 '{}'",
                    seconds, flags, static_cast<int>(fragmentSeconds * 1e6), path.string()));
    return tones.emplace(name, readFile(path)).first->second;
}

}  // namespace

const std::string& fragmentedTone(int seconds) { return tone(seconds, 0.5, ""); }

const std::string& indexedTone(int seconds) {
    if (seconds <= 600) return tone(seconds, 2, "+global_sidx");
    // A long one repeats a minute, copied: seconds to make, not minutes.
    static std::mutex mutex;
    static std::map<int, std::string> tones;
    // The nested indexedTone(60) returns at the 600-second test above, so one thread never locks
    // this mutex twice.
    std::lock_guard lock(mutex);
    if (auto found = tones.find(seconds); found != tones.end()) return found->second;
    auto minute = fixtureFolder() / "minute.m4a";
    testing::writeFile(minute, indexedTone(60));
    auto path = fixtureFolder() / fmt::format("long-{}.m4a", seconds);
    // -stream_loop counts the extra passes: 3600 seconds gives 59, so 60 minutes in all. The
    // division drops a part minute, so 630 gives ten minutes.
    run(
        fmt::format("ffmpeg -v error -y -stream_loop {} -i '{}' -c copy "
                    "-movflags +frag_keyframe+empty_moov+default_base_moof+global_sidx -frag_duration 10000000 "
                    "-f mp4 '{}'",
                    seconds / 60 - 1, minute.string(), path.string()));
    return tones.emplace(seconds, readFile(path)).first->second;
}

HostFront readHostFront(const std::string& stream) {
    HostFront front;
    // The walk ends at the sidx box, so the track is filled in only when moov comes before it.
    for (std::uint64_t at = 0; at < stream.size();) {
        auto box = mp4BoxAt(stream, at);
        if (!box || !*box) throw std::runtime_error(fmt::format("no whole box at {}", at));
        std::string_view contents =
            std::string_view(stream).substr(at + (*box)->headerSize, (*box)->size - (*box)->headerSize);
        if ((*box)->type == "moov") front.track = readMp4Track(contents).value();
        if ((*box)->type == "sidx") {
            front.index = readMp4FragmentIndex(contents, (*box)->end()).value();
            return front;
        }
        at = (*box)->end();
    }
    throw std::runtime_error("the stream has no index of its fragments");
}

Result<std::string> matroskaFormOf(const std::string& stream) {
    HostFront front = readHostFront(stream);
    MatroskaLayout layout = layOutMatroska(front.track, front.index);
    std::string out = layout.head;
    for (std::size_t i = 0; i < front.index.subsegments.size(); ++i) {
        const Mp4Subsegment& subsegment = front.index.subsegments[i];
        MatroskaSlotWriter writer(layout, i, front.track.timescale);
        out += writer.begin();
        // A subsegment at offset 1000 with size 300 is walked box by box from 1000 up to 1300.
        // Boxes other than moof are stepped over, since the frames' bytes are fetched by position
        // below.
        for (std::uint64_t at = subsegment.offset; at < subsegment.offset + subsegment.size;) {
            auto found = mp4BoxAt(stream, at);
            if (!found || !*found) return fail(fmt::format("no whole box at {}", at));
            const Mp4Box& box = **found;
            if (box.type == "moof") {
                // The moof's own position goes along because frame.offset has to count from the
                // start of the stream, where substr below takes the bytes.
                auto frames = readMp4Fragment(std::string_view(stream).substr(at, box.size), at, front.track);
                if (!frames) return std::unexpected(frames.error());
                for (const Mp4FrameSpan& frame : *frames) {
                    auto header = writer.block(frame);
                    if (!header) return std::unexpected(header.error());
                    out += *header + stream.substr(frame.offset, frame.size);
                }
            }
            at = box.end();
        }
        out += writer.finish();
    }
    return out;
}

Result<std::string> readWholeStream(streamEntry& entry, std::stop_token cancel) {
    auto length = entry.waitForLength(cancel);
    if (!length) return std::unexpected(length.error());
    std::string bytes(*length, '\0');
    for (std::uint64_t at = 0; at < *length;) {
        // A read may fill only part of what is left: after 4 of 10 bytes, the next one asks for
        // the 6 from offset 4.
        auto got = entry.read(at, std::span(bytes).subspan(at), cancel);
        if (!got) return std::unexpected(got.error());
        at += *got;
    }
    return bytes;
}

std::vector<std::string> topLevelBoxes(const std::string& bytes) {
    std::vector<std::string> types;
    size_t at = 0;
    while (at + 8 <= bytes.size()) {
        auto byte = [&](size_t i) { return static_cast<std::uint64_t>(static_cast<unsigned char>(bytes[at + i])); };
        std::uint64_t size = byte(0) << 24 | byte(1) << 16 | byte(2) << 8 | byte(3);
        types.push_back(bytes.substr(at + 4, 4));
        // A 32-bit size of 1 means the real size follows the type as 64 bits, most significant
        // byte first.
        if (size == 1 && at + 16 <= bytes.size()) {
            size = 0;
            for (size_t i = 8; i < 16; ++i) size = size << 8 | byte(i);
        }
        // A size below the 8-byte header, 0 included, can't move the walk on, so it ends here with
        // the type already listed.
        if (size < 8) break;
        at += size;
    }
    return types;
}

StreamHost::StreamHost() {
    const auto& certificates = testCertificates();
    server_ = std::make_unique<httplib::SSLServer>(certificates.certificate.c_str(), certificates.key.c_str());
    server_->Get(R"(/(.+))", [this](const httplib::Request& request, httplib::Response& response) {
        Answer answer;
        {
            // The answer is copied out under the lock, so slow sends below don't hold up serve()
            // or other requests. A request is logged even when its name is unknown and it gets a
            // 404.
            std::lock_guard lock(mutex_);
            requests_.emplace_back(request.headers.begin(), request.headers.end());
            auto found = answers_.find(request.matches[1].str());
            if (found == answers_.end()) {
                response.status = 404;
                return;
            }
            answer = found->second;
        }
        // Left unset for a success, the library answers a range with 206.
        if (answer.status != 200) response.status = answer.status;
        if (answer.trickle) {
            response.set_chunked_content_provider("audio/mp4", [](size_t, httplib::DataSink& sink) {
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
                return sink.write("x", 1);
            });
        } else {
            // Served in pieces through the library, which answers ranges
            // with 206 itself.
            auto body = std::make_shared<const std::string>(answer.body);
            std::size_t size = answer.zeroBytes > 0 ? answer.zeroBytes : body->size();
            response.set_content_provider(
                size, "audio/mp4", [answer, body](size_t offset, size_t length, httplib::DataSink& sink) {
                    static const std::string zeros(1 << 14, '\0');
                    std::size_t piece = std::min<std::size_t>(length, zeros.size());
                    // The wait comes before the piece that holds byte stallAfter. Pieces are at
                    // most 16384 bytes, so with 20000 and a read from 0, 16384 bytes go out first.
                    if (answer.stallFor.count() > 0 && offset <= answer.stallAfter &&
                        answer.stallAfter < offset + piece) {
                        std::this_thread::sleep_for(answer.stallFor);
                    }
                    // A full piece of 16384 bytes at 65536 bytes a second waits 250000
                    // microseconds.
                    if (answer.bytesPerSecond > 0) {
                        std::this_thread::sleep_for(
                            std::chrono::microseconds(piece * 1'000'000 / answer.bytesPerSecond));
                    }
                    const char* bytes = answer.zeroBytes > 0 ? zeros.data() : body->data() + offset;
                    return sink.write(bytes, piece);
                });
        }
    });
    port_ = server_->bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_->listen_after_bind(); });
    while (!server_->is_running()) std::this_thread::yield();
}

StreamHost::~StreamHost() {
    // Stopping makes listen_after_bind return, so the join can end. Both must come before the
    // members the handler uses are destroyed.
    server_->stop();
    thread_.join();
}

std::string StreamHost::serve(const std::string& name, Answer answer) {
    std::lock_guard lock(mutex_);
    answers_[name] = std::move(answer);
    return fmt::format("https://127.0.0.1:{}/{}", port_, name);
}

std::vector<std::multimap<std::string, std::string>> StreamHost::requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

}  // namespace mervo::testing
