#pragma once

#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "GlimCore/Model/Identifiers.hpp"
#include "GlimCore/Model/SessionLocation.hpp"
#include "GlimSystem/Time/Date.hpp"

namespace glim {

// A set of questions an agent asks the user. Its identity is `id`; equality compares every field.
struct InputRequest {
    // One offered choice; answered by its label.
    struct Option {
        std::string label{};
        std::optional<std::string> detail{};  // shown under the label

        bool operator==(const Option&) const = default;
    };

    struct Question {
        std::string id{};  // unique within its request; answers are keyed by it
        std::optional<std::string> header{};
        std::string prompt{};
        std::vector<Option> options{};  // addressed by position, from 0
        bool allowsMultiple = false;
        bool allowsFreeText = false;

        bool operator==(const Question&) const = default;
    };

    InputRequestID id{};
    SessionID session{};
    std::vector<Question> questions{};  // in the order the agent asked them
    Date requestedAt{};
    std::optional<SessionLocation> whereToGo{};
    bool answerable = false;  // false when the questions can only be shown
    bool blocking = false;    // the agent waits for the answer before it goes on
    // The harness stopped waiting here once answered in its own prompt; what it records of the
    // answers ends the request.
    bool answeredInTerminal = false;

    bool operator==(const InputRequest&) const = default;
};

// Every key required but "detail", "header", "whereToGo" and "answeredInTerminal", which are left
// out when absent (or false).
nlohmann::ordered_json toJson(const InputRequest::Option& option);
void fromJson(const nlohmann::json& json, InputRequest::Option& option);
nlohmann::ordered_json toJson(const InputRequest::Question& question);
void fromJson(const nlohmann::json& json, InputRequest::Question& question);
nlohmann::ordered_json toJson(const InputRequest& request);
void fromJson(const nlohmann::json& json, InputRequest& request);

}  // namespace glim
