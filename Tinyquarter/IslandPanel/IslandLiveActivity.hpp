#pragma once

#include "GlimCore/Model/PendingRequestID.hpp"
#include "GlimSystem/Time/Date.hpp"
#include "Tinyquarter/IslandPanel/IslandActivity.hpp"
#include "Tinyquarter/IslandPanel/IslandContentState.hpp"
#include "Tinyquarter/IslandPanel/IslandLiveDriver.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include <QByteArray>

namespace glim::app {

class AgentIconRenderer;

// Mirrors the island's activity as a live activity: says whether it took charge (the island
// panel then stays hidden), remembers the user's dismissal so the same requests do not bring
// it back, publishes the requests it covers, and checks that an opened route is the one it
// published for the activity it shows. GUI thread only.
class IslandLiveActivity {
public:
    // The PNG pictures a state carries; absent functions draw none.
    struct Pictures {
        std::function<std::optional<QByteArray>(const AgentCharacter&)> character;
        std::function<std::optional<QByteArray>(IslandEvent)> badge;

        static Pictures of(AgentIconRenderer& renderer);
    };

    static constexpr double refreshSeconds = 480;
    static constexpr std::size_t characterImages = 3;

    // `scheme` starts every route: "<scheme>://review/<UUID>".
    IslandLiveActivity(std::shared_ptr<IslandLiveDriver> driver, std::string scheme,
                       std::function<std::string()> makeUUID = defaultUUID);

    // True when the live activity shows the activity, is still ending, or was dismissed for these
    // very requests; the panel shows it otherwise.
    bool sync(const IslandActivity& activity, const Pictures* pictures, bool enabled, Date now);
    // Ends it and forgets what was sent; `keepDismissed` keeps a user's dismissal in mind.
    void stop(bool keepDismissed);
    bool matches(const std::string& url, const IslandActivity& activity) const;

    const std::set<PendingRequestID>& covered() const { return covered_; }
    // Called with each new value of the covered requests.
    std::function<void(const std::set<PendingRequestID>&)> onCoverageChange;

    IslandLiveDriver& driver() { return *driver_; }

private:
    static std::string defaultUUID();
    void setCovered(std::set<PendingRequestID> covered);
    void clear();
    IslandContentState build(const IslandActivity& activity, const Pictures* pictures) const;

    std::shared_ptr<IslandLiveDriver> driver_;
    std::string scheme_;
    std::function<std::string()> makeUUID_;
    std::optional<IslandActivity> current_;
    std::optional<std::string> route_;
    std::optional<IslandContentState> lastSent_;
    std::optional<IslandActivity> dismissed_;
    std::set<PendingRequestID> covered_;
};

}  // namespace glim::app
