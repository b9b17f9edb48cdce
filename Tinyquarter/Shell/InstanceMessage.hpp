#pragma once

#include <optional>
#include <string>

namespace glim::app {

// One line a launching copy sends to the running one's instance port: bring the office forward,
// quit, or "I am launching" (with whether the launching build shares the agent lock).
struct InstanceMessage {
    enum class Kind { reopen, quit, launching };

    Kind kind = Kind::reopen;
    bool sharedAgentLock = false;

    std::string encoded() const;
    // None for anything that is not one of the three messages.
    static std::optional<InstanceMessage> decode(const std::string& line);

    bool operator==(const InstanceMessage&) const = default;
};

// The running copy's answer: whether it quits.
struct InstanceReply {
    bool quits = false;

    std::string encoded() const;
    static std::optional<InstanceReply> decode(const std::string& line);

    bool operator==(const InstanceReply&) const = default;
};

}  // namespace glim::app
