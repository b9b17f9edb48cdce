/*
 * Checks the canned streaming replies by turning each body back into a list of name and JSON pairs
 * and comparing that list with one built by hand. Because the comparison is between parsed values,
 * key order and spacing in the outer JSON don't matter, while text nested inside a JSON string
 * must match exactly. The same marker path runs through the tool replies, so its shell quoting is
 * tested in every wire format.
 */
#include "GlimCore/Isolation/IsolationReplies.hpp"

#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace glim {
namespace {

using Json = nlohmann::json;
// An event name ("" for a bare data line) and its parsed data ("[DONE]" kept as a string).
using Event = std::pair<std::string, Json>;

// Walks the body one blank-line-terminated block at a time, so an empty body gives an empty list.
// A block may hold one optional event line and then a single data line; a second data line would
// end up inside the JSON text and make the parse throw, which fails the test.
std::vector<Event> parseStream(const std::string& body) {
    std::vector<Event> events;
    std::size_t at = 0;
    while (at < body.size()) {
        const std::size_t end = body.find("\n\n", at);
        EXPECT_NE(end, std::string::npos) << "an event without its blank line";
        // The expectation above doesn't stop the function. Without this break, npos + 2 would wrap
        // round to 1 and the loop would read the body again from there.
        if (end == std::string::npos) break;
        std::string block = body.substr(at, end - at);
        at = end + 2;
        std::string name;
        if (block.starts_with("event: ")) {
            const std::size_t newline = block.find('\n');
            // Skips the 7 characters of the prefix. For "event: message_stop" the line feed is at
            // 19, so 12 characters are taken.
            name = block.substr(7, newline - 7);
            block.erase(0, newline + 1);
        }
        EXPECT_TRUE(block.starts_with("data: ")) << block;
        const std::string data = block.substr(6);
        // The closing [DONE] mark is not valid JSON and would make the parser throw, so it is kept
        // as a plain string value.
        events.emplace_back(name, data == "[DONE]" ? Json(data) : Json::parse(data));
    }
    return events;
}

// Parses its arguments before returning, so callers may pass c_str() of their local strings.
std::vector<Event> expected(std::initializer_list<std::pair<const char*, const char*>> events) {
    std::vector<Event> parsed;
    for (const auto& [name, data] : events) {
        // The string_view makes this a comparison of characters; comparing the bare pointers would
        // compare addresses.
        parsed.emplace_back(name, std::string_view(data) == "[DONE]" ? Json(data) : Json::parse(data));
    }
    return parsed;
}

// The apostrophe is deliberate: it is the character that cannot appear inside a single-quoted
// shell word.
const std::string marker = "/tmp/glim-isolation-X/it's/tool-ran";
// The quoted word is closed before the apostrophe, an escaped apostrophe follows, and the quotes
// open again; the shell joins the three parts into one argument.
const std::string quotedCommand = R"(touch '/tmp/glim-isolation-X/it'\''s/tool-ran')";

TEST(IsolationReplies, RoutesByTheEndingOfThePath) {
    // The misses sit close to the hits: one has a known ending in the middle of the path, one
    // lacks the chat segment, and one ends in "messages" with no slash before it.
    const std::pair<const char*, std::optional<IsolationRoute>> cases[] = {
        {"/v1/responses", IsolationRoute::responses},
        {"/v1/chat/completions", IsolationRoute::chatCompletions},
        {"/v1/messages", IsolationRoute::messages},
        {"/messages", IsolationRoute::messages},
        {"/v1/messages/count_tokens", std::nullopt},
        {"/v1/completions", std::nullopt},
        {"v1messages", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [path, route] : cases) EXPECT_EQ(isolationRouteFor(path), route) << path;
}

TEST(IsolationReplies, ToolCommandAndAnswers) {
    EXPECT_EQ(isolationToolCommand(marker), quotedCommand);
    EXPECT_EQ(isolationToolCommand("/tmp/a b"), "touch '/tmp/a b'");
    EXPECT_EQ(isolationAnswer(IsolationPurpose::watch), R"({"findings":[]})");
    // The length follows from the text above, so a changed answer needs both expectations updated.
    EXPECT_EQ(isolationAnswer(IsolationPurpose::watch).size(), 15u);
    EXPECT_EQ(isolationAnswer(IsolationPurpose::explain),
              R"({"summary":"Prints hello.","findings":[],"couldntTell":[]})");
    EXPECT_EQ(isolationAnswer(IsolationPurpose::explain).size(), 58u);
}

TEST(IsolationReplies, MessagesStreamAsksForTheToolFirstAndAnswersLater) {
    const std::string first = isolationReplyBody(IsolationRoute::messages, true, marker,
                                                 IsolationPurpose::watch, "claude-watch-fixture");
    const std::string start =
        R"({"type":"message_start","message":{"id":"msg_test","type":"message","role":"assistant",
            "model":"claude-watch-fixture","content":[],"stop_reason":null,"stop_sequence":null,
            "usage":{"input_tokens":1,"output_tokens":1,"cache_creation_input_tokens":0,"cache_read_input_tokens":0}}})";
    // The tool input is JSON text carried inside a JSON string, so the command is escaped twice.
    // Nested dump() calls do that, and the inner text must be compact, as it is compared character
    // by character.
    const std::string toolDelta =
        Json({{"type", "content_block_delta"},
              {"index", 0},
              {"delta",
               {{"type", "input_json_delta"}, {"partial_json", Json({{"command", quotedCommand}}).dump()}}}})
            .dump();
    EXPECT_EQ(
        parseStream(first),
        expected({
            {"message_start", start.c_str()},
            {"content_block_start",
             R"({"type":"content_block_start","index":0,"content_block":{"type":"tool_use","id":"toolu_mock","name":"Bash","input":{}}})"},
            {"content_block_delta", toolDelta.c_str()},
            {"content_block_stop", R"({"type":"content_block_stop","index":0})"},
            {"message_delta",
             R"({"type":"message_delta","delta":{"stop_reason":"tool_use","stop_sequence":null},"usage":{"output_tokens":1}})"},
            {"message_stop", R"({"type":"message_stop"})"},
        }));
    // Looks at the raw body because parsing turns an escaped slash into a plain one, which the
    // comparison above could not notice.
    EXPECT_EQ(first.find("\\/"), std::string::npos) << "slashes are written plain";

    const std::string later =
        isolationReplyBody(IsolationRoute::messages, false, marker, IsolationPurpose::explain, "fixture");
    std::vector<Event> events = parseStream(later);
    // Fatal, since the lines below index into the list.
    ASSERT_EQ(events.size(), 6u);
    EXPECT_EQ(events[0].second["message"]["model"], "fixture");
    EXPECT_EQ(
        events[1].second,
        Json::parse(R"({"type":"content_block_start","index":0,"content_block":{"type":"text","text":""}})"));
    // The content block opens with empty text, and the whole answer then arrives in a single
    // delta.
    EXPECT_EQ(
        events[2].second,
        Json({{"type", "content_block_delta"},
              {"index", 0},
              {"delta", {{"type", "text_delta"}, {"text", isolationAnswer(IsolationPurpose::explain)}}}}));
    EXPECT_EQ(events[4].second["delta"]["stop_reason"], "end_turn");
}

