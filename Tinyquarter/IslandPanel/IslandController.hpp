#pragma once

#include "GlimDesktop/Timers/UiTimers.hpp"
#include "GlimDesktop/Workspace/RootPropertyWatch.hpp"
#include "GlimSystem/Time/Clock.hpp"
#include "Tinyquarter/IslandPanel/IslandFeed.hpp"
#include "Tinyquarter/IslandPanel/IslandHover.hpp"
#include "Tinyquarter/IslandPanel/IslandLiveActivity.hpp"
#include "Tinyquarter/IslandPanel/IslandPanel.hpp"
#include "Tinyquarter/IslandPanel/IslandPlacement.hpp"
#include "Tinyquarter/IslandPanel/IslandReveal.hpp"
#include "Tinyquarter/Surfaces/ShellSurfaces.hpp"

#include <functional>
#include <memory>
#include <optional>

#include <QObject>

namespace glim::app {

class AgentIconRenderer;

// Owns the island: keeps its feed current from every snapshot, decides when it may show, lets
// the live notification take over where one shows, and drives the arrival, hover and departure
// on its own timer, which runs only while something moves or is waited for: 60 a second while
// it moves, 0.12 s through the hold before it first shows, 0.35 s while a live notification
// covers it. At rest it wakes once for each change it shows or waits for: the idle loop's next
// image (three tenths, without reduced motion), a look for the pointer every 0.15 s while
// expanded, the end of a held turn; without these it has no timer. The pointer entering or
// leaving, screen and active-window changes, the office coming into or out of view, snapshots
// and preferences wake it. GUI thread only.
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
    static constexpr double frameTick = 1.0 / 60;
    static constexpr double pointerPoll = 0.15;
    static constexpr double screenCheck = 0.5;

    explicit IslandController(Dependencies dependencies);
    ~IslandController() override;

    void applySnapshot(const Snapshot& snapshot) override;
    void applyPreferences(const IslandPreferences& preferences) override;
    void tearDown() override;
    void officeViewChanged() override;
    // A screen came, went or moved, or another window became active: the island may belong
    // elsewhere.
    void screensChanged();
    // A route the live notification opened: acts only on the one it published for what shows.
    void openActivityURL(const std::string& url);
    void evaluate();

    const IslandFeed& feed() const { return feed_; }
    IslandLiveActivity* live() { return live_.get(); }
    IslandPanel& panel() { return *panel_; }
    // The timer's interval, or the delay of the one wake it waits for; none without a timer.
    std::optional<double> tickInterval() const { return timer_ ? std::optional(interval_) : std::nullopt; }
    const IslandPreferences& preferences() const { return preferences_; }

private:
    double uptime() const;
    void hide();
    // Evaluates while this lives.
    std::function<void()> evaluation() const;
    void schedule(double interval);
    // Nothing moves: no timer but one wake for the next image of the idle loop, a look for the
    // pointer while expanded, or the end of the held turn, whichever comes first.
    void rest(double now, std::optional<double> nextImage);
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
    bool repeats_ = false;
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
    std::unique_ptr<QObject> screenObservers_;
    std::unique_ptr<desktop::RootPropertyWatch> activeWindowWatch_;
};

}  // namespace glim::app
