#pragma once

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "GlimHookTransport/Decision/DecisionServer.hpp"
#include "GlimSystem/Core/SystemError.hpp"
#include "GlimSystem/Log/Log.hpp"
#include "GlimSystem/Net/UnixSocket.hpp"

namespace glim::hooks::testing {

// Generous: only a broken server ever waits this long.
inline constexpr std::chrono::seconds patience{20};

// The next event, or nullopt when the stream ends or nothing comes within `limit`.
inline std::optional<ChannelEvent> nextEvent(DecisionServer::Events& events,
                                             std::chrono::seconds limit = patience) {
    std::stop_source giveUp;
    std::jthread watchdog([&](std::stop_token done) {
        std::mutex mutex;
        std::condition_variable_any never;
        std::unique_lock lock(mutex);
        if (!never.wait_for(lock, done, limit, [] { return false; }) && !done.stop_requested())
            giveUp.request_stop();
    });
    return events.next(giveUp.get_token());
}

inline std::optional<HookRequest> nextArrival(DecisionServer::Events& events) {
    auto event = nextEvent(events);
    if (!event) return std::nullopt;
    if (auto* arrived = std::get_if<ChannelEvent::Arrived>(&event->value)) return arrived->request;
    return std::nullopt;
}

// Answers the first request that arrives with `decision`, or with nullopt stops the server so the
// request closes unanswered; the future gives the request, or nullopt when none came.
inline std::future<std::optional<HookRequest>> answerFirstRequest(
    DecisionServer& server, std::shared_ptr<DecisionServer::Events> events,
    std::optional<HookDecision> decision) {
    return std::async(std::launch::async,
                      [&server, events = std::move(events), decision = std::move(decision)] {
                          std::optional<HookRequest> request = nextArrival(*events);
                          if (!request) return request;
                          if (decision) {
                              server.respond(request->correlationID, *decision);
                          } else {
                              server.stop();
                          }
                          return request;
                      });
}

inline std::string payloadLine(const std::string& session, const std::string& event = "PermissionRequest") {
    return R"({"hook_event_name":")" + event + R"(","session_id":")" + session + R"("})";
}

// Connects, sends the line (with its LF) and returns the connection.
inline sys::UnixSocket sendRequest(const std::string& path, const std::string& line) {
    auto socket = sys::UnixSocket::connect(path, patience);
    socket.writeAll(line + "\n", patience);
    return socket;
}

// Reads what the server writes until it closes: the reply line, or "" when it closed first.
inline std::string readUntilClosed(sys::UnixSocket& socket) {
    std::string received;
    for (;;) {
        sys::LineRead read;
        try {
            read = socket.readLine(4 * 1024 * 1024, patience);
        } catch (const sys::SystemError& error) {
            // Closing with our bytes unread resets the connection: closed all the same.
            if (error.code() == ECONNRESET) return received;
            throw;
        }
        if (read.status == sys::LineRead::Status::line) {
            received += read.text + "\n";
            continue;
        }
        if (read.status == sys::LineRead::Status::endOfStream) return received + read.text;
        return received + "(timed out)";
    }
}

// Collects the lines logged while it lives.
class CapturedLog {
public:
    CapturedLog() {
        sys::Log::setSink([this](const sys::LogLine& line) {
            std::lock_guard lock(mutex_);
            lines_.push_back(line);
        });
    }
    CapturedLog(const CapturedLog&) = delete;
    CapturedLog& operator=(const CapturedLog&) = delete;
    ~CapturedLog() { sys::Log::setSink(nullptr); }

    std::vector<sys::LogLine> lines() const {
        std::lock_guard lock(mutex_);
        return lines_;
    }

private:
    mutable std::mutex mutex_;
    std::vector<sys::LogLine> lines_;
};

}  // namespace glim::hooks::testing
