#pragma once

#include "GlimDesktop/Timers/UiTimers.hpp"
#include "GlimSystem/Time/Clock.hpp"
#include "Tinyquarter/IslandPanel/IslandFeed.hpp"
#include "Tinyquarter/IslandPanel/IslandHover.hpp"
#include "Tinyquarter/IslandPanel/IslandLiveActivity.hpp"
#include "Tinyquarter/IslandPanel/IslandPanel.hpp"
#include "Tinyquarter/IslandPanel/IslandPlacement.hpp"
#include "Tinyquarter/IslandPanel/IslandReveal.hpp"
#include "Tinyquarter/Shell/ShellSurfaces.hpp"

#include <functional>
#include <memory>
#include <optional>

namespace glim::app {

class AgentIconRenderer;

// Owns the island: keeps its feed current from every snapshot, decides when it may show, lets
// the live notification take over where one shows, and drives the arrival, hover and departure
// on its own timer, which runs only while something moves (0.15 s while it rests shown, 0.35 s
// while it waits hidden). GUI thread only.
class IslandController final : public IslandSurface {
public:
    struct Dependencies {
        std::shared_ptr<AgentIconRenderer> renderer;
        std::function<bool()> officeInView;
        std::unique_ptr<IslandPanel> panel;
        // None where no live notification can show.
        std::unique_ptr<IslandLiveActivity> live;
        IslandPreferences preferences;
        std::shared_ptr<const Clock> clock;
        desktop::UiTimers* timers = nullptr;
        // The screen the island shows on; none without screens.
        std::function<std::optional<IslandPlacement::ScreenFacts>()> screen;
        // The pointer, y-up.
        std::function<sg::Point()> pointer;
        std::function<bool()> reduceMotion;
    };

    static constexpr double holdSeconds = 0.35;
    static constexpr double holdPoll = 0.12;
    static constexpr double restingTick = 0.15;
    static constexpr double frameTick = 1.0 / 60;
    static constexpr double screenCheck = 0.5;

    explicit IslandController(Dependencies dependencies);
    ~IslandController() override;

    void applySnapshot(const Snapshot& snapshot) override;
    void applyPreferences(const IslandPreferences& preferences) override;
    void tearDown() override;
    // A route the live notification opened: acts only on the one it published for what shows.
    void openActivityURL(const std::string& url);
    void evaluate();

    const IslandFeed& feed() const { return feed_; }
    IslandLiveActivity* live() { return live_.get(); }
    IslandPanel& panel() { return *panel_; }
    // The timer's interval; none without a timer.
    std::optional<double> tickInterval() const { return timer_ ? std::optional(interval_) : std::nullopt; }
    const IslandPreferences& preferences() const { return preferences_; }

private:
    double uptime() const;
    void hide();
    void schedule(double interval);
    void openRoutine(const IslandActivity& activity);

    std::shared_ptr<AgentIconRenderer> renderer_;
    std::function<bool()> officeInView_;
    std::unique_ptr<IslandPanel> panel_;
    std::unique_ptr<IslandLiveActivity> live_;
    IslandPreferences preferences_;
    std::shared_ptr<const Clock> clock_;
    desktop::UiTimers* timers_;
    std::function<std::optional<IslandPlacement::ScreenFacts>()> screen_;
    std::function<sg::Point()> pointer_;
    std::function<bool()> reduceMotion_;

    std::optional<Snapshot> snapshot_;
    IslandFeed feed_;
    std::unique_ptr<desktop::UiTimer> timer_;
    double interval_ = 0;
    std::optional<double> eligibleSince_;
    IslandPreferences::Animation animation_ = IslandPreferences::Animation::landing;
    double entered_ = 0;
    std::optional<double> leaving_;
    IslandHover hover_;
    IslandReveal reveal_;
    std::optional<IslandPlacement> placement_;
    double nextDisplayCheck_ = 0;
    // Callbacks hold this weakly.
    std::shared_ptr<IslandController*> self_;
};

}  // namespace glim::app
