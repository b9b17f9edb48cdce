#pragma once

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <stop_token>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "GlimAdapterCodex/Channel/AppServerChannel.hpp"
#include "GlimSystem/Json/JsonObject.hpp"
#include "GlimSystem/Net/WebSocketClient.hpp"
#include "GlimTesting/CodexHome.hpp"

namespace glim::testing {

// The owner of a Codex thread, as an editor is: `codex app-server` over its standard streams, or
// a client of the control socket through `codex app-server proxy`. The channel passes on only
// questions, new threads and resolutions, so the bytes pass through a relay thread that keeps
// every message Codex starts for the test. The owner stops and joins the relay before the child
// ends.
class CodexOwner {
public:
    // With a control socket, joins the app server listening there instead of starting one.
    explicit CodexOwner(const CodexHome& home, const std::optional<std::string>& controlSocket = std::nullopt)
        : framing_(controlSocket ? codex::AppServerChannel::Framing::webSocket
                                 : codex::AppServerChannel::Framing::lines),
          child_(std::make_shared<sys::PipedProcess>(home.startAppServerProcess(
              controlSocket ? std::vector<std::string>{"proxy", "--sock", *controlSocket}
                            : std::vector<std::string>{}))) {
        int sides[2];
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sides) != 0)
            throw std::runtime_error("the owner's relay has no socket pair");
        relaySide_ = sides[0];
        channelSide_ = sides[1];
        relay_ = std::jthread([this](std::stop_token stop) { relay(stop); });
        codex::AppServerChannel::Peer peer{
            .readFd = channelSide_,
            .write = [child = child_](std::string_view bytes) { child->write(bytes); },
            .end = [this] { end(); }};
        channel = std::make_unique<codex::AppServerChannel>(std::move(peer), framing_, "glimtest");
        channel->initialize(codexPatience);
    }
    CodexOwner(const CodexOwner&) = delete;
    CodexOwner& operator=(const CodexOwner&) = delete;
    ~CodexOwner() {
        channel.reset();
        end();
        ::close(channelSide_);
        ::close(relaySide_);
    }

    // A new thread that asks before it leaves the read-only sandbox, and a turn of it.
    std::string startTurn(const std::string& prompt, const std::string& work) {
        const nlohmann::json started = channel->request(
            "thread/start", {{"approvalPolicy", "on-request"}, {"sandbox", "read-only"}, {"cwd", work}},
            codexPatience);
        const std::string thread = started.at("thread").at("id").get<std::string>();
        channel->request("turn/start",
                         {{"threadId", thread}, {"input", {{{"type", "text"}, {"text", prompt}}}}},
                         codexPatience);
        return thread;
    }

    // The first request or notification of `method` Codex sent this owner, once one arrives
    // within `bound`.
    std::optional<nlohmann::json> messageWithin(const std::string& method, std::chrono::milliseconds bound) {
        std::unique_lock lock(mutex_);
        std::optional<nlohmann::json> found;
        arrived_.wait_for(lock, bound, [&] {
            for (const nlohmann::json& message : messages_) {
                if (message.at("method") == method) found = message;
            }
            return found.has_value();
        });
        return found;
    }

    std::unique_ptr<codex::AppServerChannel> channel;

private:
    // Idempotent; wakes a relay blocked on a full socket before joining it.
    void end() {
        std::call_once(ended_, [this] {
            ::shutdown(channelSide_, SHUT_RDWR);
            relay_.request_stop();
            relay_.join();
            child_->end();
        });
    }

    void relay(std::stop_token stop) {
        Reading reading;
        char buffer[64 * 1024];
        while (!stop.stop_requested()) {
            pollfd ready{.fd = child_->outputFd(), .events = POLLIN, .revents = 0};
            const int polled = ::poll(&ready, 1, 200);
            if (polled < 0 && errno != EINTR) break;
            if (polled <= 0) continue;
            const ssize_t got = ::read(child_->outputFd(), buffer, sizeof buffer);
            if (got < 0 && (errno == EAGAIN || errno == EINTR)) continue;
            if (got <= 0) break;
            const std::string_view bytes(buffer, static_cast<std::size_t>(got));
            for (const std::string& text : reading.messages(bytes, framing_)) keep(text);
            if (!forward(bytes)) break;
        }
        ::shutdown(relaySide_, SHUT_WR);
    }

    // Splits what the peer sends into message texts: lines, or after the upgrade reply the texts
    // of its frames.
    struct Reading {
        std::string pending;
        bool upgraded = false;
        sys::WebSocketClient::Decoder decoder{codex::AppServerChannel::messageLimit};

        std::vector<std::string> messages(std::string_view bytes, codex::AppServerChannel::Framing framing) {
            std::vector<std::string> texts;
            if (framing == codex::AppServerChannel::Framing::lines) {
                pending.append(bytes);
                std::size_t start = 0;
                for (std::size_t end = pending.find('\n'); end != std::string::npos;
                     end = pending.find('\n', start)) {
                    texts.push_back(pending.substr(start, end - start));
                    start = end + 1;
                }
                pending.erase(0, start);
                return texts;
            }
            std::string frames(bytes);
            if (!upgraded) {
                pending.append(bytes);
                const std::size_t headersEnd = pending.find("\r\n\r\n");
                if (headersEnd == std::string::npos) return texts;
                upgraded = true;
                frames = pending.substr(headersEnd + 4);
                pending.clear();
            }
            for (auto& event : decoder.feed(frames)) {
                if (auto* message = std::get_if<sys::WebSocketClient::Message>(&event))
                    texts.push_back(message->text);
            }
            return texts;
        }
    };

    void keep(const std::string& text) {
        std::optional<nlohmann::json> message = json::objectFrom(text);
        if (!message || !message->contains("method")) return;
        std::lock_guard lock(mutex_);
        messages_.push_back(std::move(*message));
        arrived_.notify_all();
    }

    bool forward(std::string_view bytes) {
        while (!bytes.empty()) {
            const ssize_t sent = ::send(relaySide_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
            if (sent < 0 && errno == EINTR) continue;
            if (sent <= 0) return false;
            bytes.remove_prefix(static_cast<std::size_t>(sent));
        }
        return true;
    }

    const codex::AppServerChannel::Framing framing_;
    std::shared_ptr<sys::PipedProcess> child_;
    int relaySide_ = -1;
    int channelSide_ = -1;
    std::once_flag ended_;
    std::mutex mutex_;
    std::condition_variable arrived_;
    std::vector<nlohmann::json> messages_;
    std::jthread relay_;
};

}  // namespace glim::testing