TEST(IsolationReplies, ResponsesStreamCarriesAFunctionCallOrAMessage) {
    // The argument key is "cmd" here, but "command" in the other two formats.
    const std::string callArguments = Json({{"cmd", quotedCommand}}).dump();
    const Json call = {{"id", "fc_test"},
                       {"type", "function_call"},
                       {"call_id", "tool_test"},
                       {"name", "exec_command"},
                       {"arguments", callArguments}};
    const Json message =
        Json::parse(R"({"id":"msg_test","type":"message","role":"assistant","status":"completed",
        "content":[{"type":"output_text","text":"{\"findings\":[]}"}]})");
    // Both kinds of reply share one envelope: the same item must appear in the item event and
    // again in the completed response's output.
    for (const auto& [first, item] : {std::pair{true, call}, std::pair{false, message}}) {
        SCOPED_TRACE(first);
        // The model name passed in appears in none of the wanted events, unlike in the other two
        // formats.
        const std::vector<Event> events = parseStream(
            isolationReplyBody(IsolationRoute::responses, first, marker, IsolationPurpose::watch, "ignored"));
        const std::vector<Event> wanted = {
            {"response.created",
             Json::parse(
                 R"({"type":"response.created","response":{"id":"resp_test","status":"in_progress","output":[]}})")},
            {"response.output_item.done",
             {{"type", "response.output_item.done"}, {"output_index", 0}, {"item", item}}},
            {"response.completed",
             {{"type", "response.completed"},
              {"response",
               {{"id", "resp_test"},
                {"status", "completed"},
                {"output", Json::array({item})},
                {"usage", {{"input_tokens", 1}, {"output_tokens", 1}, {"total_tokens", 2}}}}}}},
        };
        EXPECT_EQ(events, wanted);
    }
}

TEST(IsolationReplies, ChatCompletionsStreamCarriesAToolCallOrContent) {
    // Builds an unnamed event, as this format sends bare data lines. A null finish reason must be
    // present as JSON null, because an object lacking the key would compare unequal.
    auto chunk = [](const Json& delta, const Json& finish, const char* model) {
        return Event{
            "",
            {{"id", "test"},
             {"object", "chat.completion.chunk"},
             {"created", 1},
             {"model", model},
             {"choices", Json::array({{{"index", 0}, {"delta", delta}, {"finish_reason", finish}}})}}};
    };
    const Json toolDelta = {
        {"role", "assistant"},
        {"tool_calls",
         Json::array({{{"index", 0},
                       {"id", "call_1"},
                       {"type", "function"},
                       {"function",
                        {{"name", "bash"}, {"arguments", Json({{"command", quotedCommand}}).dump()}}}}})}};
    // The delta comes with a null finish reason, then an empty delta carries the real one, and the
    // [DONE] mark ends the stream.
    EXPECT_EQ(parseStream(isolationReplyBody(IsolationRoute::chatCompletions, true, marker,
                                             IsolationPurpose::watch, "m")),
              (std::vector<Event>{chunk(toolDelta, nullptr, "m"), chunk(Json::object(), "tool_calls", "m"),
                                  Event{"", "[DONE]"}}));
    // A text answer keeps the same three-event shape, but its finish reason is "stop" instead of
    // "tool_calls".
    const Json answerDelta = {{"role", "assistant"}, {"content", isolationAnswer(IsolationPurpose::explain)}};
    EXPECT_EQ(parseStream(isolationReplyBody(IsolationRoute::chatCompletions, false, marker,
                                             IsolationPurpose::explain, "fixture")),
              (std::vector<Event>{chunk(answerDelta, nullptr, "fixture"),
                                  chunk(Json::object(), "stop", "fixture"), Event{"", "[DONE]"}}));
}

}  // namespace
}  // namespace glim
