#pragma once

#include <atomic>
#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/error.hpp"
#include "stream/matroska_form.hpp"
#include "stream/mp4_boxes.hpp"
#include "stream/stream_entry.hpp"

namespace httplib {
class SSLServer;
}

namespace mervo::testing {

// A certificate authority made with openssl for this test run, and a
// certificate for 127.0.0.1 and localhost signed by it.
struct TestCertificates {
    std::filesystem::path authority;  // PEM of the CA: MERVO_EXTRA_CA_CERTS
    std::filesystem::path certificate;
    std::filesystem::path key;
};
const TestCertificates& testCertificates();

// Fragmented AAC audio (DASH-style m4a, index at the end of each fragment)
// that ffmpeg made from a sine tone of the given length, made once per run.
const std::string& fragmentedTone(int seconds = 3);
// The same in the host's own form: with the index of its fragments (sidx)
// at the front, a fragment every two seconds (every ten past ten minutes).
const std::string& indexedTone(int seconds);

// What the front of a stream in the host's form says.
struct HostFront {
    Mp4AudioTrack track;
    Mp4FragmentIndex index;
};
HostFront readHostFront(const std::string& stream);
// The whole stream in the Matroska form, as the route serves it.
Result<std::string> matroskaFormOf(const std::string& stream);

// The four-letter types of the top-level MP4 boxes, in file order.
std::vector<std::string> topLevelBoxes(const std::string& bytes);

// The whole stream of an entry, read as the route reads it, once it has
// arrived; the load's error, or "request cancelled" when cancel fires.
Result<std::string> readWholeStream(streamEntry& entry, std::stop_token cancel = {});

// A local HTTPS host that stands in for the video service's media servers.
class StreamHost {
public:
    struct Answer {
        int status = 200;
        std::string body;
        // Served without being held in memory: this many zero bytes.
        std::size_t zeroBytes = 0;
        // Sends a byte now and then, forever, until the client goes away.
        bool trickle = false;
        // Sends the body at this many bytes a second; 0 sends it at once.
        std::size_t bytesPerSecond = 0;
        // Sends nothing for this long after the first this many bytes.
        std::size_t stallAfter = 0;
        std::chrono::milliseconds stallFor{0};
    };

    StreamHost();
    ~StreamHost();
    StreamHost(const StreamHost&) = delete;
    StreamHost& operator=(const StreamHost&) = delete;

    // Serves the answer at /<name>; returns the full https address.
    std::string serve(const std::string& name, Answer answer);
    // The headers of each request, in order of arrival.
    std::vector<std::multimap<std::string, std::string>> requests() const;
    int port() const { return port_; }

private:
    std::unique_ptr<httplib::SSLServer> server_;
    std::thread thread_;
    int port_ = 0;
    mutable std::mutex mutex_;
    std::map<std::string, Answer> answers_;
    std::vector<std::multimap<std::string, std::string>> requests_;
};

}  // namespace mervo::testing
