// The HTTP client on libcurl (Linux and other POSIX systems).
#include <curl/curl.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <charconv>
#include <chrono>
#include <memory>
#include <optional>

#include <fmt/format.h>

#include "core/text.hpp"
#include "net/http_client.hpp"

namespace mervo {

namespace {

// libcurl must be set up once per process before any thread uses it.
void initialiseCurl() {
    // The language runs a local static's initialiser once and makes other threads wait for it, so
    // simultaneous first exchanges cannot both set libcurl up.
    static const bool initialised = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    (void)initialised;
}

// What the callbacks of one exchange share. It lives on the stack of exchange, and libcurl hands
// its address back as the context pointer, so it must stay in place until the transfer has ended.
struct Transfer {
    const HttpClient::BodyReader& reader;
    CURL* handle = nullptr;
    HttpClient::Head head;
    bool lengthRead = false;
    // Tells a stop the reader asked for from a real failure, as libcurl reports both as a write
    // error.
    bool stoppedEarly = false;
    std::optional<Error> readerError;
    // For the stall limit: when a byte last came, and whether it struck.
    std::optional<std::chrono::milliseconds> stallLimit;
    // Starts with the exchange, so the time before the first byte counts towards the stall limit.
    std::chrono::steady_clock::time_point lastByte = std::chrono::steady_clock::now();
    bool stalled = false;
};

// Every answer on the way (redirects, 100 Continue) starts with its status
// line; the last one is the answer that counts.
size_t onHeader(char* data, size_t size, size_t count, void* context) {
    auto& transfer = *static_cast<Transfer*>(context);
    std::string_view line = trimSpace(std::string_view(data, size * count));
    // A new status line replaces the whole head, so a redirect's Content-Range cannot be left over
    // in the final answer's head.
    if (startsWith(line, "HTTP/")) {
        size_t code = line.find(' ');
        std::string_view rest = code == std::string_view::npos ? "" : trimSpace(line.substr(code + 1));
        // "HTTP/1.1 404 Not Found" gives the digits "404" and the reason "Not Found"; "HTTP/2 200"
        // has nothing after the digits, and its reason stays empty.
        std::string_view digits = rest.substr(0, rest.find(' '));
        int status = 0;
        std::from_chars(digits.data(), digits.data() + digits.size(), status);
        transfer.head = {
            .status = status,
            .reason = std::string(digits.size() < rest.size() ? trimSpace(rest.substr(digits.size())) : "")};
        transfer.lengthRead = false;
    } else if (size_t colon = line.find(':');
               colon != std::string_view::npos && toLowerUnicode(line.substr(0, colon)) == "content-range") {
        transfer.head.contentRange = std::string(trimSpace(line.substr(colon + 1)));
    }
    // Any other count than the one received would make libcurl abort the transfer.
    return size * count;
}

size_t onBody(char* data, size_t size, size_t count, void* context) {
    auto& transfer = *static_cast<Transfer*>(context);
    // Asked once per answer, at the first piece, when the headers are complete. libcurl gives -1
    // for an unknown length, which leaves contentLength empty.
    if (!transfer.lengthRead) {
        transfer.lengthRead = true;
        curl_off_t announced = -1;
        curl_easy_getinfo(transfer.handle, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced);
        if (announced >= 0) transfer.head.contentLength = static_cast<std::uint64_t>(announced);
    }
    size_t length = size * count;
    transfer.lastByte = std::chrono::steady_clock::now();
    auto goOn = transfer.reader(transfer.head, std::string_view(data, length));
    if (!goOn) {
        // Kept here because the return value can only say that writing failed; exchange hands this
        // error on in place of libcurl's.
        transfer.readerError = goOn.error();
        return CURL_WRITEFUNC_ERROR;
    }
    if (!*goOn) {
        transfer.stoppedEarly = true;
        return CURL_WRITEFUNC_ERROR;  // ends the transfer
    }
    return length;
}

// libcurl's own low-speed check averages over several seconds; this ends
// the exchange once no byte has come for the stall limit, connecting and
// waiting for the answer included.
int onProgress(void* context, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    auto& transfer = *static_cast<Transfer*>(context);
    // The limit can be dereferenced because exchange installs this callback only when one is set.
    // The non-zero return below makes libcurl abort the transfer.
    if (std::chrono::steady_clock::now() - transfer.lastByte < *transfer.stallLimit) return 0;
    transfer.stalled = true;
    return 1;
}

// Adds the extra certificate authorities to the store OpenSSL already
// filled from the system's.
CURLcode addExtraAuthorities(CURL*, void* sslContext, void* file) {
    // The store still belongs to the SSL context, so it must not be freed here. A file that cannot
    // be loaded fails the connection instead of going on without the extra authorities.
    X509_STORE* store = SSL_CTX_get_cert_store(static_cast<SSL_CTX*>(sslContext));
    if (X509_STORE_load_file(store, static_cast<const char*>(file)) != 1) return CURLE_SSL_CACERT_BADFILE;
    return CURLE_OK;
}

using Handle = std::unique_ptr<CURL, decltype(&curl_easy_cleanup)>;
using HeaderList = std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)>;

// The list must outlive the transfer, since libcurl keeps only the pointer to it.
HeaderList headerList(const HttpGet& request) {
    HeaderList list(nullptr, curl_slist_free_all);
    for (const auto& [name, value] : request.headers) {
        // "Name;" is libcurl's way to send a header with an empty value.
        std::string line = value.empty() ? name + ";" : name + ": " + value;
        // Appending returns the head of the list, which is new for the first header, so ownership
        // is released for the call and taken back from its result.
        list.reset(curl_slist_append(list.release(), line.c_str()));
    }
    return list;
}

}  // namespace

