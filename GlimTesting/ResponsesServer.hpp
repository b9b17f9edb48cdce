#pragma once

#include <httplib.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "GlimTesting/LoopbackHttpServer.hpp"

namespace glim::testing {

// What the model answers to one request of the Responses API: an HTTP error, or a text and the
// function calls it asks for.
struct ResponsesReply {
    std::string text;
    std::vector<std::pair<std::string, nlohmann::json>> calls{};  // name and arguments
    int status = 200;
    std::string error{};
};

// Speaks just enough of the streaming Responses API for Codex on 127.0.0.1: each request gets the
// reply its script gives for the function-call outputs it carries so far, and the server keeps
// those outputs for the test. Codex reaches it through a model provider in its config.toml.
class ResponsesServer {
public:
    // The outputs of the calls that came back, in the order the request listed them.
    using Script = std::function<ResponsesReply(const std::vector<std::string>& outputs)>;

    explicit ResponsesServer(Script script) : script_(std::move(script)) {}
    ResponsesServer(const ResponsesServer&) = delete;
    ResponsesServer& operator=(const ResponsesServer&) = delete;

    // "http://127.0.0.1:<port>".
    std::string origin() const { return server_.origin(); }

    // The model provider section of a config.toml that sends Codex here.
    std::string providerConfiguration() const {
        return "model = \"gpt-test\"\nmodel_provider = \"glimtest\"\n\n[model_providers.glimtest]\nname = "
               "\"glimtest\"\n"
               "base_url = \"" +
               origin() + "/v1\"\nwire_api = \"responses\"\n";
    }

    // From now on a request whose body holds `marker` is answered with `text` alone, whatever the
    // script says.
    void replyWhenSeen(std::string marker, std::string text) {
        std::lock_guard lock(mutex_);
        overrides_.emplace_back(std::move(marker), std::move(text));
    }

    // The first call output to arrive, once one does within `bound`.
    std::optional<std::string> firstOutputWithin(std::chrono::milliseconds bound) const {
        std::unique_lock lock(mutex_);
        if (!arrived_.wait_for(lock, bound, [this] { return !outputs_.empty(); })) return std::nullopt;
        return outputs_.front();
    }

    // Whether some request's text held `text`, once one does within `bound`.
    bool sawWithin(const std::string& text, std::chrono::milliseconds bound) const {
        std::unique_lock lock(mutex_);
        return arrived_.wait_for(lock, bound, [&] {
            for (const std::string& body : bodies_) {
                if (body.find(text) != std::string::npos) return true;
            }
            return false;
        });
    }

    // Every request body received so far, in order.
    std::vector<std::string> bodies() const {
        std::lock_guard lock(mutex_);
        return bodies_;
    }

private:
    static std::string event(const nlohmann::json& data) {
        return "event: " + data.at("type").get<std::string>() + "\ndata: " + data.dump() + "\n\n";
    }

    void respond(const httplib::Request& request, httplib::Response& response) {
        const nlohmann::json body = nlohmann::json::parse(request.body, nullptr, false);
        std::vector<std::string> outputs;
        if (body.is_object() && body.contains("input") && body["input"].is_array()) {
            for (const nlohmann::json& item : body["input"]) {
                if (!item.is_object() || item.value("type", "") != "function_call_output") continue;
                const nlohmann::json& output = item["output"];
                outputs.push_back(output.is_string() ? output.get<std::string>() : output.dump());
            }
        }
        int index = 0;
        {
            std::lock_guard lock(mutex_);
            index = requests_++;
            bodies_.push_back(request.body);
            for (const std::string& output : outputs) {
                if (seen_.insert(output).second) outputs_.push_back(output);
            }
            arrived_.notify_all();
        }
        std::optional<ResponsesReply> overridden;
        {
            std::lock_guard lock(mutex_);
            for (const auto& [marker, text] : overrides_) {
                if (request.body.find(marker) != std::string::npos) overridden = ResponsesReply{text};
            }
        }
        const ResponsesReply reply = overridden ? *overridden : script_(outputs);
        if (reply.status != 200) {
            response.status = reply.status;
            response.set_content(
                nlohmann::json{{"error", {{"message", reply.error}, {"type", "invalid_request_error"}}}}
                    .dump(),
                "application/json");
            return;
        }
        const std::string id = "resp_" + std::to_string(index);
        std::string stream = event({{"type", "response.created"}, {"response", {{"id", id}}}});
        int position = 0;
        if (!reply.text.empty()) {
            stream += event({{"type", "response.output_item.done"},
                             {"output_index", position++},
                             {"item",
                              {{"type", "message"},
                               {"role", "assistant"},
                               {"id", "msg_" + std::to_string(index)},
                               {"status", "completed"},
                               {"content",
                                {{{"type", "output_text"},
                                  {"text", reply.text},
                                  {"annotations", nlohmann::json::array()}}}}}}});
        }
        for (const auto& [name, arguments] : reply.calls) {
            const std::string call = "call_" + std::to_string(index) + "_" + std::to_string(position);
            stream += event({{"type", "response.output_item.done"},
                             {"output_index", position++},
                             {"item",
                              {{"type", "function_call"},
                               {"id", "fc_" + call},
                               {"call_id", call},
                               {"name", name},
                               {"arguments", arguments.dump()},
                               {"status", "completed"}}}});
        }
        stream += event({{"type", "response.completed"},
                         {"response",
                          {{"id", id},
                           {"usage",
                            {{"input_tokens", 100},
                             {"input_tokens_details", {{"cached_tokens", 20}}},
                             {"output_tokens", 10},
                             {"output_tokens_details", {{"reasoning_tokens", 2}}},
                             {"total_tokens", 110}}}}}});
        response.set_content(stream, "text/event-stream");
    }

    const Script script_;
    mutable std::mutex mutex_;
    mutable std::condition_variable arrived_;
    int requests_ = 0;
    std::vector<std::string> bodies_;
    std::vector<std::string> outputs_;
    std::set<std::string> seen_;
    std::vector<std::pair<std::string, std::string>> overrides_;
    LoopbackHttpServer server_{"Responses", [this](httplib::Server& server) {
                                   const auto answer = [this](const httplib::Request& request,
                                                              httplib::Response& response) {
                                       respond(request, response);
                                   };
                                   server.Post("/v1/responses", answer);
                                   // Where a ChatGPT-login provider sends its requests, under the back end's
                                   // base.
                                   server.Post("/backend-api/codex/responses", answer);
                               }};
};

}  // namespace glim::testing
