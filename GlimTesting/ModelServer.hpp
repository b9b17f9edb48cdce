#pragma once

#include <httplib.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "GlimTesting/LoopbackHttpServer.hpp"

namespace glim::testing {

// A tool call the model asks for.
struct ToolCall {
    std::string name;
    nlohmann::json input;
};

// What the model says to one request: its text, then the tool calls it asks for. A status other
// than 200 answers with the Messages API's error object instead, `text` as its message, and
// `headers` go out with either answer.
struct Reply {
    std::string text;
    std::vector<ToolCall> calls{};
    int status = 200;
    std::vector<std::pair<std::string, std::string>> headers{};
};

// The messages of a request, as Claude Code sent them.
struct Conversation {
    nlohmann::json messages = nlohmann::json::array();

    // Whether a tool result has come back in it.
    bool hasToolResult() const {
        for (const auto& message : messages) {
            if (!message.contains("content") || !message["content"].is_array()) continue;
            for (const auto& block : message["content"])
                if (block.value("type", "") == "tool_result") return true;
        }
        return false;
    }

    // Whether its first message mentions `text`: a subagent's conversation begins with its task.
    bool beginsWith(const std::string& text) const {
        return !messages.empty() && messages.front().dump().find(text) != std::string::npos;
    }

    // Whether a text of its last user message contains `text`, as sent (not JSON-escaped).
    bool lastUserMessageMentions(const std::string& text) const {
        for (auto message = messages.rbegin(); message != messages.rend(); ++message) {
            if (!message->is_object() || message->value("role", "") != "user" ||
                !message->contains("content"))
                continue;
            const nlohmann::json& content = (*message)["content"];
            if (content.is_string()) return content.get<std::string>().find(text) != std::string::npos;
            if (!content.is_array()) return false;
            for (const auto& block : content)
                if (block.value("type", "") == "text" &&
                    block.value("text", "").find(text) != std::string::npos)
                    return true;
            return false;
        }
        return false;
    }
};

// Speaks just enough of the streaming Messages protocol for Claude Code on 127.0.0.1, replying to
// each request as its script says, and keeps what Claude Code sent: tool results and user texts.
class ModelServer {
public:
    using Script = std::function<Reply(const Conversation&)>;

    // The first turn asks for `call`, any request that carries its result ends the turn with "Done.".
    explicit ModelServer(ToolCall call)
        : ModelServer([call = std::move(call)](const Conversation& conversation) {
              return conversation.hasToolResult() ? Reply{"Done."} : Reply{"", {call}};
          }) {}

    // Every request is answered with `text` alone.
    static Script answering(std::string text) {
        return [text = std::move(text)](const Conversation&) { return Reply{text}; };
    }

    // Text-only turns: a request whose last user message mentions the first text of a pair is
    // answered with its second (the first pair that matches wins), any other with `first`.
    static Script answeringBy(std::string first, std::vector<std::pair<std::string, std::string>> replies) {
        return [first = std::move(first), replies = std::move(replies)](const Conversation& conversation) {
            for (const auto& [mention, reply] : replies)
                if (conversation.lastUserMessageMentions(mention)) return Reply{reply};
            return Reply{first};
        };
    }

    explicit ModelServer(Script script) : script_(std::move(script)) {}
    ModelServer(const ModelServer&) = delete;
    ModelServer& operator=(const ModelServer&) = delete;
    ~ModelServer() { release(); }

    // From now on, replies to requests that carry a tool result wait until release(), so the turn
    // cannot end before the test has looked; a reply waits at most `bound`.
    void hold(std::chrono::milliseconds bound) {
        std::lock_guard lock(mutex_);
        held_ = true;
        holdBound_ = bound;
    }
    void release() {
        std::lock_guard lock(mutex_);
        held_ = false;
        arrived_.notify_all();
    }

    std::string baseURL() const { return server_.origin(); }

    // Every request that reached the server so far, whatever its path, apart from its own start.
    int requestCount() const { return requests_.load(); }

    // The contents of every tool result Claude Code sent back, once each, in arrival order.
    std::vector<std::string> toolResults() const {
        std::lock_guard lock(mutex_);
        return toolResults_;
    }

    // The first text block of every user message of every request, in arrival order; a message
    // given as a plain string counts as its text.
    std::vector<std::string> userTexts() const {
        std::lock_guard lock(mutex_);
        return userTexts_;
    }

    // The first tool result, once one arrives within `bound`.
    std::optional<std::string> firstToolResultWithin(std::chrono::milliseconds bound) const {
        std::unique_lock lock(mutex_);
        if (!arrived_.wait_for(lock, bound, [this] { return !toolResults_.empty(); })) return std::nullopt;
        return toolResults_.front();
    }

private:
    static std::string event(const std::string& name, const nlohmann::json& data) {
        return "event: " + name + "\ndata: " + data.dump() + "\n\n";
    }

