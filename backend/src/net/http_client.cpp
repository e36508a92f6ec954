#include "net/http_client.hpp"

#include <algorithm>
#include <memory>

#include <curl/curl.h>
#include <fmt/format.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include "core/text.hpp"

namespace mervo {

namespace {

// libcurl must be set up once per process before any thread uses it.
void initialiseCurl() {
    static const bool initialised = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    (void)initialised;
}

struct Exchange {
    const HttpGet& request;
    HttpResponse response;
    CURL* handle = nullptr;
    bool stoppedAtLimit = false;
    bool reserved = false;
};

// Keeps the last status line: with redirects, the final answer's.
size_t onHeader(char* data, size_t size, size_t count, void* context) {
    auto& exchange = *static_cast<Exchange*>(context);
    std::string_view line = trimSpace(std::string_view(data, size * count));
    if (startsWith(line, "HTTP/")) {
        size_t codeStart = line.find(' ');
        std::string_view rest = codeStart == std::string_view::npos ? "" : trimSpace(line.substr(codeStart + 1));
        exchange.response.statusText = std::string(rest);
    }
    return size * count;
}

size_t onBody(char* data, size_t size, size_t count, void* context) {
    auto& exchange = *static_cast<Exchange*>(context);
    std::string& body = exchange.response.body;
    size_t maximum = exchange.request.maxBodyBytes;
    if (!exchange.reserved) {
        // One allocation of the announced size instead of repeated doubling;
        // the announcement is trusted no further than the limit.
        exchange.reserved = true;
        curl_off_t announced = -1;
        curl_easy_getinfo(exchange.handle, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced);
        if (announced > 0) body.reserve(std::min<size_t>(static_cast<size_t>(announced), maximum));
    }
    size_t length = size * count;
    size_t room = maximum - body.size();
    if (length > room) {
        body.append(data, room);
        exchange.stoppedAtLimit = true;
        return 0;  // ends the transfer
    }
    body.append(data, length);
    return length;
}

// Adds the extra certificate authorities to the store OpenSSL already
// filled from the system's.
CURLcode addExtraAuthorities(CURL*, void* sslContext, void* file) {
    X509_STORE* store = SSL_CTX_get_cert_store(static_cast<SSL_CTX*>(sslContext));
    if (X509_STORE_load_file(store, static_cast<const char*>(file)) != 1) return CURLE_SSL_CACERT_BADFILE;
    return CURLE_OK;
}

using Handle = std::unique_ptr<CURL, decltype(&curl_easy_cleanup)>;
using HeaderList = std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)>;

HeaderList headerList(const HttpGet& request) {
    HeaderList list(nullptr, curl_slist_free_all);
    for (const auto& [name, value] : request.headers) {
        // "Name;" is libcurl's way to send a header with an empty value.
        std::string line = value.empty() ? name + ";" : name + ": " + value;
        list.reset(curl_slist_append(list.release(), line.c_str()));
    }
    return list;
}

}  // namespace

HttpClient::HttpClient(HttpClientOptions options) : options_(std::move(options)) { initialiseCurl(); }

Result<HttpResponse> HttpClient::get(const HttpGet& request) const {
    Handle handle(curl_easy_init(), curl_easy_cleanup);
    if (!handle) return fail(fmt::format("Get \"{}\": can't start a transfer", request.url));
    Exchange exchange{.request = request, .handle = handle.get()};
    HeaderList headers = headerList(request);
    char errorText[CURL_ERROR_SIZE] = "";

    CURL* curl = handle.get();
    curl_easy_setopt(curl, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers.get());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, options_.maxRedirects);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(options_.timeLimit.count()));
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errorText);
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, onHeader);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &exchange);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, onBody);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &exchange);
    if (!options_.extraCACertsFile.empty()) {
        curl_easy_setopt(curl, CURLOPT_SSL_CTX_FUNCTION, addExtraAuthorities);
        curl_easy_setopt(curl, CURLOPT_SSL_CTX_DATA, options_.extraCACertsFile.c_str());
    }

    CURLcode code = curl_easy_perform(curl);
    if (code != CURLE_OK && !(code == CURLE_WRITE_ERROR && exchange.stoppedAtLimit)) {
        std::string_view reason = *errorText ? std::string_view(errorText) : curl_easy_strerror(code);
        return fail(fmt::format("Get \"{}\": {}", request.url, trimSpace(reason)));
    }
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    HttpResponse& response = exchange.response;
    response.status = static_cast<int>(status);
    // HTTP/2 answers carry no reason phrase; the standard one stands in.
    if (response.statusText.find(' ') == std::string::npos) {
        response.statusText = fmt::format("{} {}", status, reasonPhrase(response.status));
    }
    return std::move(response);
}

std::string_view reasonPhrase(int status) {
    switch (status) {
        case 200: return "OK";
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
        case 410: return "Gone";
        case 416: return "Range Not Satisfiable";
        case 429: return "Too Many Requests";
        case 500: return "Internal Server Error";
        case 502: return "Bad Gateway";
        case 503: return "Service Unavailable";
        case 504: return "Gateway Timeout";
        default: return "";
    }
}

}  // namespace mervo
