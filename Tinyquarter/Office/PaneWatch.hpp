#pragma once

#include "GlimCore/Model/Identifiers.hpp"
#include "Tinyquarter/Office/WatchSessionSource.hpp"

#include <functional>
#include <optional>
#include <string>

class QWidget;

namespace glim::app {

// What the session pane offers of Watch for the session it shows. GUI thread only.
class PaneWatch {
public:
    virtual ~PaneWatch() = default;

    // Whether sessions of the harness can be watched at all.
    virtual bool canWatch(const HarnessID& harness) const = 0;
    // "Watch…", "Stop watching" or "Cancel final letter".
    virtual std::string watchMenuTitle(const SessionID& session) const = 0;
    // Starts or stops a Watch over `window`; `report` gets the outcome's sentence.
    virtual void presentWatch(const SessionID& session, QWidget* window,
                              std::function<void(const std::string&)> report) = 0;
    // What a watcher would be sent, while `isCurrent` holds; `setStatus` shows progress or failure.
    virtual void showEvidencePreview(const SessionID& session, QWidget* window,
                                     std::function<bool()> isCurrent,
                                     std::function<void(const std::optional<std::string>&)> setStatus) = 0;
    // What Watch says of the session, standing in `team` when given; none while nobody watches it.
    virtual std::optional<WatchSessionInfo> sessionInfo(const SessionID&, const TeamMember*) const {
        return std::nullopt;
    }
};

}  // namespace glim::app
