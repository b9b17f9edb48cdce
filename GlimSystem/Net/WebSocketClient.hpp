#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

// The client side of RFC 6455 over any byte stream: the opening handshake, masked frames out, and
// a decoder for what the server sends (fragmented messages, ping, close). No I/O happens here.
namespace glim::sys::WebSocketClient {

// A fresh Sec-WebSocket-Key: sixteen random bytes in Base64.
std::string newKey();
// The Sec-WebSocket-Accept a server must answer for the key.
std::string acceptFor(std::string_view key);
// The HTTP/1.1 upgrade request for `path` on `host`.
std::string handshakeRequest(std::string_view host, std::string_view path, std::string_view key);

struct HandshakeReply {
    // Bytes after the header block: the first frames, when the server sent them at once.
    std::string rest;
};
// Reads the server's answer once its header block is complete: nullopt while more bytes are
// needed; throws glim::Error with the reason unless it is a 101 upgrade to websocket that accepts
// the key.
std::optional<HandshakeReply> parseHandshakeReply(std::string_view bytes, std::string_view key);

enum class Opcode : std::uint8_t { continuation = 0, text = 1, binary = 2, close = 8, ping = 9, pong = 10 };

// One frame as a client sends it: final, masked with a fresh key.
std::string encodeFrame(Opcode opcode, std::string_view payload);
// The same with a given masking key, for tests that compare bytes.
std::string encodeFrame(Opcode opcode, std::string_view payload, std::uint32_t mask);

struct Message {
    std::string text;
    bool operator==(const Message&) const = default;
};
struct Ping {
    std::string payload;
    bool operator==(const Ping&) const = default;
};
struct Closed {
    std::optional<std::uint16_t> code{};
    bool operator==(const Closed&) const = default;
};
// The stream broke the protocol or a message passed the limit; the connection must end.
struct Failed {
    std::string reason;
    bool operator==(const Failed&) const = default;
};
using Event = std::variant<Message, Ping, Closed, Failed>;

// Collects the server's frames into messages. After Closed or Failed it yields nothing more.
class Decoder {
public:
    explicit Decoder(std::size_t messageLimit) : messageLimit_(messageLimit) {}

    std::vector<Event> feed(std::string_view bytes);

private:
    std::size_t messageLimit_;
    std::string buffer_;
    std::string message_;
    bool inMessage_ = false;
    bool finished_ = false;
};

}  // namespace glim::sys::WebSocketClient
