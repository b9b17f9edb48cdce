/*
 * Sends queued JSON bodies with libcurl from one worker thread. Posting and cancelling touch only
 * the queue and two flags under the mutex; the worker takes the front transfer, checks its address
 * again, runs it on a reused handle and hands the status to the completion. The mutex is free
 * while a transfer runs and while its completion runs, so other threads can post or cancel
 * meanwhile. Cancelling drops a waiting transfer at once, but a running one ends when libcurl next
 * calls the progress callback.
 */
#include "GlimReporting/Http/HttpClient.hpp"

#include <cmath>
#include <memory>

#include <curl/curl.h>

namespace glim::reporting {
namespace {

// The static makes the first caller initialise libcurl, on whichever thread that is, while others
// wait; later calls cost nothing.
void initialiseCurlOnce() {
    static const CURLcode initialised = curl_global_init(CURL_GLOBAL_DEFAULT);
    (void)initialised;
}

struct UrlParts {
    std::string scheme;
    std::string host;
    bool hasCredentials = false;
};

// Schemes libcurl does not support still parse here, so it is the caller that refuses them. A
// missing scheme or host becomes an empty string; nullopt means the address could not be parsed.
std::optional<UrlParts> parse(const std::string& url) {
    initialiseCurlOnce();
    const std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> handle{curl_url(), curl_url_cleanup};
    if (!handle ||
        curl_url_set(handle.get(), CURLUPART_URL, url.c_str(), CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK)
        return std::nullopt;
    const auto part = [&](CURLUPart which) -> std::optional<std::string> {
        char* text = nullptr;
        if (curl_url_get(handle.get(), which, &text, 0) != CURLUE_OK) return std::nullopt;
        std::string copy(text);
        // The text belongs to libcurl's allocator, so it is copied and then released with
        // curl_free rather than delete.
        curl_free(text);
        return copy;
    };
    return UrlParts{part(CURLUPART_SCHEME).value_or(""), part(CURLUPART_HOST).value_or(""),
                    part(CURLUPART_USER).has_value() || part(CURLUPART_PASSWORD).has_value()};
}

bool isLoopbackHttp(const UrlParts& parts) {
    return parts.scheme == "http" && (parts.host == "127.0.0.1" || parts.host == "localhost");
}

// Claims every byte as handled. A smaller count would make libcurl fail the transfer, and with no
// callback at all the body would go to standard output.
std::size_t discardBody(char*, std::size_t size, std::size_t count, void*) {
    return size * count;
}

// Never below 1, because libcurl reads a timeout of 0 as its default or as no limit: 2.5 gives
// 2500, while 0 or a negative value gives 1.
long milliseconds(double seconds) {
    return static_cast<long>(std::llround(std::max(seconds, 0.001) * 1000));
}

}  // namespace

// One reused easy handle: libcurl keeps its connection open between transfers to the same host.
struct HttpClient::Connection {
    std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> easy{curl_easy_init(), curl_easy_cleanup};
    std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> headers{nullptr, curl_slist_free_all};

