#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The two sides of a code-mode call: a script that calls the harness's tools through `tools`, and
// its result, whose first line is a status such as "Script completed".
namespace glim::codex::CodexScript {

struct Call {
    std::string tool;
    std::optional<std::string> argument{};

    // The argument alone for exec_command, the tool alone without an argument, else both.
    std::string displayText() const;
    bool operator==(const Call&) const = default;
};

struct Summary {
    Call first;
    // The first call's display text, "  (+N more)" after it when N further calls follow.
    std::string text;
    bool operator==(const Summary&) const = default;
};

struct Outcome {
    std::string output;
    std::optional<std::string> failure{};
    bool operator==(const Outcome&) const = default;
};

// The script's tool calls in text order.
std::vector<Call> calls(std::string_view script);
std::optional<Summary> summary(std::string_view script);
// None for a text whose first line is not a script status.
std::optional<Outcome> outcome(std::string_view result);

}  // namespace glim::codex::CodexScript
