#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "GlimCore/Model/InputRequest.hpp"

// The questions Codex asks through "request_user_input" (the turn waits) and
// "request_user_input_async", and the replies its clients write back into the conversation.
namespace glim::codex::RolloutQuestions {

// None unless every question parses; a blocking question needs at least one option.
std::optional<std::vector<InputRequest::Question>> parse(const std::optional<std::string>& arguments,
                                                         bool async);

// One answered question of a reply message: the tool, the call and the question's index.
struct Reply {
    std::string tool;
    std::string callID;
    std::size_t index = 0;

    bool operator==(const Reply&) const = default;
};

// The replies carried by one user message text, or none when it is not a reply message.
std::optional<std::vector<Reply>> replies(std::string_view text);

}  // namespace glim::codex::RolloutQuestions