    // A name with nothing after the colon removes a header libcurl would add itself. Without
    // "Expect:" it could hold back a larger body while waiting for the server's go-ahead.
    Connection() {
        curl_slist* list = curl_slist_append(nullptr, "Content-Type: application/json");
        list = curl_slist_append(list, "Accept:");
        headers.reset(curl_slist_append(list, "Expect:"));
    }
};

// The worker is the last member declared, so it starts once the mutex, queue and flags exist and
// is destroyed before them.
HttpClient::HttpClient(Options options)
    : options_(options), worker_([this](std::stop_token stop) { run(std::move(stop)); }) {
    initialiseCurlOnce();
}

// The queue is emptied first because a stopped wait still reports success while transfers are
// waiting, and the worker would go on to send them.
HttpClient::~HttpClient() {
    cancelAll();
    worker_.cancel();
    wake_.notify_all();
}

bool HttpClient::allows(const std::string& url, bool allowInsecureLoopback) {
    const auto parts = parse(url);
    if (!parts || parts->hasCredentials || parts->host.empty()) return false;
    return parts->scheme == "https" || (allowInsecureLoopback && isLoopbackHttp(*parts));
}

// Does not check the address: a refused one is reported through the completion, with no status.
HttpClient::TransferID HttpClient::post(std::string url, std::string body, Completion completion) {
    std::lock_guard lock(mutex_);
    const TransferID id = nextID_++;
    waiting_.push_back({id, std::move(url), std::move(body), std::move(completion)});
    wake_.notify_all();
    return id;
}

void HttpClient::cancel(TransferID transfer) {
    std::lock_guard lock(mutex_);
    std::erase_if(waiting_, [&](const Transfer& waiting) { return waiting.id == transfer; });
    if (running_ == transfer) runningCancelled_ = true;
}

void HttpClient::cancelAll() {
    std::lock_guard lock(mutex_);
    waiting_.clear();
    if (running_) runningCancelled_ = true;
}

// A transfer that is no longer the running one counts as cancelled too, so the worker must ask
// before it clears the running ID.
bool HttpClient::isCancelled(TransferID transfer) const {
    std::lock_guard lock(mutex_);
    return running_ != transfer || runningCancelled_;
}

void HttpClient::run(std::stop_token stop) {
    Connection connection;
    while (true) {
        Transfer transfer;
        {
            std::unique_lock lock(mutex_);
            // False only when a stop was requested and the queue is empty, which is the loop's one
            // way out.
            if (!wake_.wait(lock, stop, [&] { return !waiting_.empty(); })) return;
            transfer = std::move(waiting_.front());
            waiting_.pop_front();
            running_ = transfer.id;
            // Cleared for each transfer, or one cancellation would abort all that follow.
            runningCancelled_ = false;
        }
        std::optional<long> status;
        const auto parts = parse(transfer.url);
        const bool allowed = allows(transfer.url, options_.allowInsecureLoopback);
        if (allowed && connection.easy) {
            CURL* easy = connection.easy.get();
            // Resetting clears the previous transfer's options but keeps the open connection.
            curl_easy_reset(easy);
            curl_easy_setopt(easy, CURLOPT_URL, transfer.url.c_str());
            curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, isLoopbackHttp(*parts) ? "http" : "https");
            curl_easy_setopt(easy, CURLOPT_POST, 1L);
            // libcurl keeps this pointer without copying, so the body must live until the transfer
            // ends. The explicit size below lets it contain zero bytes.
            curl_easy_setopt(easy, CURLOPT_POSTFIELDS, transfer.body.data());
            curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE,
                             static_cast<curl_off_t>(transfer.body.size()));
            curl_easy_setopt(easy, CURLOPT_HTTPHEADER, connection.headers.get());
            curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
            curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
            curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
            curl_easy_setopt(easy, CURLOPT_NETRC, static_cast<long>(CURL_NETRC_IGNORED));
            curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
            curl_easy_setopt(easy, CURLOPT_MAXCONNECTS, 1L);
            curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, discardBody);
            curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, milliseconds(options_.requestTimeout));
            // Less than one byte per second for the request timeout, rounded up to whole seconds,
            // ends a stalled transfer: 2.5 gives 3.
            curl_easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, 1L);
            curl_easy_setopt(easy, CURLOPT_LOW_SPEED_TIME,
                             std::max(1L, static_cast<long>(std::ceil(options_.requestTimeout))));
            curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, milliseconds(options_.resourceTimeout));
            // The plus turns the lambda into the plain function pointer that a variadic option
            // call needs. Returning 1 makes libcurl abort the transfer.
            const auto abortWhenCancelled =
                +[](void* client, curl_off_t, curl_off_t, curl_off_t, curl_off_t) -> int {
                auto* self = static_cast<HttpClient*>(client);
                std::lock_guard lock(self->mutex_);
                return self->runningCancelled_ ? 1 : 0;
            };
            // The progress callback is not called unless this is 0.
            curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
            curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, abortWhenCancelled);
            curl_easy_setopt(easy, CURLOPT_XFERINFODATA, this);
            // An HTTP error such as 503 is still a completed transfer here, so its status is
            // passed on; a failed connection or a timeout leaves the status empty.
            if (curl_easy_perform(easy) == CURLE_OK) {
                long code = 0;
                curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &code);
                if (code > 0) status = code;
            }
        }
        const bool cancelled = isCancelled(transfer.id);
        {
            std::lock_guard lock(mutex_);
            running_.reset();
        }
        // Called without the lock, so a completion may itself post or cancel; the mutex is not
        // recursive.
        if (!cancelled && transfer.completion) transfer.completion(status);
    }
}

std::string appendingPath(const std::string& base, const std::string& path) {
    if (base.empty() || base.ends_with('/')) return base + path;
    return base + "/" + path;
}

}  // namespace glim::reporting
