// Streaming figures beside references measured in the same run, in turns
// with them (see turns.hpp):
// - ColdStart: GET /audio/<id> to the last byte of a ~10 MB stream (the
//   resolver answers at once) beside curl fetching the same bytes straight
//   from the same host: what serving the stream while it arrives costs.
// - WarmSeekStream, WarmSeekFile: random 64 KiB ranges asked by wrk over 1
//   and 8 keep-alive connections, of a stream wholly in the stream cache
//   and of a downloaded song's file, beside nginx serving the same bytes from a file
//   with a worker process per connection: requests per second and the 99th
//   percentile latency.
// - LoadMemory: the memory one load of a ~100 MB stream through the route
//   takes, with any process it starts and any temporary file, in MiB: the
//   stream goes to the stream cache's file on disk (not counted), so the
//   memory is a fixed bound whatever the song's length.
// - LoadLeak: resident memory over 100 loads of different songs.
// Run: backend/bench/setup && build/bench/stream_bench
#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <span>
#include <sstream>
#include <thread>

#include <fmt/format.h>
#include <httplib.h>

#include "app/app.hpp"
#include "core/text.hpp"
#include "platform/process.hpp"
#include "server/asset_server.hpp"
#include "server/audio_route.hpp"
#include "turns.hpp"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// A song's whole stream as the route would serve it, read once it has arrived.
mervo::Result<std::string> streamWhole(mervo::App& app, const std::string& id) {
    auto entry = app.requestStream(id);
    auto length = entry->waitForLength({});
    if (!length) return std::unexpected(length.error());
    std::string bytes(*length, '\0');
    for (std::uint64_t at = 0; at < *length;) {
        auto got = entry->read(at, std::span(bytes).subspan(at), {});
        if (!got) return std::unexpected(got.error());
        at += *got;
    }
    return bytes;
}

constexpr size_t rangeSize = 64 * 1024;
constexpr std::string_view fileSong = "filefile001";  // a downloaded song

std::string readAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream content;
    content << in.rdbuf();
    return content.str();
}

// A port nobody listens on at the moment, for nginx to take.
int freePort() {
    int probe = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ::bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(probe);
    return ntohs(address.sin_port);
}

// Everything the figures share: ~10 MB of fragmented AAC made by ffmpeg,
// a plain HTTP host that serves it, and Mervo's audio route on a server of
// its own.
struct Fixture {
    fs::path folder = fs::temp_directory_path() / fmt::format("mervo-bench-{}", ::getpid());
    std::string stream;
    httplib::Server host;
    int hostPort = 0;
    std::thread hostThread;
    std::unique_ptr<mervo::App> app;
    std::unique_ptr<mervo::AssetServer> server;
    int routePort = 0;
    std::string cookie;  // the page's session, which the audio route asks for
    std::string served;
    pid_t nginx = -1;
    int nginxPort = 0;

    fs::path tempFolder = folder / "temp";  // where ffmpeg's output waits

