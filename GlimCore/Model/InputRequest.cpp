/*
 * Converts input requests to and from JSON in three layers: a request holds questions, a question
 * holds options, and each layer has its own pair of functions. The lists keep their order, which
 * matters because options are addressed by position. Each reader builds a complete value before
 * assigning it, so a failed read leaves the target as it was.
 */
#include "GlimCore/Model/InputRequest.hpp"

#include <nlohmann/json.hpp>

#include "GlimSystem/Json/JsonEncode.hpp"
#include "GlimSystem/Json/JsonRead.hpp"

namespace glim {

nlohmann::ordered_json toJson(const InputRequest::Option& option) {
    nlohmann::ordered_json json = nlohmann::ordered_json::object();
    json["label"] = option.label;
    json::setOptional(json, "detail", option.detail);
    return json;
}

void fromJson(const nlohmann::json& json, InputRequest::Option& option) {
    option = InputRequest::Option{
        .label = json::required<std::string>(json, "label"),
        .detail = json::optional<std::string>(json, "detail"),
    };
}

nlohmann::ordered_json toJson(const InputRequest::Question& question) {
    nlohmann::ordered_json json = nlohmann::ordered_json::object();
    json["id"] = question.id;
    json::setOptional(json, "header", question.header);
    json["prompt"] = question.prompt;
    // Written even when there are no options, because the reader requires the key.
    json["options"] = json::encode(question.options);
    json["allowsMultiple"] = question.allowsMultiple;
    json["allowsFreeText"] = question.allowsFreeText;
    return json;
}

void fromJson(const nlohmann::json& json, InputRequest::Question& question) {
    // Braced initialisers are evaluated from left to right, so when several keys are bad, the
    // error concerns the first of them in this list.
    question = InputRequest::Question{
        .id = json::required<std::string>(json, "id"),
        .header = json::optional<std::string>(json, "header"),
        .prompt = json::required<std::string>(json, "prompt"),
        .options = json::required<std::vector<InputRequest::Option>>(json, "options"),
        .allowsMultiple = json::required<bool>(json, "allowsMultiple"),
        .allowsFreeText = json::required<bool>(json, "allowsFreeText"),
    };
}

nlohmann::ordered_json toJson(const InputRequest& request) {
    nlohmann::ordered_json json = nlohmann::ordered_json::object();
    json["id"] = toJson(request.id);
    json["session"] = toJson(request.session);
    json["questions"] = json::encode(request.questions);
    json["requestedAt"] = json::encode(request.requestedAt);
    json::setOptional(json, "whereToGo", request.whereToGo);
    json["answerable"] = request.answerable;
    json["blocking"] = request.blocking;
    // False is expressed by leaving the key out, which the reader turns back into false.
    if (request.answeredInTerminal) json["answeredInTerminal"] = true;
    return json;
}

void fromJson(const nlohmann::json& json, InputRequest& request) {
    // Of the three flags, answeredInTerminal alone may be missing and then counts as false. The
    // other two have no fallback here: without "answerable" or "blocking" the read fails, even
    // though the struct gives them default values.
    request = InputRequest{
        .id = json::required<InputRequestID>(json, "id"),
        .session = json::required<SessionID>(json, "session"),
        .questions = json::required<std::vector<InputRequest::Question>>(json, "questions"),
        .requestedAt = json::required<Date>(json, "requestedAt"),
        .whereToGo = json::optional<SessionLocation>(json, "whereToGo"),
        .answerable = json::required<bool>(json, "answerable"),
        .blocking = json::required<bool>(json, "blocking"),
        .answeredInTerminal = json::optional<bool>(json, "answeredInTerminal").value_or(false),
    };
}

}  // namespace glim
