#pragma once

#include <gtest/gtest.h>
#include <httplib.h>

#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

#include "platform/process.hpp"
#include "support/test_support.hpp"

namespace mervo::testing {

// Runs a program the tests need (openssl, the release tool) and gives its output.
inline std::string runTool(const std::string& program, std::vector<std::string> args) {
    auto run = runCommand(Command{.program = program, .args = std::move(args)});
    EXPECT_TRUE(run && run->succeeded()) << program << ": " << (run ? run->errors : run.error().message());
    return run ? run->output : "";
}

inline std::filesystem::path signRelease() {
    return std::filesystem::path(MERVO_TEST_SOURCE_DIR) / ".." / ".." / "scripts" / "sign-release";
}

// A P-256 signing key made for this test, and the release tool around it.
class SigningKey {
public:
    SigningKey() {
        runTool("openssl",
                {"genpkey", "-algorithm", "EC", "-pkeyopt", "ec_paramgen_curve:P-256", "-out", key().string()});
    }
    std::filesystem::path key() const { return dir_ / "release-key.pem"; }
    std::string publicKey() const {
        return std::string(trimmed(runTool(signRelease(), {"--public-key", key().string()})));
    }
    // The signature of these bytes, as the release tool writes it.
    std::string sign(const std::string& bytes) const {
        writeFile(dir_ / "release", bytes);
        runTool(signRelease(), {key().string(), (dir_ / "release").string()});
        return readFile(dir_ / "release.sig");
    }

private:
    static std::string_view trimmed(const std::string& text) {
        std::string_view view(text);
        while (!view.empty() && (view.back() == '\n' || view.back() == ' ')) view.remove_suffix(1);
        return view;
    }
    TempDir dir_;
};

// A local update server over HTTPS with a certificate from a test CA made
// here; MERVO_UPDATE_SERVER and MERVO_EXTRA_CA_CERTS point at it.
class UpdateServer {
public:
    struct Answer {
        int status = 200;
        std::string body;
        std::string redirect;  // a Location to send instead of a body
        bool hang = false;     // never answer (until the server stops)
    };

    UpdateServer() : server_(makeCertificates(), (dir_ / "server.key").string().c_str()) {
        server_.Get(".*",
                    [this](const httplib::Request& request, httplib::Response& response) { serve(request, response); });
        port_ = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        // stop() does nothing to a loop that hasn't started yet, so wait for it.
        while (!server_.is_running()) std::this_thread::yield();
        address_.emplace("MERVO_UPDATE_SERVER", "https://localhost:" + std::to_string(port_));
        extraCAs_.emplace("MERVO_EXTRA_CA_CERTS", (dir_ / "ca.pem").string());
    }

    ~UpdateServer() {
        {
            std::lock_guard lock(mu_);
            stopping_ = true;
        }
        released_.notify_all();
        server_.stop();
        thread_.join();
    }

    void answer(const std::string& path, Answer answer) {
        std::lock_guard lock(mu_);
        answers_[path] = std::move(answer);
    }

    // The request targets (path and query) in the order they came.
    std::vector<std::string> targets() {
        std::lock_guard lock(mu_);
        return targets_;
    }

    int port() const { return port_; }

private:
    const char* makeCertificates() {
        auto at = [&](const char* name) { return (dir_ / name).string(); };
        writeFile(dir_ / "server.ext", "subjectAltName=DNS:localhost,IP:127.0.0.1\n");
        runTool("openssl", {"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256", "-nodes", "-keyout",
                            at("ca.key"), "-out", at("ca.pem"), "-days", "2", "-subj", "/CN=Mervo Test CA"});
        runTool("openssl", {"req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256", "-nodes", "-keyout",
                            at("server.key"), "-out", at("server.csr"), "-subj", "/CN=localhost"});
        runTool("openssl", {"x509", "-req", "-in", at("server.csr"), "-CA", at("ca.pem"), "-CAkey", at("ca.key"),
                            "-CAcreateserial", "-out", at("server.pem"), "-days", "2", "-extfile", at("server.ext")});
        certificate_ = at("server.pem");
        return certificate_.c_str();
    }

    void serve(const httplib::Request& request, httplib::Response& response) {
        std::unique_lock lock(mu_);
        targets_.push_back(request.target);
        auto found = answers_.find(request.path);
        if (found == answers_.end()) {
            response.status = 404;
            response.set_content("404 page not found\n", "text/plain");
            return;
        }
        Answer answer = found->second;
        if (answer.hang) {
            released_.wait(lock, [&] { return stopping_; });
            return;
        }
        if (!answer.redirect.empty()) {
            response.set_redirect(answer.redirect);
            return;
        }
        response.status = answer.status;
        response.set_content(answer.body, "application/octet-stream");
    }

    TempDir dir_;
    std::string certificate_;
    httplib::SSLServer server_;
    int port_ = 0;
    std::thread thread_;
    std::optional<ScopedEnv> address_;
    std::optional<ScopedEnv> extraCAs_;

    std::mutex mu_;  // guards everything below
    std::condition_variable released_;
    bool stopping_ = false;
    std::map<std::string, Answer> answers_;
    std::vector<std::string> targets_;
};

}  // namespace mervo::testing