    Fixture() {
        fs::create_directories(tempFolder);
        ::setenv("HOME", folder.c_str(), 1);
        ::setenv("TMPDIR", tempFolder.c_str(), 1);
        fs::path tone = folder / "tone.m4a";
        std::string make = fmt::format(
            "ffmpeg -v error -y -f lavfi -i anoisesrc=d=365:c=pink -c:a aac -b:a 320k -threads 1 "
            "-movflags +frag_keyframe+empty_moov+default_base_moof -frag_duration 1000000 -f mp4 '{}'",
            tone.string());
        if (std::system(make.c_str()) != 0) std::abort();
        stream = readAll(tone);

        // Served without a copy per request, so the host costs both sides little.
        host.Get("/(stream|big)", [this](const httplib::Request& request, httplib::Response& response) {
            const std::string& bytes = request.matches[1] == "big" ? bigStream() : stream;
            response.set_content_provider(bytes.size(), "audio/mp4",
                                          [&bytes](size_t offset, size_t length, httplib::DataSink& sink) {
                                              return sink.write(bytes.data() + offset, length);
                                          });
        });
        hostPort = host.bind_to_any_port("127.0.0.1");
        hostThread = std::thread([this] { host.listen_after_bind(); });

        app = mervo::NewApp();
        // Songs whose id starts with "big" are the 100 MiB stream.
        app->resolve = [this](const std::string& id) -> mervo::Result<mervo::streamSrc> {
            std::string_view name = id.starts_with("big") ? "big" : "stream";
            return mervo::streamSrc{fmt::format("http://127.0.0.1:{}/{}", hostPort, name), {}};
        };
        // The server the window talks to, as `mervo serve` starts it.
        mervo::AudioRoute audio = mervo::audioRoute(*app->streamCache, app->audioDir);
        auto started = mervo::AssetServer::start(mervo::CallDispatcher(*app),
                                                 {.middleware = audio.middleware, .quickContent = audio.quickContent});
        if (!started) std::abort();
        server = std::move(*started);
        routePort = server->port();
        httplib::Client client("127.0.0.1", routePort);
        auto session = client.Post("/session", {{"X-Mervo-Token", server->token()}}, "", "text/plain");
        if (!session) std::abort();
        std::string setCookie = session->get_header_value("Set-Cookie");
        cookie = setCookie.substr(0, setCookie.find(';'));
        while (!host.is_running()) std::this_thread::yield();
        // The cached stream's bytes: what the route serves from its cache, and
        // from a downloaded song's file, and what nginx serves from a file.
        served = cachedStream();
        std::ofstream(app->audioPath(std::string(fileSong)), std::ios::binary) << served;
        std::ofstream(folder / "stream.m4a", std::ios::binary) << served;
    }

    ~Fixture() {
        stopNginx();
        server->stop();
        host.stop();
        hostThread.join();
        std::error_code ignored;
        fs::remove_all(folder, ignored);
    }

    // Ten rounds of the ~10 MB stream as one fragmented file: about 100 MB,
    // an hour of it. Made on first use.
    const std::string& bigStream() {
        std::call_once(bigMade, [this] {
            fs::path big = folder / "big.m4a";
            std::string make = fmt::format(
                "ffmpeg -v error -y -stream_loop 9 -i '{}' -c copy "
                "-movflags +frag_keyframe+empty_moov+default_base_moof -frag_duration 1000000 -f mp4 '{}'",
                (folder / "tone.m4a").string(), big.string());
            if (std::system(make.c_str()) != 0) std::abort();
            big_ = readAll(big);
        });
        return big_;
    }
    bool bigMadeYet() const { return !big_.empty(); }
    std::once_flag bigMade;
    std::string big_;

    // nginx with as many worker processes as Mervo has threads answering:
    // one per connection. Fewer would lose it its share of a busy machine.
    bool startNginx(int workers) {
        const char* program = "/usr/sbin/nginx";
        if (!fs::exists(program)) return false;
        stopNginx();
        nginxPort = freePort();
        std::ofstream(folder / "nginx.conf") << fmt::format(
            "daemon off; worker_processes {2}; pid {0}/nginx.pid; error_log {0}/error.log;\n"
            "events {{ worker_connections 64; }}\n"
            "http {{ access_log off; sendfile on; tcp_nodelay on; keepalive_requests 1000000;\n"
            "  client_body_temp_path {0}; proxy_temp_path {0}; fastcgi_temp_path {0};\n"
            "  uwsgi_temp_path {0}; scgi_temp_path {0};\n"
            "  server {{ listen 127.0.0.1:{1} reuseport; root {0}; types {{ audio/mp4 m4a; }} }} }}\n",
            folder.string(), nginxPort, workers);
        nginx = ::fork();
        if (nginx == 0) {
            std::string config = (folder / "nginx.conf").string();
            ::execl(program, program, "-c", config.c_str(), "-p", folder.c_str(), nullptr);
            ::_exit(127);
        }
        httplib::Client client("127.0.0.1", nginxPort);
        for (int attempt = 0; attempt < 500 && !client.Get("/stream.m4a", {{"Range", "bytes=0-0"}}); ++attempt) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return true;
    }

    void stopNginx() {
        if (nginx <= 0) return;
        ::kill(nginx, SIGTERM);
        ::waitpid(nginx, nullptr, 0);
        nginx = -1;
    }

    std::string cachedStream() {
        auto cached = streamWhole(*app, "warmwarm001");
        return cached ? *cached : std::string();
    }
};

Fixture& fixture() {
    static Fixture made;
    return made;
}

