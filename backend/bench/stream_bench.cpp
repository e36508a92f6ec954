// Streaming figures beside references measured in the same run:
// - ColdStart: GET /audio/<id> to the last byte of a ~10 MB stream (the
//   resolver answers at once) beside curl fetching the same bytes from the
//   same host piped into ffmpeg with the same remux arguments.
// - WarmSeek: 64 KiB range requests on a cached 10 MB stream over 1 and 8
//   keep-alive connections, requests per second and p99 latency, beside
//   nginx serving the same bytes from a file (when nginx is installed:
//   backend/bench/setup installs it).
// - LoadMemory: the peak resident memory of one load of a 100 MiB stream,
//   above the idle figure, as a multiple of the stream's size.
// - LoadLeak: resident memory after 4 and after 100 loads of different songs.
// Run: backend/bench/setup && build/bench/stream_bench
#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <random>
#include <sstream>
#include <thread>

#include <fmt/format.h>
#include <httplib.h>

#include "app/app.hpp"
#include "platform/process.hpp"
#include "server/asset_server.hpp"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr size_t rangeSize = 64 * 1024;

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
    pid_t nginx = -1;
    int nginxPort = 0;

    Fixture() {
        fs::create_directories(folder);
        ::setenv("HOME", folder.c_str(), 1);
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
        auto started = mervo::AssetServer::start(*app, {.middleware = [this](mervo::HttpHandler files) {
                                                           return app->audioMiddleware(std::move(files));
                                                       }});
        if (!started) std::abort();
        server = std::move(*started);
        routePort = server->port();
        httplib::Client client("127.0.0.1", routePort);
        auto session = client.Post("/session", {{"X-Mervo-Token", server->token()}}, "", "text/plain");
        if (!session) std::abort();
        std::string setCookie = session->get_header_value("Set-Cookie");
        cookie = setCookie.substr(0, setCookie.find(';'));
        while (!host.is_running()) std::this_thread::yield();
        startNginx();
    }

    ~Fixture() {
        if (nginx > 0) {
            ::kill(nginx, SIGTERM);
            ::waitpid(nginx, nullptr, 0);
        }
        server->stop();
        host.stop();
        hostThread.join();
        std::error_code ignored;
        fs::remove_all(folder, ignored);
    }

    // Ten rounds of the ~10 MB stream as one fragmented file: about 100 MB,
    // under the 100 MiB limit. Made on first use.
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
    std::once_flag bigMade;
    std::string big_;

    void startNginx() {
        const char* program = "/usr/sbin/nginx";
        if (!fs::exists(program)) return;
        // The same bytes as the cached stream, as a file.
        std::ofstream(folder / "stream.m4a", std::ios::binary) << remuxedStream();
        nginxPort = freePort();
        std::ofstream(folder / "nginx.conf")
            << fmt::format("daemon off; worker_processes 1; pid {0}/nginx.pid; error_log {0}/error.log;\n"
                           "events {{ worker_connections 64; }}\n"
                           "http {{ access_log off; sendfile on; tcp_nodelay on; keepalive_requests 1000000;\n"
                           "  client_body_temp_path {0}; proxy_temp_path {0}; fastcgi_temp_path {0};\n"
                           "  uwsgi_temp_path {0}; scgi_temp_path {0};\n"
                           "  server {{ listen 127.0.0.1:{1}; root {0}; types {{ audio/mp4 m4a; }} }} }}\n",
                           folder.string(), nginxPort);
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
    }

    std::string remuxedStream() {
        auto cached = app->streamAudio({}, "warmwarm001");
        return cached ? **cached : std::string();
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

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Mervo and the reference take turns, so a busy machine slows both alike.
void ColdStart(benchmark::State& state) {
    auto& f = fixture();
    std::string output = (f.folder / "reference.m4a").string();
    // The reference: curl fetching the stream as Mervo asks for it, piped
    // into ffmpeg with the same remux arguments, then the result read once.
    mervo::Command reference{
        .program = "sh",
        .args = {"-c", fmt::format("curl -s -H 'Range: bytes=0-' http://127.0.0.1:{}/stream | ffmpeg -v error -y "
                                   "-i pipe:0 -c copy -movflags +faststart -f mp4 '{}' && cat '{}' >/dev/null",
                                   f.hostPort, output, output)}};
    std::vector<double> mervoTimes, referenceTimes;
    int song = 0;
    for (auto _ : state) {
        // A new id every time: nothing is cached. curl reads the answer, as
        // it reads the stream in the reference.
        std::string address = fmt::format("http://127.0.0.1:{}/audio/cold{:07}", f.routePort, song++);
        mervoTimes.push_back(
            millisecondsOf({.program = "curl", .args = {"-sf", "-b", f.cookie, "-o", "/dev/null", address}}));
        referenceTimes.push_back(millisecondsOf(reference));
    }
    state.counters["MB"] = static_cast<double>(f.stream.size()) / 1e6;
    state.counters["mervo_ms"] = median(mervoTimes);
    state.counters["reference_ms"] = median(referenceTimes);
    state.counters["ratio"] = median(mervoTimes) / median(referenceTimes);
}
BENCHMARK(ColdStart)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(9);

// Each connection asks for random 64 KiB ranges back to back; the figures
// are the total request rate and the 99th percentile of the latencies.
void seek(benchmark::State& state, int port, const std::string& path) {
    auto& f = fixture();
    if (port <= 0) return state.SkipWithError("nginx is not installed (run backend/bench/setup)");
    if (path.starts_with("/audio/")) (void)f.app->streamAudio({}, "warmwarm001");
    const int connections = static_cast<int>(state.range(0));
    const int perConnection = 2000;
    const size_t size = f.remuxedStream().size();
    std::vector<double> latencies;
    double seconds = 0;
    for (auto _ : state) {
        std::vector<std::vector<double>> measured(connections);
        std::vector<std::thread> clients;
        auto start = Clock::now();
        for (int c = 0; c < connections; ++c) {
            clients.emplace_back([&, c] {
                std::mt19937_64 random(c);
                std::uniform_int_distribution<size_t> offset(0, size - rangeSize);
                httplib::Client client("127.0.0.1", port);
                client.set_keep_alive(true);
                for (int i = 0; i < perConnection; ++i) {
                    size_t from = offset(random);
                    auto begin = Clock::now();
                    auto answer = client.Get(path, {{"Range", fmt::format("bytes={}-{}", from, from + rangeSize - 1)},
                                                    {"Cookie", f.cookie}});
                    if (!answer || answer->status != 206 || answer->body.size() != rangeSize) std::abort();
                    measured[c].push_back(std::chrono::duration<double, std::milli>(Clock::now() - begin).count());
                }
            });
        }
        for (auto& client : clients) client.join();
        seconds += std::chrono::duration<double>(Clock::now() - start).count();
        for (auto& list : measured) latencies.insert(latencies.end(), list.begin(), list.end());
    }
    std::sort(latencies.begin(), latencies.end());
    state.counters["req_per_s"] = static_cast<double>(latencies.size()) / seconds;
    state.counters["p99_ms"] = latencies[latencies.size() * 99 / 100];
}

void WarmSeekMervo(benchmark::State& state) { seek(state, fixture().routePort, "/audio/warmwarm001"); }
BENCHMARK(WarmSeekMervo)->Arg(1)->Arg(8)->UseRealTime()->Iterations(1)->Unit(benchmark::kMillisecond);

void WarmSeekNginx(benchmark::State& state) { seek(state, fixture().nginxPort, "/stream.m4a"); }
BENCHMARK(WarmSeekNginx)->Arg(1)->Arg(8)->UseRealTime()->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

namespace {

// This process's resident memory in bytes: "VmRSS" now, or "VmHWM", the
// peak since the last resetPeak().
double residentBytes(std::string_view field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.starts_with(field) && line[field.size()] == ':') return std::stod(line.substr(field.size() + 1)) * 1024;
    }
    return 0;
}

