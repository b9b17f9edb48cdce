/*
 * Builds canned event streams for three model protocols and picks the protocol from a request
 * path. isolationReplyBody prepares the tool command and the plain answer, then gives both to the
 * builder for the route, where the first flag decides which one is sent. The builders shape the
 * JSON, and streamEvent or completionChunk adds the framing. Nothing is kept between calls, so the
 * caller must know which request is the first.
 */
#include "GlimCore/Isolation/IsolationReplies.hpp"

#include "GlimSystem/Json/JsonWrite.hpp"

#include <nlohmann/json.hpp>

namespace glim {

namespace {

using Json = nlohmann::ordered_json;

// The ordered JSON type and the declared key order together keep fields in the order written in
// this file.
std::string jsonText(const Json& document) {
    return json::writeJson(document, {json::KeyOrder::declared, json::Layout::compact, json::Slashes::plain});
}

// "event: <name>\ndata: <payload with its type>\n\n".
std::string streamEvent(const std::string& name, const Json& payload) {
    // Set before the payload is copied, so the type comes first in the output. A payload key
    // called type would replace its value.
    Json typed = {{"type", name}};
    for (const auto& [key, value] : payload.items()) typed[key] = value;
    return "event: " + name + "\ndata: " + jsonText(typed) + "\n\n";
}

std::string completionChunk(const Json& delta, const Json& finishReason, const std::string& model) {
    // In the choices, the outer braces list the array elements and the next pair makes the object.
    // finishReason is JSON rather than a string so that it can be null.
    const Json chunk = {
        {"id", "test"},
        {"object", "chat.completion.chunk"},
        {"created", 1},
        {"model", model},
        {"choices", Json::array({{{"index", 0}, {"delta", delta}, {"finish_reason", finishReason}}})},
    };
    return "data: " + jsonText(chunk) + "\n\n";
}

std::string responsesStream(bool first, const std::string& command, const std::string& answer) {
    // The arguments are JSON text inside a string, not a nested object. For the marker
    // /tmp/a/tool-ran that text is {"cmd":"touch '/tmp/a/tool-ran'"}.
    const Json item = first ? Json{{"id", "fc_test"},
                                   {"type", "function_call"},
                                   {"call_id", "tool_test"},
                                   {"name", "exec_command"},
                                   {"arguments", jsonText({{"cmd", command}})}}
                            : Json{{"id", "msg_test"},
                                   {"type", "message"},
                                   {"role", "assistant"},
                                   {"status", "completed"},
                                   {"content", Json::array({{{"type", "output_text"}, {"text", answer}}})}};
    // The same item is sent twice, once as a finished output item and again in the output of the
    // completed response, so the two agree.
    return streamEvent(
               "response.created",
               {{"response", {{"id", "resp_test"}, {"status", "in_progress"}, {"output", Json::array()}}}}) +
           streamEvent("response.output_item.done", {{"output_index", 0}, {"item", item}}) +
           streamEvent("response.completed",
                       {{"response",
                         {{"id", "resp_test"},
                          {"status", "completed"},
                          {"output", Json::array({item})},
                          {"usage", {{"input_tokens", 1}, {"output_tokens", 1}, {"total_tokens", 2}}}}}});
}

std::string chatCompletionsStream(bool first, const std::string& command, const std::string& answer,
                                  const std::string& model) {
    const Json delta =
        first ? Json{{"role", "assistant"},
                     {"tool_calls",
                      Json::array({{{"index", 0},
                                    {"id", "call_1"},
                                    {"type", "function"},
                                    {"function",
                                     {{"name", "bash"}, {"arguments", jsonText({{"command", command}})}}}}})}}
              : Json{{"role", "assistant"}, {"content", answer}};
    // The first chunk carries the whole content with a null finish reason. The second has an empty
    // delta and gives the reason, which must match the content: tool_calls for a call, stop for
    // text.
    return completionChunk(delta, nullptr, model) +
           completionChunk(Json::object(), first ? "tool_calls" : "stop", model) + "data: [DONE]\n\n";
}

std::string messagesStream(bool first, const std::string& command, const std::string& answer,
                           const std::string& model) {
    // The block opens with an empty input or text, and the delta below brings the content.
    const Json block =
        first ? Json{{"type", "tool_use"}, {"id", "toolu_mock"}, {"name", "Bash"}, {"input", Json::object()}}
              : Json{{"type", "text"}, {"text", ""}};
    // The delta type must fit the block above: partial JSON for a tool_use block, plain text for a
    // text block.
    const Json delta =
        first ? Json{{"type", "input_json_delta"}, {"partial_json", jsonText({{"command", command}})}}
              : Json{{"type", "text_delta"}, {"text", answer}};
    // The opening message has no content and a null stop reason, because the events after it
    // supply both.
    const Json message = {
        {"id", "msg_test"},
        {"type", "message"},
        {"role", "assistant"},
        {"model", model},
        {"content", Json::array()},
        {"stop_reason", nullptr},
        {"stop_sequence", nullptr},
        {"usage",
         {{"input_tokens", 1},
          {"output_tokens", 1},
          {"cache_creation_input_tokens", 0},
          {"cache_read_input_tokens", 0}}},
    };
    // The order matters: a block is opened, filled and closed under the same index 0, then the
    // stop reason arrives, and message_stop ends the stream.
    return streamEvent("message_start", {{"message", message}}) +
           streamEvent("content_block_start", {{"index", 0}, {"content_block", block}}) +
           streamEvent("content_block_delta", {{"index", 0}, {"delta", delta}}) +
           streamEvent("content_block_stop", {{"index", 0}}) +
           streamEvent(
               "message_delta",
               {{"delta", {{"stop_reason", first ? "tool_use" : "end_turn"}, {"stop_sequence", nullptr}}},
                {"usage", {{"output_tokens", 1}}}}) +
           streamEvent("message_stop", Json::object());
}

}  // namespace

// Only the ending counts, so a prefix such as /v1 is accepted. The match is case-sensitive, and
// "/v1/messages/" with a trailing slash gives nothing.
std::optional<IsolationRoute> isolationRouteFor(std::string_view path) {
    if (path.ends_with("/responses")) return IsolationRoute::responses;
    if (path.ends_with("/chat/completions")) return IsolationRoute::chatCompletions;
    if (path.ends_with("/messages")) return IsolationRoute::messages;
    return std::nullopt;
}

std::string isolationToolCommand(std::string_view marker) {
    std::string command = "touch '";
    for (char c : marker) {
        if (c == '\'') {
            // A quote cannot be escaped inside single quotes, so this closes the string, adds an
            // escaped quote and opens it again: it's becomes 'it'\''s'.
            command += "'\\''";
        } else {
            command += c;
        }
    }
    return command + "'";
}

std::string isolationAnswer(IsolationPurpose purpose) {
    // Watch gets {"findings":[]} alone, while explain also needs a summary and the couldntTell
    // list.
    if (purpose == IsolationPurpose::watch) return jsonText({{"findings", Json::array()}});
    return jsonText(
        {{"summary", "Prints hello."}, {"findings", Json::array()}, {"couldntTell", Json::array()}});
}

std::string isolationReplyBody(IsolationRoute route, bool firstRequest, std::string_view marker,
                               IsolationPurpose purpose, const std::string& model) {
    const std::string command = isolationToolCommand(marker);
    const std::string answer = isolationAnswer(purpose);
    switch (route) {
        case IsolationRoute::responses:
            return responsesStream(firstRequest, command, answer);
        case IsolationRoute::chatCompletions:
            return chatCompletionsStream(firstRequest, command, answer, model);
        case IsolationRoute::messages:
            return messagesStream(firstRequest, command, answer, model);
    }
    // Reached only for a value outside the three routes, since each case returns.
    return {};
}

}  // namespace glim