// Each call makes its own handle and Transfer, which lets several threads share one client. The
// callbacks fill the Transfer while curl_easy_perform blocks; afterwards its flags decide what the
// result code means.
Result<HttpClient::Head> HttpClient::exchange(const HttpGet& request, const BodyReader& reader) const {
    initialiseCurl();
    Handle handle(curl_easy_init(), curl_easy_cleanup);
    if (!handle) return fail(fmt::format("Get \"{}\": can't start a transfer", request.url));
    Transfer transfer{.reader = reader, .handle = handle.get()};
    HeaderList headers = headerList(request);
    char errorText[CURL_ERROR_SIZE] = "";
    const char* protocols = options_.httpsOnly ? "https" : "http,https";

    CURL* curl = handle.get();
    curl_easy_setopt(curl, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers.get());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, protocols);
    // Redirects have a protocol list of their own; without this line httpsOnly would bind only the
    // first address.
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, protocols);
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, static_cast<long>(options_.maxRedirects));
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    // Only one of the two limits is installed: a total timeout would cut off a long body that is
    // still arriving. The progress callback runs only once NOPROGRESS is switched off.
    if (options_.stallLimit) {
        transfer.stallLimit = options_.stallLimit;
        curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, onProgress);
        curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &transfer);
    } else {
        curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(options_.timeLimit.count()));
    }
    // Keeps libcurl from using signals for its timeouts, which does not go together with several
    // threads.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errorText);
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, onHeader);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &transfer);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, onBody);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &transfer);
    if (!options_.userAgent.empty()) curl_easy_setopt(curl, CURLOPT_USERAGENT, options_.userAgent.c_str());
    if (!options_.extraCACertsFile.empty()) {
        curl_easy_setopt(curl, CURLOPT_SSL_CTX_FUNCTION, addExtraAuthorities);
        curl_easy_setopt(curl, CURLOPT_SSL_CTX_DATA, options_.extraCACertsFile.c_str());
    }

    CURLcode code = curl_easy_perform(curl);
    // Comes before the result code, which for a reader's error is only the write error that onBody
    // caused.
    if (transfer.readerError) return std::unexpected(*transfer.readerError);
    // A write error counts as success only when the reader had asked to stop.
    if (code != CURLE_OK && !(code == CURLE_WRITE_ERROR && transfer.stoppedEarly)) {
        std::string_view reason = *errorText ? std::string_view(errorText) : curl_easy_strerror(code);
        if (transfer.stalled) return stalled(request.url, *options_.stallLimit);
        return fail(fmt::format("Get \"{}\": {}", request.url, trimSpace(reason)));
    }
    // libcurl writes a long here, so the status cannot be read straight into the head's int.
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    transfer.head.status = static_cast<int>(status);
    return std::move(transfer.head);
}

}  // namespace mervo
