#pragma once

#include "GlimCore/Model/Identifiers.hpp"
#include "GlimSystem/Time/Date.hpp"

#include <optional>
#include <string>

namespace glim::app {

// What a Watch says of one watched session.
struct WatchSessionInfo {
    // "Watched …", "Writing final Watch letter", …
    std::string stateLine;
    std::optional<std::string> coverageLine{};
    // The post the watcher stands behind.
    std::optional<std::string> postName{};
    std::optional<std::string> usageLine{};

    bool operator==(const WatchSessionInfo&) const = default;
};

// The line the session detail shows under its title: the parts present, joined by " · ".
std::string watchStatusText(const WatchSessionInfo& info);

// Which sessions are watched and how.
class WatchSessionSource {
public:
    virtual ~WatchSessionSource() = default;
    // None for a session nobody watches.
    virtual std::optional<WatchSessionInfo> sessionInfo(const SessionID& session, Date now) const = 0;
};

}  // namespace glim::app
