#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "GlimCore/Model/Identifiers.hpp"
#include "GlimSystem/Time/Date.hpp"

namespace glim {

// One subagent of a lead session, pointing to the session that started it.
struct SubagentRecord {
    enum class Ending {
        finished,  // the run came to its end
        stopped,   // the run was stopped before its end
    };

    SessionID id{};
    SessionID parent{};  // the lead or another subagent
    std::optional<std::string> name{};
    std::optional<std::string> role{};
    std::optional<std::string> model{};
    std::optional<std::string> effort{};
    std::optional<Ending> ending{};  // absent while it runs or when unknown
    std::optional<Date> startedAt{};
    std::optional<Date> lastActivityAt{};
    std::optional<std::int64_t> contextUsed{};
    std::optional<std::string> task{};
    std::optional<std::string> finalReply{};

    bool operator==(const SubagentRecord&) const = default;
};

}  // namespace glim
