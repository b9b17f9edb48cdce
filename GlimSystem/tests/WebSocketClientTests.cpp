/*
 * Tests the client side of the WebSocket protocol on byte strings alone, without a network: the
 * opening handshake, the encoding of outgoing frames, and a Decoder that turns incoming bytes into
 * events. Helpers build the unmasked frames a server would send, and these are fed to the Decoder
 * whole, in pieces or joined together. A Decoder keeps its state between feeds and yields nothing
 * more after a failure or close, so each scenario starts with a new one.
 */
#include <gtest/gtest.h>

#include "GlimSystem/Core/Error.hpp"
#include "GlimSystem/Net/WebSocketClient.hpp"

namespace glim::sys::WebSocketClient {
namespace {

// Takes ints so that values above 0x7f can be written in braces without a narrowing error.
std::string bytes(std::initializer_list<int> values) {
    std::string result;
    for (int value : values) result.push_back(static_cast<char>(value));
    return result;
}

// A frame as a server sends it: unmasked.
std::string serverFrame(int first, std::string_view payload) {
    // The first byte joins the final-frame bit 0x80 with the opcode: 0x81 is a complete text, 0x01
    // the start of a fragmented one, and 0x80 its last continuation.
    std::string frame(1, static_cast<char>(first));
    // Lengths up to 125 sit in the second byte; 126 announces two length bytes and 127 eight, high
    // byte first. A payload of 300 gives 126, 0x01, 0x2c.
    if (payload.size() < 126) {
        frame.push_back(static_cast<char>(payload.size()));
    } else if (payload.size() <= 0xffff) {
        frame += bytes({126, static_cast<int>(payload.size() >> 8), static_cast<int>(payload.size() & 0xff)});
    } else {
        frame.push_back(127);
        for (int shift = 56; shift >= 0; shift -= 8)
            frame.push_back(static_cast<char>((payload.size() >> shift) & 0xff));
    }
    return frame + std::string(payload);
}

TEST(WebSocketClientTests, TheHandshakeChecksTheAcceptKey) {
    const std::string key = "dGhlIHNhbXBsZSBub25jZQ==";
    EXPECT_EQ(acceptFor(key), "s3pPLMBiTxaQ9kYGzzhZRbK+xOo=");
    EXPECT_NE(handshakeRequest("localhost", "/", key).find("Sec-WebSocket-Key: " + key + "\r\n"),
              std::string::npos);
    const std::string good =
        "HTTP/1.1 101 Switching Protocols\r\nupgrade: websocket\r\nconnection: upgrade\r\n"
        "sec-websocket-accept: s3pPLMBiTxaQ9kYGzzhZRbK+xOo=\r\n"
        "x-codex-websocket-max-unfragmented-message-bytes: 16777216\r\n\r\n" +
        serverFrame(0x81, "hi");
    // The first 40 characters end before the blank line that closes the headers, so nullopt here
    // means "read more", whereas a refusal throws.
    EXPECT_EQ(parseHandshakeReply(good.substr(0, 40), key), std::nullopt);
    const std::optional<HandshakeReply> reply = parseHandshakeReply(good, key);
    ASSERT_TRUE(reply);
    // A server may send frames right behind its headers; those bytes must be handed back, or the
    // first message would be lost.
    EXPECT_EQ(reply->rest, serverFrame(0x81, "hi"));

    // One fault each: a status other than 101, a wrong accept value, and no Upgrade header.
    const std::vector<std::string> refused = {
        "HTTP/1.1 400 Bad Request\r\n\r\n",
        "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
        "Sec-WebSocket-Accept: wrong=\r\n\r\n",
        "HTTP/1.1 101 Switching Protocols\r\nConnection: Upgrade\r\nSec-WebSocket-Accept: "
        "s3pPLMBiTxaQ9kYGzzhZRbK+xOo=\r\n\r\n",
    };
    for (const std::string& answer : refused) EXPECT_THROW(parseHandshakeReply(answer, key), Error) << answer;
}

TEST(WebSocketClientTests, FramesOutAreMasked) {
    // 0x85 is the mask bit 0x80 plus length 5, followed by the key, high byte first. The key
    // repeats every four bytes: "H" is 0x48 ^ 0x37 = 0x7f, and the fifth byte "o" is 0x6f ^ 0x37 =
    // 0x58.
    EXPECT_EQ(encodeFrame(Opcode::text, "Hello", 0x37fa213d),
              bytes({0x81, 0x85, 0x37, 0xfa, 0x21, 0x3d, 0x7f, 0x9f, 0x4d, 0x51, 0x58}));
    const std::string large = encodeFrame(Opcode::text, std::string(70000, 'a'), 0);
    // 70000 is 0x11170, hence the closing length bytes 1, 0x11, 0x70. The header takes 14 bytes: 2
    // fixed, 8 of length and 4 of mask key.
    EXPECT_EQ(large.substr(0, 10), bytes({0x81, 0xff, 0, 0, 0, 0, 0, 1, 0x11, 0x70}));
    EXPECT_EQ(large.size(), 14u + 70000u);
    EXPECT_EQ(encodeFrame(Opcode::text, std::string(300, 'a'), 0).substr(0, 4),
              bytes({0x81, 0xfe, 0x01, 0x2c}));
}

TEST(WebSocketClientTests, MessagesAreCollectedWhateverTheReadsCutThem) {
    // A ping sits between the two fragments of a message. It comes out first, because the message
    // is complete only with the 0x80 frame.
    const std::string stream = serverFrame(0x01, "{\"id\":") + serverFrame(0x89, "p") +
                               serverFrame(0x80, "0}") + serverFrame(0x81, std::string(300, 'x'));
    Decoder whole(16 * 1024 * 1024);
    const std::vector<Event> all = whole.feed(stream);
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all[0], Event{Ping{"p"}});
    EXPECT_EQ(all[1], Event{Message{"{\"id\":0}"}});
    EXPECT_EQ(all[2], Event{Message{std::string(300, 'x')}});

