#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "GlimSystem/Concurrency/AsyncStream.hpp"
#include "GlimSystem/Net/WebSocketClient.hpp"
#include "GlimSystem/Process/ProcessOptions.hpp"

namespace glim::codex {

// The JSON-RPC channel to a Codex app server. A stdio app server speaks one JSON object per line;
// `codex app-server proxy --sock` relays the control socket's raw bytes, which speak WebSocket: an
// HTTP/1.1 upgrade, then one message per text frame. Codex writes no "jsonrpc" member, so none is
// required on what is read; the channel writes it on everything it sends.
//
// One reader thread, owned by the channel, reads the peer; close() or the destructor ends the
// peer, fails every request still waiting with "app-server channel closed" and joins the reader.
class AppServerChannel {
public:
    enum class Framing { lines, webSocket };

    // Codex keeps messages below this; a longer one closes the channel.
    static constexpr std::size_t messageLimit = 16 * 1024 * 1024;
    static constexpr std::chrono::seconds listingBound{10};
    static constexpr std::chrono::seconds upgradeBound{10};

    // A JSON-RPC identifier in the form it arrived: a number and a string never match.
    struct RPCID {
        std::variant<std::int64_t, std::string> value;
        bool operator==(const RPCID&) const = default;
        nlohmann::json json() const;
        static std::optional<RPCID> read(const nlohmann::json& value);
    };

    struct WireOption {
        std::string label;
        std::optional<std::string> description{};
        bool operator==(const WireOption&) const = default;
    };
    struct WireQuestion {
        std::string id;
        std::optional<std::string> header{};
        std::string question;
        std::optional<std::vector<WireOption>> options{};
        std::optional<bool> isOther{};
        std::optional<bool> isSecret{};
        bool operator==(const WireQuestion&) const = default;
    };
    struct Question {
        RPCID requestID{};
        std::string threadID{};
        std::string turnID{};
        std::string itemID{};
        bool isBlocking = false;
        std::vector<WireQuestion> questions{};
        bool operator==(const Question&) const = default;
    };
    struct ThreadStarted {
        std::string threadID;
        bool operator==(const ThreadStarted&) const = default;
    };
    struct Resolved {
        std::string threadID;
        RPCID requestID;
        bool operator==(const Resolved&) const = default;
    };
    struct Closed {
        bool operator==(const Closed&) const = default;
    };
    using Incoming = std::variant<Question, ThreadStarted, Resolved, Closed>;

    // The peer's two directions: a descriptor to read and a writer; `end` stops the peer.
    struct Peer {
        int readFd = -1;
        std::function<void(std::string_view)> write;
        std::function<void()> end;
    };

    // Starts reading at once. With WebSocket framing the upgrade request is written first.
    AppServerChannel(Peer peer, Framing framing, std::string clientName);
    AppServerChannel(const AppServerChannel&) = delete;
    AppServerChannel& operator=(const AppServerChannel&) = delete;
    ~AppServerChannel();

    // Starts `codex app-server proxy --sock <socket>`, found on the environment's PATH.
    static std::unique_ptr<AppServerChannel> startProxy(const std::string& codex, const std::string& socket,
                                                        const std::map<std::string, std::string>& environment,
                                                        std::string clientName);

    // Starts `codex app-server` on stdio in `directory`, the executable taken as given.
    static std::unique_ptr<AppServerChannel> startStdio(const std::string& codex,
                                                        const std::string& directory,
                                                        const std::map<std::string, std::string>& environment,
                                                        std::string clientName);

    // The messages Codex starts: questions, new threads, requests resolved elsewhere; Closed
    // once, last.
    AsyncStream<Incoming>::Stream incoming();

    // Sends a request and waits for its response's "result". Throws AdapterError with "app-server
    // channel closed" once closed, "app-server refused <method>: …" for an error response, and
    // "app-server did not answer <method> in time" after the bound.
    nlohmann::json request(const std::string& method, nlohmann::json params, std::chrono::milliseconds bound,
                           std::stop_token stop = {});
    // The initialize handshake, then the "initialized" notification.
    void initialize(std::chrono::milliseconds bound);
    std::vector<std::string> loadedThreads();
    // Attaches to a thread without its history; a pending request of it is sent again.
    void resumeThread(const std::string& threadID);
    // Answers a question, one list of texts per question identifier.
    void answerQuestion(const RPCID& request, const std::map<std::string, std::vector<std::string>>& answers);

    bool isClosed() const;
    // Idempotent.
    void close();

private:
    // The child's standard output is read, its standard input written; ending the channel ends it.
    static std::unique_ptr<AppServerChannel> overChild(const sys::ProcessOptions& options, Framing framing,
                                                       std::string clientName);

    struct Waiting {
        std::optional<nlohmann::json> response;
        bool failed = false;
    };

    void send(const nlohmann::json& message);
    void readLoop(std::stop_token stop);
    // Dispatches the messages of the frames; false once the connection must end.
    bool takeFrames(sys::WebSocketClient::Decoder& decoder, std::string_view bytes);
    void dispatch(const std::string& text);
    void closeFromReader();
    void endPeer();

    Peer peer_;
    const Framing framing_;
    const std::string clientName_;
    const std::string key_;
    AsyncStream<Incoming>::Pair pair_;

    mutable std::mutex mutex_;
    std::condition_variable answered_;
    std::mutex writeMutex_;
    bool closed_ = false;
    // Codex drops bytes that arrive with the upgrade request, so messages wait for its answer.
    bool upgraded_ = false;
    bool streamTaken_ = false;
    std::int64_t nextID_ = 0;
    std::map<std::int64_t, Waiting> waiting_;
    std::jthread reader_;
};

}  // namespace glim::codex
