/*
 * Performs one blocking HTTPS GET with libcurl and hands the body of a 200 answer to the caller's
 * sink. During the transfer curl calls the header callback, which records the status that the body
 * callback then consults to pass a piece on or drop it. Both work on one Transfer on the caller's
 * stack, which also carries a sink's error past curl, whose callbacks can only signal that they
 * failed. An answer with another status is still a result, not an error, so callers must look at
 * the status themselves.
 */
#include "update/https_client.hpp"

#include <curl/curl.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>

#include <fmt/format.h>

#include "core/constants.hpp"
#include "core/settings.hpp"
#include "core/text.hpp"

namespace mervo {

namespace {

// Lets a unique_ptr own the handle, so every return from httpsGet() cleans it up.
struct EasyDeleter {
    void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};

// What the callbacks share during one transfer.
struct Transfer {
    HttpsAnswer answer;
    // Borrowed from httpsGet()'s caller, which stays blocked while the callbacks use it.
    const BodySink* sink = nullptr;
    std::optional<Error> sinkError;
};

size_t onHeader(char* data, size_t size, size_t count, void* user) {
    auto& transfer = *static_cast<Transfer*>(user);
    std::string_view line(data, size * count);
    // Every answer on the way (redirects, 100 Continue) starts with its
    // status line; the last one is the answer that counts.
    if (startsWith(line, "HTTP/")) {
        std::string_view fields = trimSpace(line);
        size_t code = fields.find(' ');
        // For "HTTP/1.1 404 Not Found" the spaces are at 8 and 12, giving "404" and "Not Found".
        // "HTTP/2 200" has no second space: the digits run to the end and the reason is empty.
        size_t reason = code == std::string_view::npos ? code : fields.find(' ', code + 1);
        std::string_view digits = code == std::string_view::npos ? "" : fields.substr(code + 1, reason - code - 1);
        transfer.answer.status = std::strtol(std::string(digits).c_str(), nullptr, 10);
        transfer.answer.reason = reason == std::string_view::npos ? "" : std::string(trimSpace(fields.substr(reason + 1)));
    }
    // Returning any other count would make curl abort the transfer.
    return size * count;
}

size_t onBody(char* data, size_t size, size_t count, void* user) {
    auto& transfer = *static_cast<Transfer*>(user);
    size_t length = size * count;
    // Claiming the whole piece as consumed drops it while the transfer goes on.
    if (transfer.answer.status != 200) return length;
    if (auto written = (*transfer.sink)(std::string_view(data, length)); !written) {
        // Kept here because curl itself would report only a general write error.
        transfer.sinkError = written.error();
        return CURL_WRITEFUNC_ERROR;
    }
    return length;
}

Result<std::string> readWhole(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return fail(fmt::format("open {}: can't read the file", path));
    std::stringstream content;
    content << in.rdbuf();
    return content.str();
}

// The system's certificates and the extra ones, as one bundle for this
// handle. Without extra certificates curl's own default is left alone.
Result<std::optional<std::string>> certificateBundle(CURL* handle) {
    std::string extra = extraCACertsFile();
    if (extra.empty()) return std::nullopt;
    auto extraCertificates = readWhole(extra);
    // An extra file that is configured but can't be read fails the request, while an unreadable
    // system file below is passed over and adds nothing to the bundle.
    if (!extraCertificates) return wrap("MERVO_EXTRA_CA_CERTS", extraCertificates.error());
    std::string bundle;
    char* systemFile = nullptr;
    if (curl_easy_getinfo(handle, CURLINFO_CAINFO, &systemFile) == CURLE_OK && systemFile) {
        // The newline keeps the first extra certificate from running into the last system line
        // when that file doesn't end with one.
        if (auto system = readWhole(systemFile)) bundle = std::move(*system) + "\n";
    }
    bundle += *extraCertificates;
    return bundle;
}

}  // namespace

std::string HttpsAnswer::statusLine() const {
    // HTTP/2 answers carry no phrase, so the standard one stands in; a code without one, such as
    // 599, prints as the bare number.
    std::string_view phrase = reason.empty() ? reasonPhrase(status) : std::string_view(reason);
    return phrase.empty() ? fmt::format("{}", status) : fmt::format("{} {}", status, phrase);
}

Result<HttpsAnswer> httpsGet(const std::string& address, std::chrono::milliseconds limit, const BodySink& sink) {
    static std::once_flag initialised;
    // curl's global setup must come before the first handle and is done once, whichever thread
    // asks first.
    std::call_once(initialised, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });

    std::unique_ptr<CURL, EasyDeleter> handle(curl_easy_init());
    if (!handle) return fail(fmt::format("Get \"{}\": can't start an HTTPS client", address));
    CURL* curl = handle.get();

    auto bundle = certificateBundle(curl);
    if (!bundle) return fail(fmt::format("Get \"{}\": {}", address, bundle.error().message()));
    curl_blob blob{};
    if (*bundle) {
        // With NOCOPY curl reads the string in place, so the bundle has to stay alive and
        // unchanged until the transfer is over.
        blob = {(*bundle)->data(), (*bundle)->size(), CURL_BLOB_NOCOPY};
        curl_easy_setopt(curl, CURLOPT_CAINFO_BLOB, &blob);
    }

    Transfer transfer;
    transfer.sink = &sink;
    char errorText[CURL_ERROR_SIZE] = {};
    std::string userAgent = fmt::format("{}/{}", appName, appVersion);
    curl_easy_setopt(curl, CURLOPT_URL, address.c_str());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "https");
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "https");
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 10L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    // Covers the whole transfer, redirects included. Zero means no limit to curl, so callers need
    // to pass a positive one.
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(limit.count()));
    // Keeps curl from using signals for timeouts, which don't go well with several threads.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_USERAGENT, userAgent.c_str());
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errorText);
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, onHeader);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &transfer);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, onBody);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &transfer);

    CURLcode code = curl_easy_perform(curl);
    // Looked at before curl's code, since a failing sink also makes curl fail and its own error
    // says more.
    if (transfer.sinkError) return std::unexpected(*transfer.sinkError);
    if (code != CURLE_OK) {
        // The buffer holds the more specific message; it stays empty when curl has none, and the
        // general text for the code is used.
        std::string detail = errorText[0] ? std::string(trimSpace(errorText)) : curl_easy_strerror(code);
        return fail(fmt::format("Get \"{}\": {}", address, detail));
    }
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &transfer.answer.status);
    return transfer.answer;
}

// The views point to string literals, so they stay valid after the call.
std::string_view reasonPhrase(long status) {
    switch (status) {
        case 200: return "OK";
        case 201: return "Created";
        case 204: return "No Content";
        case 206: return "Partial Content";
        case 301: return "Moved Permanently";
        case 302: return "Found";
        case 303: return "See Other";
        case 304: return "Not Modified";
        case 307: return "Temporary Redirect";
        case 308: return "Permanent Redirect";
        case 400: return "Bad Request";
        case 401: return "Unauthorized";
        case 403: return "Forbidden";
        case 404: return "Not Found";
        case 405: return "Method Not Allowed";
        case 408: return "Request Timeout";
        case 410: return "Gone";
        case 429: return "Too Many Requests";
        case 500: return "Internal Server Error";
        case 501: return "Not Implemented";
        case 502: return "Bad Gateway";
        case 503: return "Service Unavailable";
        case 504: return "Gateway Timeout";
        default: return "";
    }
}

}  // namespace mervo
