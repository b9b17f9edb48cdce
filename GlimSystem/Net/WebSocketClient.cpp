/*
 * Turns a byte stream into a WebSocket conversation. The caller sends handshakeRequest() with a
 * key from newKey(), then passes all reply bytes so far and the same key to parseHandshakeReply()
 * until it returns a value. The leftover bytes in that value go to a Decoder first, and later
 * reads follow in order. Outgoing data goes through encodeFrame(). Only the Decoder has state: it
 * keeps undecoded bytes and a half-built message between feed() calls.
 */
#include "GlimSystem/Net/WebSocketClient.hpp"

#include <openssl/rand.h>
#include <openssl/sha.h>

#include <array>
#include <cstring>

#include "GlimSystem/Core/Error.hpp"
#include "GlimSystem/Crypto/Base64.hpp"

namespace glim::sys::WebSocketClient {

namespace {

constexpr std::string_view acceptGUID = "258EAFA5-E914-47DA-95CA-C5AB0DC85B11";

// Changes ASCII letters only, so the result does not depend on the locale and other bytes pass
// through untouched.
std::string lowered(std::string_view text) {
    std::string result(text);
    for (char& c : result) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return result;
}

std::string_view trimmedSpaces(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r'))
        text.remove_suffix(1);
    return text;
}

// `token` must be in lower case already, since only the list's items are lowered. For "keep-alive,
// Upgrade" the first pass compares "keep-alive", the second "upgrade", which matches.
bool listsToken(std::string_view value, std::string_view token) {
    while (!value.empty()) {
        const std::size_t comma = value.find(',');
        if (lowered(trimmedSpaces(value.substr(0, comma))) == token) return true;
        if (comma == std::string_view::npos) break;
        value.remove_prefix(comma + 1);
    }
    return false;
}

std::uint32_t randomMask() {
    std::uint32_t mask = 0;
    if (RAND_bytes(reinterpret_cast<unsigned char*>(&mask), sizeof mask) != 1)
        throw Error("No random bytes for a WebSocket mask.");
    return mask;
}

}  // namespace

std::string newKey() {
    std::array<unsigned char, 16> bytes{};
    if (RAND_bytes(bytes.data(), static_cast<int>(bytes.size())) != 1)
        throw Error("No random bytes for a WebSocket key.");
    return base64Encode(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

// Hashes the key as the Base64 text that goes over the wire, not the sixteen bytes behind it, with
// the GUID appended.
std::string acceptFor(std::string_view key) {
    const std::string joined = std::string(key) + std::string(acceptGUID);
    std::array<unsigned char, SHA_DIGEST_LENGTH> digest{};
    SHA1(reinterpret_cast<const unsigned char*>(joined.data()), joined.size(), digest.data());
    return base64Encode(std::string_view(reinterpret_cast<const char*>(digest.data()), digest.size()));
}

std::string handshakeRequest(std::string_view host, std::string_view path, std::string_view key) {
    return "GET " + std::string(path) + " HTTP/1.1\r\nHost: " + std::string(host) +
           "\r\nUpgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Key: " + std::string(key) +
           "\r\nSec-WebSocket-Version: 13\r\n\r\n";
}

std::optional<HandshakeReply> parseHandshakeReply(std::string_view bytes, std::string_view key) {
    const std::size_t end = bytes.find("\r\n\r\n");
    if (end == std::string_view::npos) return std::nullopt;
    std::string_view head = bytes.substr(0, end);
    const std::size_t lineEnd = head.find("\r\n");
    const std::string_view status = head.substr(0, lineEnd);
    // Reached only once the blank line has arrived, so a refusal is also reported only after its
    // whole header block is in.
    if (!status.starts_with("HTTP/1.1 101"))
        throw Error("The app server refused the WebSocket upgrade: " + std::string(status));
    bool upgrade = false;
    bool connection = false;
    bool accepted = false;
    // A reply with a status line and no headers leaves nothing to loop over and fails the upgrade
    // check below.
    head = lineEnd == std::string_view::npos ? std::string_view{} : head.substr(lineEnd + 2);
    while (!head.empty()) {
        const std::size_t next = head.find("\r\n");
        const std::string_view line = head.substr(0, next);
        head = next == std::string_view::npos ? std::string_view{} : head.substr(next + 2);
        const std::size_t colon = line.find(':');
        if (colon == std::string_view::npos) continue;
        const std::string name = lowered(trimmedSpaces(line.substr(0, colon)));
        const std::string_view value = trimmedSpaces(line.substr(colon + 1));
        if (name == "upgrade") upgrade = lowered(value) == "websocket";
        if (name == "connection") connection = listsToken(value, "upgrade");
        // Compared exactly, unlike the other two values, because case carries meaning in Base64.
        if (name == "sec-websocket-accept") accepted = value == acceptFor(key);
    }
    if (!upgrade || !connection) throw Error("The app server did not upgrade to a WebSocket.");
    if (!accepted) throw Error("The app server answered the WebSocket upgrade with the wrong accept key.");
    return HandshakeReply{std::string(bytes.substr(end + 4))};
}

std::string encodeFrame(Opcode opcode, std::string_view payload) {
    return encodeFrame(opcode, payload, randomMask());
}

std::string encodeFrame(Opcode opcode, std::string_view payload, std::uint32_t mask) {
    std::string frame;
    // 0x80 marks the frame as final; the low four bits hold the opcode.
    frame.push_back(static_cast<char>(0x80 | static_cast<std::uint8_t>(opcode)));
    const std::size_t size = payload.size();
    if (size < 126) {
        // Here 0x80 is the mask bit, and the low seven bits hold the length or one of the markers
        // 126 and 127. A payload of 300 bytes gives 0xFE, then 0x01 0x2C: 1 * 256 + 44.
        frame.push_back(static_cast<char>(0x80 | size));
    } else if (size <= 0xffff) {
        frame.push_back(static_cast<char>(0x80 | 126));
        frame.push_back(static_cast<char>(size >> 8));
        frame.push_back(static_cast<char>(size & 0xff));
    } else {
        frame.push_back(static_cast<char>(0x80 | 127));
        for (int shift = 56; shift >= 0; shift -= 8)
            frame.push_back(static_cast<char>((static_cast<std::uint64_t>(size) >> shift) & 0xff));
    }
    // Taken from the top byte down, so 0x01020304 gives the key bytes 1, 2, 3, 4 on any machine.
    // The XOR below uses these same bytes, which is what lets the server undo it.
    const std::array<char, 4> key = {static_cast<char>(mask >> 24), static_cast<char>(mask >> 16),
                                     static_cast<char>(mask >> 8), static_cast<char>(mask)};
    frame.append(key.data(), key.size());
    for (std::size_t index = 0; index < size; ++index)
        frame.push_back(static_cast<char>(payload[index] ^ key[index % 4]));
    return frame;
}

std::vector<Event> Decoder::feed(std::string_view bytes) {
    std::vector<Event> events;
    if (finished_) return events;
    buffer_.append(bytes);
    // Ends decoding for good. Events already decoded in this call are still returned, with Failed
    // as the last one.
    auto fail = [&](std::string reason) {
        finished_ = true;
        buffer_.clear();
        message_.clear();
        events.push_back(Failed{std::move(reason)});
        return events;
    };
    // Start of the first frame not yet handled. It moves only past whole frames, so each break
    // below leaves a partial frame in buffer_, to be parsed again from its first byte on the next
    // call.
    std::size_t offset = 0;
    for (;;) {
        const std::string_view rest = std::string_view(buffer_).substr(offset);
        if (rest.size() < 2) break;
        const auto first = static_cast<std::uint8_t>(rest[0]);
        const auto second = static_cast<std::uint8_t>(rest[1]);
        const bool final = (first & 0x80) != 0;
        if ((first & 0x70) != 0) return fail("reserved WebSocket bits set");
        const auto opcode = static_cast<Opcode>(first & 0x0f);
        // Only clients mask; the protocol has the client end the connection when a server does.
        if ((second & 0x80) != 0) return fail("the server masked a frame");
        std::uint64_t length = second & 0x7f;
        std::size_t header = 2;
        if (length == 126) {
            if (rest.size() < 4) break;
            length = (static_cast<std::uint64_t>(static_cast<std::uint8_t>(rest[2])) << 8) |
                     static_cast<std::uint8_t>(rest[3]);
            header = 4;
        } else if (length == 127) {
            if (rest.size() < 10) break;
            length = 0;
            for (int index = 2; index < 10; ++index)
                length = (length << 8) | static_cast<std::uint8_t>(rest[index]);
            header = 10;
        }
        // Opcodes from 8 up are control frames. They must fit in one frame with a one-byte length,
        // so 126 and 127 are refused here too.
        const bool control = (static_cast<std::uint8_t>(opcode) & 0x08) != 0;
        if (control && (!final || length > 125)) return fail("a control frame was fragmented or too long");
        if (!control && message_.size() + length > messageLimit_)
            return fail("a WebSocket message passed the size limit");
        // The breaks above guarantee that `rest` holds at least `header` bytes, so the subtraction
        // cannot wrap.
        if (rest.size() - header < length) break;
        const std::string_view payload = rest.substr(header, static_cast<std::size_t>(length));
        offset += header + static_cast<std::size_t>(length);
        switch (opcode) {
            case Opcode::text:
            case Opcode::binary:
                if (inMessage_) return fail("a new message began inside a fragmented one");
                message_.assign(payload);
                inMessage_ = !final;
                if (final) {
                    events.push_back(Message{std::move(message_)});
                    // A moved-from string has unspecified contents, so it is emptied explicitly
                    // before the next message.
                    message_.clear();
                }
                break;
            case Opcode::continuation:
                if (!inMessage_) return fail("a continuation frame without a message");
                message_.append(payload);
                if (final) {
                    inMessage_ = false;
                    events.push_back(Message{std::move(message_)});
                    message_.clear();
                }
                break;
            // May arrive between the fragments of a message, so message_ and inMessage_ stay as
            // they are. The payload is handed on because a pong has to echo it.
            case Opcode::ping:
                events.push_back(Ping{std::string(payload)});
                break;
            case Opcode::pong:
                break;
            case Opcode::close: {
                std::optional<std::uint16_t> code;
                // The code is big-endian: bytes 0x03 0xE8 give 3 * 256 + 232 = 1000. A shorter
                // payload leaves it unset.
                if (payload.size() >= 2)
                    code = static_cast<std::uint16_t>((static_cast<std::uint8_t>(payload[0]) << 8) |
                                                      static_cast<std::uint8_t>(payload[1]));
                // `payload` points into buffer_, so the code has to be read before the clear.
                // Frames after the close are dropped.
                finished_ = true;
                buffer_.clear();
                events.push_back(Closed{code});
                return events;
            }
            default:
                return fail("an unknown WebSocket opcode");
        }
    }
    // Removes all handled frames at once. With a 5-byte frame followed by 2 bytes of the next,
    // offset is 5 and those 2 bytes stay for the next call.
    buffer_.erase(0, offset);
    return events;
}

}  // namespace glim::sys::WebSocketClient