    Decoder bytewise(16 * 1024 * 1024);
    std::vector<Event> pieces;
    // Single bytes also cut through frame headers and extended lengths, and the events must still
    // be the same.
    for (char c : stream) {
        for (Event& event : bytewise.feed(std::string_view(&c, 1))) pieces.push_back(std::move(event));
    }
    EXPECT_EQ(pieces, all);
}

TEST(WebSocketClientTests, AMessageOverTheLimitEndsTheConnection) {
    const std::size_t limit = 16 * 1024 * 1024;
    Decoder exact(limit);
    const std::vector<Event> fits = exact.feed(serverFrame(0x81, std::string(limit, 'a')));
    ASSERT_EQ(fits.size(), 1u);
    EXPECT_TRUE(std::holds_alternative<Message>(fits[0]));

    Decoder over(limit);
    // The limit covers the joined message, so one byte in a continuation is enough to pass it. The
    // frame behind it in the same feed must not produce an event.
    const std::vector<Event> split = over.feed(serverFrame(0x01, std::string(limit, 'a')) +
                                               serverFrame(0x80, "b") + serverFrame(0x81, "later"));
    ASSERT_EQ(split.size(), 1u);
    EXPECT_TRUE(std::holds_alternative<Failed>(split[0]));
    EXPECT_TRUE(over.feed(serverFrame(0x81, "more")).empty());
}

TEST(WebSocketClientTests, ProtocolBreachesAndCloses) {
    struct Case {
        std::string stream;
        Event expected;
    };
    // In the less obvious rows, 0x09 is a ping without the final bit, 0xc1 adds the reserved bit
    // 0x40, and the close payload 03 e8 is code 1000, high byte first. An empty close carries no
    // code.
    const std::vector<Case> cases = {
        {bytes({0x81, 0x81, 1, 2, 3, 4, 'a'}), Failed{"the server masked a frame"}},
        {serverFrame(0x80, "x"), Failed{"a continuation frame without a message"}},
        {serverFrame(0x01, "a") + serverFrame(0x81, "b"),
         Failed{"a new message began inside a fragmented one"}},
        {serverFrame(0x09, "p"), Failed{"a control frame was fragmented or too long"}},
        {serverFrame(0xc1, "x"), Failed{"reserved WebSocket bits set"}},
        {serverFrame(0x83, "x"), Failed{"an unknown WebSocket opcode"}},
        {serverFrame(0x88, bytes({0x03, 0xe8})) + serverFrame(0x81, "after"), Closed{1000}},
        {serverFrame(0x88, ""), Closed{}},
    };
    for (const Case& test : cases) {
        Decoder decoder(1024);
        const std::vector<Event> events = decoder.feed(test.stream);
        ASSERT_FALSE(events.empty());
        // Checking the last event also shows that the frame after the close was ignored.
        EXPECT_EQ(events.back(), test.expected);
        EXPECT_TRUE(decoder.feed(serverFrame(0x81, "x")).empty());
    }
}

}  // namespace
}  // namespace glim::sys::WebSocketClient
