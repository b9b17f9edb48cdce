#pragma once

#include <poll.h>
#include <sys/socket.h>

#include <cstdint>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "GlimSystem/Net/UnixListener.hpp"
#include "GlimSystem/Net/Waker.hpp"

namespace glim::codex::testing {

// The server end of one framed connection, as the desktop application or an editor bridge
// keeps it. Reads give up after a few real seconds so that a broken client fails its test
// instead of hanging it.
class FramedPeer {
public:
    explicit FramedPeer(sys::UnixSocket socket) : socket_(std::move(socket)) {}

    nlohmann::json read() { return nlohmann::json::parse(bytes(length())); }

    void write(const nlohmann::json& message) { writeFrame(message.dump()); }
    void writeFrame(const std::string& body) {
        writeRaw(header(static_cast<std::uint32_t>(body.size())) + body);
    }
    void writeRaw(const std::string& bytes) { socket_.writeAll(bytes); }

    static std::string header(std::uint32_t length) {
        std::string bytes;
        for (int shift = 0; shift < 32; shift += 8)
            bytes.push_back(static_cast<char>((length >> shift) & 0xff));
        return bytes;
    }

    // A success response to a request, as the other side writes it.
    static nlohmann::json success(const nlohmann::json& request, nlohmann::json fields) {
        fields["type"] = "response";
        fields["requestId"] = request.at("requestId");
        fields["resultType"] = "success";
        fields["method"] = request.at("method");
        return fields;
    }

private:
    std::uint32_t length() {
        const std::string head = bytes(4);
        std::uint32_t value = 0;
        for (int index = 3; index >= 0; --index)
            value = (value << 8) | static_cast<unsigned char>(head[static_cast<std::size_t>(index)]);
        return value;
    }

    std::string bytes(std::size_t count) {
        std::string buffer(count, '\0');
        std::size_t filled = 0;
        while (filled < count) {
            pollfd entry{.fd = socket_.fd(), .events = POLLIN, .revents = 0};
            if (::poll(&entry, 1, 10000) <= 0) throw std::runtime_error("the client sent nothing");
            const ssize_t got = ::recv(socket_.fd(), buffer.data() + filled, count - filled, 0);
            if (got <= 0) throw std::runtime_error("the client closed the connection");
            filled += static_cast<std::size_t>(got);
        }
        return buffer;
    }

    sys::UnixSocket socket_;
};

// A framed server on a Unix socket that hands every connection to the handler on a thread of its
// own; the connection closes when the handler returns. Stopped and joined when destroyed.
class FramedServer {
public:
    using Handler = std::function<void(FramedPeer&)>;

    FramedServer(const std::string& path, Handler handler)
        : listener_(sys::UnixListener::listen(path)),
          waker_(sys::Waker::create()),
          handler_(std::move(handler)) {
        acceptor_ = std::thread([this] { acceptAll(); });
    }
    FramedServer(const FramedServer&) = delete;
    FramedServer& operator=(const FramedServer&) = delete;
    ~FramedServer() {
        waker_.wake();
        acceptor_.join();
        for (std::thread& connection : connections_) connection.join();
    }

    const std::string& path() const { return listener_.path(); }
    std::size_t connectionCount() const {
        std::lock_guard lock(mutex_);
        return accepted_;
    }

private:
    void acceptAll() {
        while (std::optional<sys::UnixSocket> socket = listener_.accept(sys::waitForever, &waker_)) {
            std::lock_guard lock(mutex_);
            ++accepted_;
            connections_.emplace_back([this, peer = std::make_shared<FramedPeer>(std::move(*socket))] {
                try {
                    handler_(*peer);
                } catch (const std::exception&) {
                    // The client went away, as the failing cases make it do.
                }
            });
        }
    }

    sys::UnixListener listener_;
    sys::Waker waker_;
    Handler handler_;
    mutable std::mutex mutex_;
    std::size_t accepted_ = 0;
    std::vector<std::thread> connections_;
    std::thread acceptor_;
};

}  // namespace glim::codex::testing
