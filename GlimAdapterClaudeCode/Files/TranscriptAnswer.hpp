#pragma once

#include <optional>
#include <string>
#include <string_view>

// What Claude Code's transcript says of an answer given in its own permission prompt. No hook
// tells a refusal there, and the hook that tells an approval comes only once the call has run;
// the transcript records both as they are given.
namespace glim::claude::TranscriptAnswer {

struct Answer {
    enum class Kind {
        // Refused in the prompt: the call never runs.
        refused,
        // The call began, or a question's call returned the answers given there, so its
        // request was granted.
        started,
    };

    Kind kind = Kind::refused;
    // The tool use identifier of the call.
    std::string callID{};

    bool operator==(const Answer&) const = default;
};

// The answer one transcript line records: a refusal by the owner ("declined-call", then the
// rejected tool result; a question gets only the latter), a call's start ("call-started") or the
// tool result that carries a question's answers. Nothing for any other line; a refusal by a hook
// or a rule is none.
std::optional<Answer> of(std::string_view line);

// Whether the line records that the owner's refusal, given without an instruction, stopped the
// turn: Claude Code then waits for the next prompt, and no hook tells that the turn ended.
bool interruptsTurn(std::string_view line);

// The newest answer the transcript holds for the call, within the scan budget.
std::optional<Answer> newest(const std::string& transcriptPath, const std::string& callID);

// What the transcript holds of the answer to a call, read newest first and no further back than
// the call's own tool use or its result: the owner's answer in the prompt (a call whose own result
// came back was granted), or the reason of a denial by a hook, which is this program's answer (the
// text of the denied tool result). Neither for a call with no answer yet.
struct Recorded {
    std::optional<Answer> answer{};
    std::optional<std::string> hookDenial{};

    bool operator==(const Recorded&) const = default;
};

Recorded recorded(const std::string& transcriptPath, const std::string& callID);

// Whether the owner's refusal of the call, as the transcript holds it within the scan budget, stopped
// the turn: the owner's next line after it is the interruption.
bool stoppedTurn(const std::string& transcriptPath, const std::string& callID);

}  // namespace glim::claude::TranscriptAnswer
