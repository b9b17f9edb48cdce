/*
 * Runs a small HTTP server on its own thread and stands in for a model behind the base URL that a
 * test hands out. The constructor registers the routes, binds a port, starts the thread and
 * returns only after the server has answered a first request, so a built object is ready for use.
 * From then on the server's threads call respond, which records user texts and replies with the
 * fixed answer. The test's thread reads those texts through userTexts, and one mutex guards the
 * list between them.
 */
#pragma once

#include <httplib.h>

#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

namespace glim::testing {

// Speaks just enough of the streaming Messages protocol on 127.0.0.1 for a letter run of Claude
// Code: every request is answered with one text block holding `answer`, and the text of every
// user message's first text block is kept in arrival order.
class LetterModelServer {
public:
    // The handlers capture this and run on other threads, so the object must stay at one address
    // for as long as the server listens.
    explicit LetterModelServer(std::string answer) : answer_(std::move(answer)) {
        server_.Post("/v1/messages", [this](const httplib::Request& request, httplib::Response& response) {
            respond(request, response);
        });
        server_.Get("/ready", [](const httplib::Request&, httplib::Response& response) {
            response.set_content("ready", "text/plain");
        });
        // Binding comes before the thread starts, so port_ is set before another thread runs and
        // baseURL is right as soon as construction ends.
        port_ = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        // Answered only once the accept loop runs, after which stop() is sure to end it.
        httplib::Client client("127.0.0.1", port_);
        // The limits are long so that a slow, busy machine does not fail the start. The request
        // normally returns at once.
        client.set_connection_timeout(60);
        client.set_read_timeout(60);
        // A constructor that throws gets no destructor call, and destroying a joinable std::thread
        // ends the process. The thread is therefore stopped and joined here before the throw.
        if (!client.Get("/ready")) {
            server_.stop();
            thread_.join();
            throw std::runtime_error("the test model server did not start");
        }
    }
    // Deleting the copy operations also leaves the class without moves, which keeps the captured
    // this valid.
    LetterModelServer(const LetterModelServer&) = delete;
    LetterModelServer& operator=(const LetterModelServer&) = delete;
    ~LetterModelServer() {
        // Stop must come before join: listen_after_bind returns only once the server is stopped,
        // so joining first would wait forever.
        server_.stop();
        thread_.join();
    }

    std::string baseURL() const { return "http://127.0.0.1:" + std::to_string(port_); }

    // Returns a copy made under the lock, so the caller can look through it while further requests
    // arrive.
    std::vector<std::string> userTexts() const {
        std::lock_guard lock(mutex_);
        return userTexts_;
    }

private:
    // The blank line ends an event. dump() without an indent writes no line breaks and escapes
    // those inside strings, so the data always fits on its one line.
    static std::string event(const std::string& name, const nlohmann::json& data) {
        return "event: " + name + "\ndata: " + data.dump() + "\n\n";
    }

    void respond(const httplib::Request& request, httplib::Response& response) {
        const nlohmann::json body = nlohmann::json::parse(request.body, nullptr, false);
        // body is const, and operator[] on a const object requires the key to exist, so contains
        // has to be checked first.
        if (body.is_object() && body.contains("messages") && body["messages"].is_array()) {
            for (const auto& message : body["messages"]) {
                if (message.value("role", "") != "user" || !message.contains("content")) continue;
                const nlohmann::json& content = message["content"];
                std::lock_guard lock(mutex_);
                if (content.is_string()) {
                    userTexts_.push_back(content.get<std::string>());
                    continue;
                }
                if (!content.is_array()) continue;
                // Blocks of other types are passed over until the first text block. A tool result
                // followed by the texts "a" and "b" records only "a".
                for (const auto& block : content) {
                    if (block.value("type", "") != "text") continue;
                    userTexts_.push_back(block.value("text", ""));
                    break;
                }
            }
        }
        // All events are joined into one string and sent as a single response. Their order
        // matters: the message opens, block 0 opens, is filled and closes, and only then does the
        // message end.
        std::string stream =
            event("message_start", {{"type", "message_start"},
                                    {"message",
                                     {{"id", "msg_letter"},
                                      {"type", "message"},
                                      {"role", "assistant"},
                                      {"model", body.value("model", "test-model")},
                                      {"content", nlohmann::json::array()},
                                      {"stop_reason", nullptr},
                                      {"stop_sequence", nullptr},
                                      {"usage", {{"input_tokens", 5}, {"output_tokens", 1}}}}}});
        stream += event("content_block_start", {{"type", "content_block_start"},
                                                {"index", 0},
                                                {"content_block", {{"type", "text"}, {"text", ""}}}});
        stream += event("content_block_delta", {{"type", "content_block_delta"},
                                                {"index", 0},
                                                {"delta", {{"type", "text_delta"}, {"text", answer_}}}});
        stream += event("content_block_stop", {{"type", "content_block_stop"}, {"index", 0}});
        stream +=
            event("message_delta", {{"type", "message_delta"},
                                    {"delta", {{"stop_reason", "end_turn"}, {"stop_sequence", nullptr}}},
                                    {"usage", {{"output_tokens", 5}}}});
        stream += event("message_stop", {{"type", "message_stop"}});
        response.set_content(stream, "text/event-stream");
    }

    // It never changes after construction, so the handler threads read it without the lock.
    const std::string answer_;
    httplib::Server server_;
    int port_ = 0;
    // Started in the constructor's body, when the members declared below it already exist for the
    // handlers to use.
    std::thread thread_;
    // Guards userTexts_. It is mutable so that the const userTexts() can lock it.
    mutable std::mutex mutex_;
    std::vector<std::string> userTexts_;
};

}  // namespace glim::testing