void resetPeak() { std::ofstream("/proc/self/clear_refs") << "5"; }

constexpr double mebibyte = 1 << 20;

// One cold load of the 100 MiB stream through the audio route; the peak is
// taken above the resident memory just before it.
void LoadMemory(benchmark::State& state) {
    auto& f = fixture();
    double size = static_cast<double>(f.bigStream().size());
    double idle = 0, peak = 0;
    int song = 0;
    for (auto _ : state) {
        resetPeak();
        idle = residentBytes("VmRSS");
        std::string address = fmt::format("http://127.0.0.1:{}/audio/big{:08}", f.routePort, song++);
        millisecondsOf({.program = "curl", .args = {"-sf", "-b", f.cookie, "-o", "/dev/null", address}});
        peak = residentBytes("VmHWM");
    }
    state.counters["stream_MiB"] = size / mebibyte;
    state.counters["peak_above_idle_MiB"] = (peak - idle) / mebibyte;
    state.counters["times_stream"] = (peak - idle) / size;
}
BENCHMARK(LoadMemory)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// 100 cold loads of different songs; the cache keeps four, so after the
// first four the resident memory should stay where it is.
void LoadLeak(benchmark::State& state) {
    auto& f = fixture();
    double afterFour = 0, afterAll = 0;
    for (auto _ : state) {
        for (int song = 0; song < 100; ++song) {
            auto loaded = f.app->streamAudio({}, fmt::format("leak{:07}", song));
            if (!loaded) std::abort();
            if (song == 3) afterFour = residentBytes("VmRSS");
        }
        afterAll = residentBytes("VmRSS");
    }
    state.counters["after_4_MiB"] = afterFour / mebibyte;
    state.counters["after_100_MiB"] = afterAll / mebibyte;
    state.counters["growth_pct"] = (afterAll / afterFour - 1) * 100;
}
BENCHMARK(LoadLeak)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

}  // namespace