    void respond(const httplib::Request& request, httplib::Response& response) {
        const nlohmann::json body = nlohmann::json::parse(request.body, nullptr, false);
        Conversation conversation;
        if (body.is_object() && body.contains("messages") && body["messages"].is_array())
            conversation.messages = body["messages"];
        {
            std::unique_lock lock(mutex_);
            for (const auto& message : conversation.messages) {
                if (message.is_object() && message.value("role", "") == "user") recordUserText(message);
                if (!message.contains("content") || !message["content"].is_array()) continue;
                for (const auto& block : message["content"]) {
                    if (block.value("type", "") != "tool_result") continue;
                    const std::string id = block.value("tool_use_id", "");
                    if (!seenResults_.insert(id).second) continue;
                    toolResults_.push_back(block["content"].is_string() ? block["content"].get<std::string>()
                                                                        : block["content"].dump());
                    arrived_.notify_all();
                }
            }
            if (conversation.hasToolResult()) arrived_.wait_for(lock, holdBound_, [this] { return !held_; });
        }
        const Reply reply = script_(conversation);
        for (const auto& [name, value] : reply.headers) response.set_header(name, value);
        if (reply.status != 200) {
            respondWithError(reply, response);
            return;
        }
        std::string stream =
            event("message_start",
                  {{"type", "message_start"},
                   {"message",
                    {{"id", "msg_test"},
                     {"type", "message"},
                     {"role", "assistant"},
                     {"model", body.is_object() ? body.value("model", "test-model") : "test-model"},
                     {"content", nlohmann::json::array()},
                     {"stop_reason", nullptr},
                     {"stop_sequence", nullptr},
                     {"usage", {{"input_tokens", 5}, {"output_tokens", 1}}}}}});
        int index = 0;
        if (!reply.text.empty() || reply.calls.empty()) {
            stream += event("content_block_start", {{"type", "content_block_start"},
                                                    {"index", index},
                                                    {"content_block", {{"type", "text"}, {"text", ""}}}});
            stream +=
                event("content_block_delta", {{"type", "content_block_delta"},
                                              {"index", index},
                                              {"delta", {{"type", "text_delta"}, {"text", reply.text}}}});
            stream += event("content_block_stop", {{"type", "content_block_stop"}, {"index", index}});
            ++index;
        }
        for (const ToolCall& call : reply.calls) {
            stream += event("content_block_start", {{"type", "content_block_start"},
                                                    {"index", index},
                                                    {"content_block",
                                                     {{"type", "tool_use"},
                                                      {"id", "toolu_test_" + std::to_string(nextCall_++)},
                                                      {"name", call.name},
                                                      {"input", nlohmann::json::object()}}}});
            stream += event("content_block_delta",
                            {{"type", "content_block_delta"},
                             {"index", index},
                             {"delta", {{"type", "input_json_delta"}, {"partial_json", call.input.dump()}}}});
            stream += event("content_block_stop", {{"type", "content_block_stop"}, {"index", index}});
            ++index;
        }
        const std::string stopReason = reply.calls.empty() ? "end_turn" : "tool_use";
        stream +=
            event("message_delta", {{"type", "message_delta"},
                                    {"delta", {{"stop_reason", stopReason}, {"stop_sequence", nullptr}}},
                                    {"usage", {{"output_tokens", 5}}}});
        stream += event("message_stop", {{"type", "message_stop"}});
        response.set_content(stream, "text/event-stream");
    }

    static void respondWithError(const Reply& reply, httplib::Response& response) {
        const char* type = reply.status == 429   ? "rate_limit_error"
                           : reply.status == 529 ? "overloaded_error"
                           : reply.status >= 500 ? "api_error"
                                                 : "invalid_request_error";
        response.status = reply.status;
        response.set_content(
            nlohmann::json{{"type", "error"}, {"error", {{"type", type}, {"message", reply.text}}}}.dump(),
            "application/json");
    }

    void recordUserText(const nlohmann::json& message) {
        if (!message.contains("content")) return;
        const nlohmann::json& content = message["content"];
        if (content.is_string()) {
            userTexts_.push_back(content.get<std::string>());
            return;
        }
        if (!content.is_array()) return;
        for (const auto& block : content) {
            if (block.value("type", "") != "text") continue;
            userTexts_.push_back(block.value("text", ""));
            return;
        }
    }

    const Script script_;
    mutable std::mutex mutex_;
    mutable std::condition_variable arrived_;
    std::vector<std::string> toolResults_;
    std::vector<std::string> userTexts_;
    std::set<std::string> seenResults_;
    bool held_ = false;
    std::chrono::milliseconds holdBound_{0};
    std::atomic<int> nextCall_{0};
    std::atomic<int> requests_{0};
    LoopbackHttpServer server_{
        "model", [this](httplib::Server& server) {
            server.Post("/v1/messages", [this](const httplib::Request& request, httplib::Response& response) {
                respond(request, response);
            });
            server.set_logger([this](const httplib::Request& request, const httplib::Response&) {
                if (request.path != "/ready") ++requests_;
            });
        }};
};

}  // namespace glim::testing
