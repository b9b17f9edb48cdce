/*
 * Turns the argument text of a question call into InputRequest questions, and pulls references to
 * answered questions out of a tagged user message. Both paths share helpers that turn malformed
 * JSON or a wrongly typed field into an empty optional instead of an exception. They differ in
 * strictness: one bad question discards the whole call, while a bad reply entry is skipped and the
 * others are kept. No state is held between calls.
 */
#include "GlimAdapterCodex/Rollout/RolloutQuestions.hpp"

#include "GlimSystem/Json/DecodingError.hpp"
#include "GlimSystem/Json/JsonParse.hpp"
#include "GlimSystem/Text/Trim.hpp"

namespace glim::codex::RolloutQuestions {

namespace {

constexpr std::string_view replyOpen = "<send_user_message_question_reply>";
constexpr std::string_view replyClose = "</send_user_message_question_reply>";

// Only DecodingError counts as unparseable text; another exception would pass through to the
// caller.
std::optional<nlohmann::json> parsed(std::string_view text) {
    try {
        return json::parseJson(text);
    } catch (const DecodingError&) {
        return std::nullopt;
    }
}

// A missing key and a value of another type look the same to callers.
std::optional<std::string> stringOf(const nlohmann::json& object, std::string_view key) {
    const auto found = object.find(key);
    if (found == object.end() || !found->is_string()) return std::nullopt;
    return found->get<std::string>();
}

std::optional<InputRequest::Question> question(const nlohmann::json& object, std::size_t index, bool async) {
    if (!object.is_object()) return std::nullopt;
    std::optional<std::string> prompt;
    if (async) {
        prompt = stringOf(object, "title");
    } else {
        // Presence of the key decides, not its type: with a non-string "question", "prompt" is not
        // tried and the question is rejected.
        prompt = object.contains("question") ? stringOf(object, "question") : stringOf(object, "prompt");
    }
    if (!prompt || sys::trimmed(*prompt).empty()) return std::nullopt;
    InputRequest::Question result;
    result.prompt = *prompt;
    if (const auto options = object.find("options"); options != object.end()) {
        // An absent key passes with no options, but null or another non-array value rejects the
        // question.
        if (!options->is_array()) return std::nullopt;
        for (const nlohmann::json& option : *options) {
            // An empty string falls through to the label check, where it has no label and so
            // rejects the question.
            if (option.is_string() && !option.get<std::string>().empty()) {
                result.options.push_back({option.get<std::string>(), std::nullopt});
                continue;
            }
            const std::optional<std::string> label =
                option.is_object() ? stringOf(option, "label") : std::nullopt;
            if (!label || label->empty()) return std::nullopt;
            result.options.push_back({*label, stringOf(option, "description")});
        }
    }
    if (!async && result.options.empty()) return std::nullopt;
    // The position in the call replaces a missing id, so a first question without one becomes
    // "q0".
    result.id = stringOf(object, "id").value_or("q" + std::to_string(index));
    result.header = stringOf(object, "header");
    const auto multiple = object.find("multiSelect");
    result.allowsMultiple = multiple != object.end() && multiple->is_boolean() && multiple->get<bool>();
    const auto other = object.find("isOther");
    // Async questions always take free text, so one without options can still be answered.
    result.allowsFreeText = async || (other != object.end() && other->is_boolean() && other->get<bool>());
    return result;
}

}  // namespace

std::optional<std::vector<InputRequest::Question>> parse(const std::optional<std::string>& arguments,
                                                         bool async) {
    if (!arguments) return std::nullopt;
    const std::optional<nlohmann::json> object = parsed(*arguments);
    if (!object || !object->is_object()) return std::nullopt;
    const auto questions = object->find("questions");
    if (questions == object->end() || !questions->is_array() || questions->empty()) return std::nullopt;
    std::vector<InputRequest::Question> result;
    for (std::size_t index = 0; index < questions->size(); ++index) {
        std::optional<InputRequest::Question> parsedQuestion = question((*questions)[index], index, async);
        if (!parsedQuestion) return std::nullopt;
        result.push_back(std::move(*parsedQuestion));
    }
    return result;
}

std::optional<std::vector<Reply>> replies(std::string_view text) {
    const std::string trimmed = sys::trimmed(text);
    // The size check keeps the unsigned length computed for substr from wrapping around.
    if (!trimmed.starts_with(replyOpen) || !trimmed.ends_with(replyClose) ||
        trimmed.size() < replyOpen.size() + replyClose.size())
        return std::nullopt;
    const std::optional<nlohmann::json> array = parsed(std::string_view(trimmed).substr(
        replyOpen.size(), trimmed.size() - replyOpen.size() - replyClose.size()));
    if (!array || !array->is_array()) return std::nullopt;
    std::vector<Reply> result;
    for (const nlohmann::json& reply : *array) {
        if (!reply.is_object()) continue;
        const std::optional<std::string> item = stringOf(reply, "questionItemId");
        // The answer must be a string, but its text is not passed on.
        if (!item || !stringOf(reply, "answer")) continue;
        const std::optional<nlohmann::json> fields = parsed(*item);
        // The item id is itself JSON text: ["request_user_input_async","call_1",0] gives that
        // tool, that call and index 0. A negative or fractional index skips the entry.
        if (!fields || !fields->is_array() || fields->size() != 3 || !(*fields)[0].is_string() ||
            !(*fields)[1].is_string() || !(*fields)[2].is_number_unsigned())
            continue;
        result.push_back(Reply{(*fields)[0].get<std::string>(), (*fields)[1].get<std::string>(),
                               (*fields)[2].get<std::size_t>()});
    }
    return result;
}

}  // namespace glim::codex::RolloutQuestions
