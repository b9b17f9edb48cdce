#pragma once

#include <string>
#include <vector>

namespace glim::codex {

// One answer to one question of an asynchronous call, as the desktop application and the editor
// bridge take it.
struct DesktopQuestionReply {
    std::string questionItemId;
    std::string question;
    std::string answer;

    bool operator==(const DesktopQuestionReply&) const = default;
};

// The steered user message that carries the replies into the thread: the replies as a compact
// JSON array inside the wrapper the rollout mapping recognises as our answers.
std::string replyText(const std::vector<DesktopQuestionReply>& replies);

}  // namespace glim::codex
