#pragma once

#include <cstddef>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "GlimCore/Model/AgentEvent.hpp"

namespace glim::agy {

// Transcript events of conversations no hook has placed yet, kept back until one does so that
// a session's start always comes first. Bounded per conversation (the newest are kept) and in the
// number of conversations holding events; what falls out is counted. Not thread-safe: the
// adapter's lock guards it.
class HeldTranscriptEvents {
public:
    static constexpr std::size_t eventLimit = 256;
    static constexpr std::size_t byteLimit = 262'144;
    static constexpr std::size_t conversationLimit = 8;

    struct Released {
        std::vector<AgentEvent> events{};
        std::size_t dropped = 0;
    };

    void admit(const std::string& conversation, std::vector<AgentEvent> events);

    // The conversation's held events and how many were dropped; nothing held gives nothing.
    std::optional<Released> release(const std::string& conversation);

    // Forgets a conversation that is no longer followed.
    void discard(const std::string& conversation);
    // Forgets every conversation not in `followed`.
    void retainOnly(const std::set<std::string>& followed);

private:
    struct Held {
        std::vector<AgentEvent> events{};
        std::size_t bytes = 0;
        std::size_t dropped = 0;
    };

    std::map<std::string, Held> held_;
};

}  // namespace glim::agy
