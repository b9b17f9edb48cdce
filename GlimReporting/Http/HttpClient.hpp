#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

#include "GlimSystem/Concurrency/Task.hpp"

namespace glim::reporting {

// Posts JSON bodies one at a time on its own worker thread, reusing one connection per host.
// Only https (and plain http to a loopback host where allowed); redirects are never followed,
// nothing is sent but the body and its content type, the peer's certificate is verified, and
// no cookie, netrc entry or credential is used. Destruction cancels what runs and joins.
class HttpClient {
public:
    struct Options {
        double requestTimeout = 10;   // seconds to connect, and longest stall
        double resourceTimeout = 20;  // seconds for a whole transfer
        bool allowInsecureLoopback = false;
    };

    using TransferID = std::uint64_t;
    // The HTTP status, or nullopt when no response came (refused address, no connection,
    // timeout). Runs on the client's worker thread. A cancelled transfer never completes.
    using Completion = std::function<void(std::optional<long> status)>;

    explicit HttpClient(Options options);
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;
    ~HttpClient();

    // Whether a base address may be posted to under `allowInsecureLoopback`.
    static bool allows(const std::string& url, bool allowInsecureLoopback);

    TransferID post(std::string url, std::string body, Completion completion);
    void cancel(TransferID transfer);
    void cancelAll();

private:
    struct Transfer {
        TransferID id = 0;
        std::string url;
        std::string body;
        Completion completion;
    };
    struct Connection;

    void run(std::stop_token stop);
    bool isCancelled(TransferID transfer) const;

    const Options options_;
    mutable std::mutex mutex_;
    std::condition_variable_any wake_;
    std::deque<Transfer> waiting_;
    std::optional<TransferID> running_;
    bool runningCancelled_ = false;
    TransferID nextID_ = 1;
    Task worker_;
};

// The base address with a path appended: "https://h/base" and "v1/events" give
// "https://h/base/v1/events".
std::string appendingPath(const std::string& base, const std::string& path);

}  // namespace glim::reporting
