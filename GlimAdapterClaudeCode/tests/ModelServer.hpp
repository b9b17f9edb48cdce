/*
 * Plays the model for Claude Code in tests through a local HTTP server on its own thread. The
 * constructor binds a free port, starts the accept loop and returns once the server answers; the
 * destructor stops the loop and joins the thread. Each model request is judged by its body alone:
 * without a tool result it gets the configured tool call, with one it gets the closing text.
 * Results found on the way are stored under a mutex, and a condition variable wakes a test that
 * waits for the first.
 */
#pragma once

#include <httplib.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

namespace glim::claude::testing {

// The one tool call the model asks for on its first turn.
struct ToolCall {
    std::string name;
    nlohmann::json input;
};

// Speaks just enough of the streaming Messages protocol for Claude Code on 127.0.0.1: the first
// turn asks for one tool call, any request that carries its result ends the turn with "Done.".
class ModelServer {
public:
    explicit ModelServer(ToolCall call) : call_(std::move(call)) {
        server_.Post("/v1/messages", [this](const httplib::Request& request, httplib::Response& response) {
            respond(request, response);
        });
        // Binding comes before the thread starts, so the port is known and reserved by the time
        // baseURL() can be called. A free port also lets several servers run side by side.
        port_ = server_.bind_to_any_port("127.0.0.1");
        server_.Get("/ready", [](const httplib::Request&, httplib::Response& response) {
            response.set_content("ready", "text/plain");
        });
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        // Answered only once the accept loop runs, after which stop() is sure to end it.
        httplib::Client client("127.0.0.1", port_);
        client.set_connection_timeout(60);
        client.set_read_timeout(60);
        // A destructor does not run when its constructor throws, and destroying a std::thread that
        // is still joinable terminates the program. The thread is therefore stopped and joined
        // here before the throw.
        if (!client.Get("/ready")) {
            server_.stop();
            thread_.join();
            throw std::runtime_error("the test model server did not start");
        }
    }
    // The request handler and the thread hold `this`, so the object must stay where it was built.
    // Deleting the copies also leaves the class without moves.
    ModelServer(const ModelServer&) = delete;
    ModelServer& operator=(const ModelServer&) = delete;
    // Stop has to come before join, or join would wait for a loop that never ends. Joining here
    // also keeps handlers from touching the mutex and results, which are destroyed before the
    // server.
    ~ModelServer() {
        server_.stop();
        thread_.join();
    }

    std::string baseURL() const { return "http://127.0.0.1:" + std::to_string(port_); }

    // The contents of every tool result Claude Code sent back, in arrival order.
    std::vector<std::string> toolResults() const {
        std::lock_guard lock(mutex_);
        return toolResults_;
    }

    // The first tool result, once one arrives within `bound`.
    std::optional<std::string> firstToolResultWithin(std::chrono::milliseconds bound) const {
        std::unique_lock lock(mutex_);
        // The predicate is tested before waiting and after each wake-up, so a result that arrived
        // earlier returns at once and a spurious wake-up is ignored. The lock is held again on
        // return, which covers front().
        if (!arrived_.wait_for(lock, bound, [this] { return !toolResults_.empty(); })) return std::nullopt;
        return toolResults_.front();
    }

private:
    // Forms one server-sent event, ended by the blank line. dump() without indentation escapes
    // line feeds inside strings, so the data stays on a single line.
    static std::string event(const std::string& name, const nlohmann::json& data) {
        return "event: " + name + "\ndata: " + data.dump() + "\n\n";
    }

    void respond(const httplib::Request& request, httplib::Response& response) {
        const nlohmann::json body = nlohmann::json::parse(request.body, nullptr, false);
        bool answered = false;
        if (body.is_object() && body.contains("messages") && body["messages"].is_array()) {
            for (const auto& message : body["messages"]) {
                // Content may also be a plain string, which cannot hold a tool result.
                if (!message.contains("content") || !message["content"].is_array()) continue;
                for (const auto& block : message["content"]) {
                    if (block.value("type", "") != "tool_result") continue;
                    answered = true;
                    std::lock_guard lock(mutex_);
                    // Structured content is kept as its JSON text. Nothing is deduplicated, so a
                    // result repeated in a later request is stored again.
                    toolResults_.push_back(block["content"].is_string() ? block["content"].get<std::string>()
                                                                        : block["content"].dump());
                    arrived_.notify_all();
                }
            }
        }
        std::string stream =
            event("message_start", {{"type", "message_start"},
                                    {"message",
                                     {{"id", "msg_test"},
                                      {"type", "message"},
                                      {"role", "assistant"},
                                      {"model", body.value("model", "test-model")},
                                      {"content", nlohmann::json::array()},
                                      {"stop_reason", nullptr},
                                      {"stop_sequence", nullptr},
                                      {"usage", {{"input_tokens", 5}, {"output_tokens", 1}}}}}});
        std::string stopReason;
        // The choice depends on this request alone and not on a turn counter, so a repeated first
        // request gets the same tool call again.
        if (answered) {
            stream += event("content_block_start", {{"type", "content_block_start"},
                                                    {"index", 0},
                                                    {"content_block", {{"type", "text"}, {"text", ""}}}});
            stream += event("content_block_delta", {{"type", "content_block_delta"},
                                                    {"index", 0},
                                                    {"delta", {{"type", "text_delta"}, {"text", "Done."}}}});
            stopReason = "end_turn";
        } else {
            // In the streaming form the block opens with an empty input, and the arguments follow
            // as JSON text, here in one delta. An input of {"a":1} travels as the string
            // "{\"a\":1}".
            stream += event("content_block_start", {{"type", "content_block_start"},
                                                    {"index", 0},
                                                    {"content_block",
                                                     {{"type", "tool_use"},
                                                      {"id", "toolu_test"},
                                                      {"name", call_.name},
                                                      {"input", nlohmann::json::object()}}}});
            stream +=
                event("content_block_delta",
                      {{"type", "content_block_delta"},
                       {"index", 0},
                       {"delta", {{"type", "input_json_delta"}, {"partial_json", call_.input.dump()}}}});
            stopReason = "tool_use";
        }
        stream += event("content_block_stop", {{"type", "content_block_stop"}, {"index", 0}});
        stream +=
            event("message_delta", {{"type", "message_delta"},
                                    {"delta", {{"stop_reason", stopReason}, {"stop_sequence", nullptr}}},
                                    {"usage", {{"output_tokens", 5}}}});
        stream += event("message_stop", {{"type", "message_stop"}});
        response.set_content(stream, "text/event-stream");
    }

    // Const because handler threads read it without taking the lock.
    const ToolCall call_;
    httplib::Server server_;
    int port_ = 0;
    std::thread thread_;
    // Guards toolResults_. Mutable, like the condition variable, so that the const readers can
    // lock and wait.
    mutable std::mutex mutex_;
    mutable std::condition_variable arrived_;
    std::vector<std::string> toolResults_;
};

}  // namespace glim::claude::testing
