#pragma once

#include <httplib.h>

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "GlimTesting/Gate.hpp"

namespace glim::reporting::testing {

// A plain-HTTP service on 127.0.0.1 that answers every POST with the status set for its path
// (201 by default) and keeps what it received. A path answered 302 redirects to "/moved",
// which counts its visits.
class ReportingTestServer {
public:
    struct Received {
        std::string path;
        std::multimap<std::string, std::string> headers;
        std::string body;
    };

    ReportingTestServer() {
        server_.Post(R"(/.*)", [this](const httplib::Request& request, httplib::Response& response) {
            std::optional<glim::testing::Gate*> gate;
            int status = 201;
            {
                std::lock_guard lock(mutex_);
                received_.push_back(
                    {request.path, {request.headers.begin(), request.headers.end()}, request.body});
                if (const auto found = statuses_.find(request.path); found != statuses_.end())
                    status = found->second;
                if (holding_) gate = holding_;
                changed_.notify_all();
            }
            if (gate) (*gate)->enterAndWait();
            response.status = status;
            if (status == 302) response.set_header("Location", "/moved");
            response.set_content("{\"ignored\":true}", "application/json");
        });
        server_.Get("/ready",
                    [](const httplib::Request&, httplib::Response& response) { response.status = 204; });
        port_ = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        // Answered only once the accept loop runs, after which stop() is sure to end it.
        httplib::Client("127.0.0.1", port_).Get("/ready");
    }

    ~ReportingTestServer() {
        server_.stop();
        thread_.join();
    }

    std::string url(const std::string& path = "") const {
        return "http://127.0.0.1:" + std::to_string(port_) + path;
    }

    void answer(const std::string& path, int status) {
        std::lock_guard lock(mutex_);
        statuses_[path] = status;
    }

    // Requests wait at the gate until it is released.
    void hold(glim::testing::Gate& gate) {
        std::lock_guard lock(mutex_);
        holding_ = &gate;
    }

    std::vector<Received> received() const {
        std::lock_guard lock(mutex_);
        return received_;
    }

    // Waits, within a bound, until `count` requests came in.
    bool waitForRequests(std::size_t count) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, std::chrono::seconds(10), [&] { return received_.size() >= count; });
    }

private:
    httplib::Server server_;
    int port_ = 0;
    std::thread thread_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Received> received_;
    std::map<std::string, int> statuses_;
    glim::testing::Gate* holding_ = nullptr;
};

// Collects transfer outcomes as they complete on the client's thread.
class Outcomes {
public:
    void add(std::optional<long> status) {
        std::lock_guard lock(mutex_);
        statuses_.push_back(status);
        changed_.notify_all();
    }

    std::vector<std::optional<long>> waitFor(std::size_t count) {
        std::unique_lock lock(mutex_);
        changed_.wait_for(lock, std::chrono::seconds(10), [&] { return statuses_.size() >= count; });
        return statuses_;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::optional<long>> statuses_;
};

}  // namespace glim::reporting::testing
