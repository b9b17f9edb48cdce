#pragma once

#include <httplib.h>

#include <atomic>
#include <charconv>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "GlimTesting/LoopbackHttpServer.hpp"

namespace glim::testing {

// A streaming chat-completions server on 127.0.0.1 for the real pi tests, scripted by the newest
// message of each request:
// - a tool result: the reply "done: <result>";
// - a user text "RUN:<command>": a call of the tool "bash" with that command;
// - a user text "CALL:<tool> <arguments as JSON>": a call of that tool with those arguments;
// - "FAIL<status>": the HTTP status with the error "scripted failure <status>";
// - "SLOW": a reply that starts and then waits until the client goes or the server stops;
// - any other text: the reply "ok: <text>".
// Every reply reports 1,000 prompt tokens, 200 of them cached, and 20 completion tokens.
class ChatCompletionsServer {
public:
    ChatCompletionsServer() = default;
    ChatCompletionsServer(const ChatCompletionsServer&) = delete;
    ChatCompletionsServer& operator=(const ChatCompletionsServer&) = delete;
    // A SLOW reply ends once it sees this, so stopping the server does not wait for it.
    ~ChatCompletionsServer() { stopping_ = true; }

    // The base URL pi's models.json names: "http://127.0.0.1:<port>/v1".
    std::string baseURL() const { return server_.origin() + "/v1"; }

    // The newest message text of every request, in arrival order.
    std::vector<std::string> prompts() const {
        std::lock_guard lock(mutex_);
        return prompts_;
    }
    // How many requests began a SLOW reply.
    int slowReplies() const { return slow_.load(); }

    // The models.json of a private pi home: provider "loopback", model "test", this server.
    nlohmann::json modelsDocument() const {
        return {{"providers",
                 {{"loopback",
                   {{"baseUrl", baseURL()},
                    {"api", "openai-completions"},
                    {"apiKey", "loopback-key"},
                    {"compat", {{"supportsDeveloperRole", false}, {"supportsReasoningEffort", false}}},
                    {"models", nlohmann::json::array({{{"id", "test"}, {"contextWindow", 32000}}})}}}}}};
    }

private:
    static std::string text(const nlohmann::json& content) {
        if (content.is_string()) return content.get<std::string>();
        std::string joined;
        if (!content.is_array()) return joined;
        for (const auto& part : content)
            if (part.is_object() && part.value("type", "") == "text") joined += part.value("text", "");
        return joined;
    }

    static std::string chunk(const nlohmann::json& delta, const nlohmann::json& finish) {
        const nlohmann::json body = {
            {"id", "chatcmpl-test"},
            {"object", "chat.completion.chunk"},
            {"model", "test"},
            {"choices", {{{"index", 0}, {"delta", delta}, {"finish_reason", finish}}}}};
        return "data: " + body.dump() + "\n\n";
    }

    static std::string usageChunk() {
        const nlohmann::json body = {{"id", "chatcmpl-test"},
                                     {"object", "chat.completion.chunk"},
                                     {"model", "test"},
                                     {"choices", nlohmann::json::array()},
                                     {"usage",
                                      {{"prompt_tokens", 1000},
                                       {"completion_tokens", 20},
                                       {"prompt_tokens_details", {{"cached_tokens", 200}}}}}};
        return "data: " + body.dump() + "\n\ndata: [DONE]\n\n";
    }

    std::string toolCall(const std::string& name, const std::string& arguments) {
        const nlohmann::json call = {{"index", 0},
                                     {"id", "call_" + std::to_string(nextCall_++)},
                                     {"type", "function"},
                                     {"function", {{"name", name}, {"arguments", arguments}}}};
        return chunk({{"role", "assistant"}, {"content", nullptr}, {"tool_calls", {call}}}, nullptr) +
               chunk(nlohmann::json::object(), "tool_calls") + usageChunk();
    }

    void respond(const httplib::Request& request, httplib::Response& response) {
        const nlohmann::json body = nlohmann::json::parse(request.body, nullptr, false);
        nlohmann::json last = nlohmann::json::object();
        if (body.is_object() && body.contains("messages") && body["messages"].is_array() &&
            !body["messages"].empty())
            last = body["messages"].back();
        const std::string role = last.is_object() ? last.value("role", "") : "";
        const std::string said = last.is_object() && last.contains("content") ? text(last["content"]) : "";
        {
            std::lock_guard lock(mutex_);
            prompts_.push_back(said);
        }
        std::string stream;
        if (role == "tool") {
            stream = chunk({{"role", "assistant"}, {"content", "done: " + said}}, nullptr) +
                     chunk(nlohmann::json::object(), "stop") + usageChunk();
        } else if (said.starts_with("RUN:")) {
            std::string command = said.substr(4);
            while (!command.empty() && command.front() == ' ') command.erase(0, 1);
            stream = toolCall("bash", nlohmann::json{{"command", command}}.dump());
        } else if (said.starts_with("CALL:")) {
            const std::size_t space = said.find(' ');
            stream = toolCall(said.substr(5, space - 5),
                              space == std::string::npos ? "{}" : said.substr(space + 1));
        } else if (said.starts_with("FAIL")) {
            int status = 500;
            std::from_chars(said.data() + 4, said.data() + said.size(), status);
            response.status = status;
            response.set_content(
                nlohmann::json{{"error", {{"message", "scripted failure " + std::to_string(status)}}}}.dump(),
                "application/json");
            return;
        } else if (said == "SLOW") {
            ++slow_;
            response.set_chunked_content_provider(
                "text/event-stream", [this](std::size_t, httplib::DataSink& sink) {
                    const std::string first = chunk({{"role", "assistant"}, {"content", "working"}}, nullptr);
                    if (!sink.write(first.data(), first.size())) return false;
                    for (int tick = 0; tick < 600 && !stopping_; ++tick) {
                        if (!sink.is_writable()) return false;
                        std::this_thread::sleep_for(std::chrono::milliseconds(50));
                    }
                    sink.done();
                    return true;
                });
            return;
        } else {
            stream = chunk({{"role", "assistant"}, {"content", "ok: " + said}}, nullptr) +
                     chunk(nlohmann::json::object(), "stop") + usageChunk();
        }
        response.set_content(stream, "text/event-stream");
    }

    std::atomic<bool> stopping_{false};
    std::atomic<int> slow_{0};
    std::atomic<std::int64_t> nextCall_{0};
    mutable std::mutex mutex_;
    std::vector<std::string> prompts_;
    LoopbackHttpServer server_{"chat-completions", [this](httplib::Server& server) {
                                   server.Post("/v1/chat/completions", [this](const httplib::Request& request,
                                                                              httplib::Response& response) {
                                       respond(request, response);
                                   });
                               }};
};

}  // namespace glim::testing
