#pragma once

#include "GlimDesktop/Notifications/Notifications.hpp"
#include "GlimDesktop/Timers/UiTimers.hpp"
#include "GlimSystem/Time/TimeOfDayFormatter.hpp"
#include "Tinyquarter/IslandPanel/IslandLiveDriver.hpp"
#include "Tinyquarter/IslandPanel/LiveActivityNotification.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace glim::app {

// The live activity as one desktop notification, updated in place: drawn by the system outside
// the program, dismissable, with a Review button. Nothing is sent when what it would show is
// what shows: some servers alert again on every update. GUI thread only.
class NotificationIslandDriver final : public IslandLiveDriver {
public:
    static constexpr const char* identifier = "glim.live";
    static constexpr const char* reviewAction = "review";
    // How long an end may wait for the server's close signal.
    static constexpr double finishingSeconds = 2;

    NotificationIslandDriver(std::shared_ptr<desktop::Notifications> center, desktop::UiTimers& timers,
                             TimeOfDayFormatter times = TimeOfDayFormatter());
    ~NotificationIslandDriver() override;

    IslandLiveState currentState() const override;
    bool request(const IslandContentState& state) override;
    void end() override;

    // A Review or a click on the body, with the route of what it showed.
    std::function<void(const std::string& route)> onOpen;

private:
    struct Shown {
        LiveActivityNotification rendered;
        std::string route;
    };

    void closed(desktop::NotificationCloseReason reason);
    void finished();

    std::shared_ptr<desktop::Notifications> center_;
    desktop::UiTimers& timers_;
    TimeOfDayFormatter times_;
    std::optional<Shown> shown_;
    IslandLiveState state_ = IslandLiveState::open;
    std::unique_ptr<desktop::UiTimer> finishing_;
    std::shared_ptr<NotificationIslandDriver*> self_;
};

}  // namespace glim::app