double millisecondsOf(const mervo::Command& command) {
    auto start = Clock::now();
    auto run = mervo::runCommand(command);
    if (!run || !run->succeeded()) std::abort();
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Mervo and the reference take turns, so a busy machine slows both alike;
// each pair's ratio is Mervo's time over the reference's.
void ColdStart(benchmark::State& state) {
    auto& f = fixture();
    // The reference: curl fetching the stream from the host as Mervo asks
    // for it.
    mervo::Command reference{.program = "curl",
                             .args = {"-sf", "-H", "Range: bytes=0-", "-o", "/dev/null",
                                      fmt::format("http://127.0.0.1:{}/stream", f.hostPort)}};
    std::vector<double> mervoTimes, referenceTimes;
    bench::Ratios ratios;
    int song = 0;
    for (auto _ : state) {
        // A new id every time: nothing is cached. curl reads the answer, as
        // it reads the stream in the reference.
        ratios = bench::inTurns(
            9,
            [&] {
                std::string address = fmt::format("http://127.0.0.1:{}/audio/cold{:07}", f.routePort, song++);
                return mervoTimes.emplace_back(
                    millisecondsOf({.program = "curl", .args = {"-sf", "-b", f.cookie, "-o", "/dev/null", address}}));
            },
            [&] { return referenceTimes.emplace_back(millisecondsOf(reference)); });
    }
    bench::Report report(state);
    report.ratios("time_ratio", ratios);
    report.value("MB", static_cast<double>(f.stream.size()) / 1e6);
    report.value("mervo_ms", bench::median(mervoTimes));
    report.value("reference_ms", bench::median(referenceTimes));
}
BENCHMARK(ColdStart)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// wrk, from outside this process, asks for random 64 KiB ranges back to
// back on keep-alive connections. The ranges come from a seed per wrk
// thread, so both servers are asked for the same ones.
constexpr std::string_view rangeScript = R"lua(
local threads = 0
function setup(thread)
  threads = threads + 1
  thread:set("seed", threads)
end
function init(args)
  size = tonumber(args[1])
  cookie = args[2]
  math.randomseed(seed)
end
function request()
  local from = math.random(0, size - 65536)
  return wrk.format(nil, nil, {Range = string.format("bytes=%d-%d", from, from + 65535), Cookie = cookie})
end
function done(summary, latency, requests)
  local e = summary.errors
  io.write(string.format("requests %d duration_us %d p99_us %d bytes %d errors %d\n", summary.requests,
    summary.duration, latency:percentile(99), summary.bytes, e.connect + e.read + e.write + e.status + e.timeout))
end
)lua";

struct LoadFigures {
    double requestsPerSecond = 0;
    double p99Milliseconds = 0;
};

// One turn of wrk against a server: two seconds of ranges over the given
// connections, each wrk thread keeping up to four of them.
LoadFigures rangeLoad(Fixture& f, int port, const std::string& path, int connections) {
    fs::path script = f.folder / "ranges.lua";
    if (!fs::exists(script)) std::ofstream(script) << rangeScript;
    int threads = (connections + 3) / 4;
    auto run = mervo::runCommand(
        {.program = "wrk",
         .args = {"-t", std::to_string(threads), "-c", std::to_string(connections), "-d", "2s", "--timeout", "5s", "-s",
                  script.string(), fmt::format("http://127.0.0.1:{}{}", port, path), "--",
                  std::to_string(f.served.size()), f.cookie}});
    if (!run || !run->succeeded()) std::abort();
    double requests = 0, microseconds = 0, p99 = 0, bytes = 0, errors = 0;
    std::istringstream line(run->output.substr(run->output.rfind("requests ")));
    std::string word;
    line >> word >> requests >> word >> microseconds >> word >> p99 >> word >> bytes >> word >> errors;
    // Every answer must be the range itself: a whole file, or an error, in
    // place of it would flatter the server.
    double perAnswer = bytes / requests;
    if (errors > 0 || requests == 0 || perAnswer < rangeSize || perAnswer > rangeSize + 1024) {
        fmt::print(stderr, "wrk on port {}: {}", port, run->output);
        std::abort();
    }
    return {requests / (microseconds / 1e6), p99 / 1000};
}

