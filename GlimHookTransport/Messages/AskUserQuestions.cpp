#include "GlimHookTransport/Messages/AskUserQuestions.hpp"

#include <string>

namespace glim::hooks {
namespace {

const std::string* stringMember(const nlohmann::json& object, const char* key) {
    const auto found = object.find(key);
    return found == object.end() ? nullptr : found->get_ptr<const std::string*>();
}

const std::string* nonEmptyStringMember(const nlohmann::json& object, const char* key) {
    const std::string* text = stringMember(object, key);
    return text && !text->empty() ? text : nullptr;
}

std::optional<InputRequest::Question> question(const nlohmann::json& element) {
    if (!element.is_object()) return std::nullopt;
    const std::string* text = nonEmptyStringMember(element, "question");
    const auto options = element.find("options");
    if (!text || options == element.end() || !options->is_array()) return std::nullopt;

    InputRequest::Question parsed;
    parsed.id = *text;
    parsed.prompt = *text;
    if (const std::string* header = stringMember(element, "header")) parsed.header = *header;
    for (const nlohmann::json& option : *options) {
        if (!option.is_object()) return std::nullopt;
        const std::string* label = nonEmptyStringMember(option, "label");
        if (!label) return std::nullopt;
        InputRequest::Option choice{.label = *label};
        if (const std::string* detail = stringMember(option, "description")) choice.detail = *detail;
        parsed.options.push_back(std::move(choice));
    }
    if (parsed.options.empty()) return std::nullopt;
    const auto multiSelect = element.find("multiSelect");
    parsed.allowsMultiple =
        multiSelect != element.end() && multiSelect->is_boolean() && multiSelect->get<bool>();
    parsed.allowsFreeText = true;
    return parsed;
}

}  // namespace

std::optional<std::vector<InputRequest::Question>> askUserQuestions(
    const std::optional<hooks::JSONObject>& toolInput) {
    if (!toolInput || toolInput->empty()) return std::nullopt;
    const auto found = toolInput->find("questions");
    if (found == toolInput->end()) return std::nullopt;
    const nlohmann::json& questions = found->second.json;
    if (!questions.is_array() || questions.empty()) return std::nullopt;
    std::vector<InputRequest::Question> parsed;
    for (const nlohmann::json& element : questions) {
        std::optional<InputRequest::Question> one = question(element);
        if (!one) return std::nullopt;
        parsed.push_back(std::move(*one));
    }
    return parsed;
}

}  // namespace glim::hooks