// Mervo's audio route and nginx serving the same file take turns; each
// pair gives the ratio of the request rates (above 1: Mervo answers more)
// and of the 99th percentile latencies (below 1: Mervo's is shorter). At
// one connection wrk's own reading is most of the work and a two-second
// run varies by a tenth either way, so the median is taken of 11 pairs.
void seekInTurns(benchmark::State& state, const std::string& mervoPath) {
    auto& f = fixture();
    const int connections = static_cast<int>(state.range(0));
    if (!f.startNginx(connections)) return state.SkipWithError("nginx is not installed (run backend/bench/setup)");
    std::vector<LoadFigures> mervo, nginx;
    for (auto _ : state) {
        bench::inTurns(
            11, [&] { return mervo.emplace_back(rangeLoad(f, f.routePort, mervoPath, connections)).requestsPerSecond; },
            [&] {
                return nginx.emplace_back(rangeLoad(f, f.nginxPort, "/stream.m4a", connections)).requestsPerSecond;
            });
    }
    bench::Ratios rates, latencies;
    std::vector<double> mervoRates, nginxRates;
    for (size_t pair = 0; pair < mervo.size(); ++pair) {
        rates.pairs.push_back(mervo[pair].requestsPerSecond / nginx[pair].requestsPerSecond);
        latencies.pairs.push_back(mervo[pair].p99Milliseconds / nginx[pair].p99Milliseconds);
        mervoRates.push_back(mervo[pair].requestsPerSecond);
        nginxRates.push_back(nginx[pair].requestsPerSecond);
    }
    bench::Report report(state);
    report.ratios("rate_ratio", rates);
    report.ratios("p99_ratio", latencies);
    report.value("mervo_req_per_s", bench::median(mervoRates));
    report.value("nginx_req_per_s", bench::median(nginxRates));
}

// A streamed song, wholly in the stream cache.
void WarmSeekStream(benchmark::State& state) {
    (void)streamWhole(*fixture().app, "warmwarm001");
    seekInTurns(state, "/audio/warmwarm001");
}
BENCHMARK(WarmSeekStream)->Arg(1)->Arg(8)->UseRealTime()->Iterations(1)->Unit(benchmark::kMillisecond);

// A downloaded song, served from its file.
void WarmSeekFile(benchmark::State& state) { seekInTurns(state, "/audio/" + std::string(fileSong)); }
BENCHMARK(WarmSeekFile)->Arg(1)->Arg(8)->UseRealTime()->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

namespace {

// A process's resident memory in bytes: "VmRSS" now, or "VmHWM", its peak
// (for this process, the peak since the last resetPeak()).
std::string statusField(std::string_view field, const std::string& process) {
    std::ifstream status("/proc/" + process + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.starts_with(field) && line[field.size()] == ':') {
            return std::string(mervo::trimSpace(std::string_view(line).substr(field.size() + 1)));
        }
    }
    return "";
}

double residentBytes(std::string_view field, const std::string& process = "self") {
    std::string value = statusField(field, process);
    return value.empty() ? 0 : std::stod(value) * 1024;
}

void resetPeak() { std::ofstream("/proc/self/clear_refs") << "5"; }

constexpr double mebibyte = 1 << 20;

// The processes this one started, and theirs, but not the given client.
std::vector<std::string> descendants(std::string_view client) {
    std::vector<std::string> found, parents{std::to_string(::getpid())};
    while (!parents.empty()) {
        std::string parent = parents.back();
        parents.pop_back();
        std::error_code ignored;
        for (const auto& task : fs::directory_iterator("/proc/" + parent + "/task", ignored)) {
            std::ifstream children(task.path() / "children");
            for (std::string child; children >> child;) {
                if (statusField("Name", child) == client) continue;
                found.push_back(child);
                parents.push_back(child);
            }
        }
    }
    return found;
}

// While a load runs, watches what it costs beyond this process: the peak
// resident memory of every process it starts (read every few milliseconds
// until each ends) and the size of the files in the temporary folder.
class TreeWatch {
public:
    TreeWatch(fs::path tempFolder, std::string client)
        : tempFolder_(std::move(tempFolder)), client_(std::move(client)), thread_([this](std::stop_token stop) {
              while (!stop.stop_requested()) {
                  look();
                  std::this_thread::sleep_for(std::chrono::milliseconds(2));
              }
          }) {}

    // The processes' peaks added up, as if they all peaked at once.
    double childrenPeak() {
        stop();
        double sum = 0;
        for (const auto& [process, peak] : peaks_) sum += peak;
        return sum;
    }
    double tempFilesPeak() {
        stop();
        return tempPeak_;
    }

private:
    void stop() {
        if (thread_.joinable()) {
            thread_.request_stop();
            thread_.join();
        }
    }

    void look() {
        for (const std::string& process : descendants(client_)) {
            // Between its start and the program it runs, a process still
            // shares this one's memory, which is no cost of its own.
            if (statusField("Name", process) == ownName_) continue;
            peaks_[process] = std::max(peaks_[process], residentBytes("VmHWM", process));
        }
        double size = 0;
        std::error_code ignored;
        for (const auto& entry : fs::directory_iterator(tempFolder_, ignored)) {
            if (entry.is_regular_file(ignored)) size += static_cast<double>(entry.file_size(ignored));
        }
        tempPeak_ = std::max(tempPeak_, size);
    }

    fs::path tempFolder_;
    std::string client_;
    std::map<std::string, double> peaks_;
    std::string ownName_ = statusField("Name", "self");
    double tempPeak_ = 0;
    std::jthread thread_;
};

// Cold loads of the ~100 MB stream through the audio route: the memory of
// the whole load is this process's peak above its resident memory just
// before, the peaks of anything it starts and the largest a temporary file
// grew, in MiB (the stream's own file in the stream cache is not counted:
// it is the disk the stream takes, not memory). Five loads, each a figure
// of its own; the target is the backend's bound of 64 MiB.
void LoadMemory(benchmark::State& state) {
    auto& f = fixture();
    f.stopNginx();
    double size = static_cast<double>(f.bigStream().size());
    bench::Ratios mebibytes;
    std::vector<double> own, children, temp;
    int song = 0;
    for (auto _ : state) {
        for (int load = 0; load < 5; ++load) {
            resetPeak();
            double idle = residentBytes("VmRSS");
            TreeWatch watch(f.tempFolder, "curl");
            std::string address = fmt::format("http://127.0.0.1:{}/audio/big{:08}", f.routePort, song++);
            millisecondsOf({.program = "curl", .args = {"-sf", "-b", f.cookie, "-o", "/dev/null", address}});
            own.push_back(residentBytes("VmHWM") - idle);
            children.push_back(watch.childrenPeak());
            temp.push_back(watch.tempFilesPeak());
            mebibytes.pairs.push_back((own.back() + children.back() + temp.back()) / mebibyte);
        }
    }
    bench::Report report(state);
    report.ratios("load_MiB", mebibytes);
    report.value("stream_MiB", size / mebibyte);
    report.value("own_peak_above_idle_MiB", bench::median(own) / mebibyte);
    report.value("children_peak_MiB", bench::median(children) / mebibyte);
    report.value("temp_file_peak_MiB", bench::median(temp) / mebibyte);
}
BENCHMARK(LoadMemory)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// 4 cold loads of different songs, then 100 more in five rounds of 20; the
// cache keeps four, so after the first four the resident memory should
// stay where it is. Each round's growth is taken against the memory after
// the first four less the bench's own data (the host's streams), which
// would otherwise make any growth look smaller.
void LoadLeak(benchmark::State& state) {
    auto& f = fixture();
    auto load = [&](int song) {
        if (!streamWhole(*f.app, fmt::format("leak{:07}", song))) std::abort();
    };
    double afterFour = 0, benchData = 0;
    bench::Ratios growth;
    for (auto _ : state) {
        int song = 0;
        for (; song < 4; ++song) load(song);
        afterFour = residentBytes("VmRSS");
        benchData =
            static_cast<double>(f.stream.size() + f.served.size() + (f.bigMadeYet() ? f.bigStream().size() : 0));
        for (int round = 0; round < 5; ++round) {
            for (int i = 0; i < 20; ++i) load(song++);
            growth.pairs.push_back((residentBytes("VmRSS") - afterFour) / (afterFour - benchData) * 100);
        }
    }
    bench::Report report(state);
    report.ratios("growth_pct", growth);
    report.value("after_4_MiB", afterFour / mebibyte);
    report.value("bench_data_MiB", benchData / mebibyte);
}
BENCHMARK(LoadLeak)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

}  // namespace
