#pragma once

#include "GlimCore/Configuration/AppEdition.hpp"
#include "GlimDesktop/StatusItem/StatusItem.hpp"
#include "GlimDesktop/Timers/UiTimers.hpp"
#include "GlimSystem/Time/Clock.hpp"
#include "Tinyquarter/Glyph/StatusGlyph.hpp"
#include "Tinyquarter/Handoff/HandoffIndicator.hpp"
#include "Tinyquarter/Palette/GlyphState.hpp"
#include "Tinyquarter/Shell/HookWitness.hpp"
#include "Tinyquarter/Shell/LiveSurfaces.hpp"
#include "Tinyquarter/Surfaces/UnwatchedHarness.hpp"

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>

namespace glim::app {

class AgentIconRenderer;

// Hands each store snapshot, hand-off update and Watch change to the surfaces the shell holds, and
// keeps what follows them current: the status item's tooltip and glyph (animated while agents
// work), the bars' hand-off indicator and Watch badges, and the timer that moves the bars' age
// texts on. GUI thread only.
class SurfaceFanOut {
public:
    // What the fan-out takes from the shell besides its surfaces; the status item outlives it.
    struct Shell {
        AppEdition edition = AppEdition::standard;
        // None without a tray.
        desktop::StatusItem* statusItem = nullptr;
        std::shared_ptr<Clock> clock;
        desktop::UiTimers* timers = nullptr;
        std::shared_ptr<HookWitness> hookWitness;
        std::function<bool()> paused;
        // The presentation runs in the office window rather than the bar.
        std::function<bool()> hostsWindowed;
        // The art's renderer; none draws the built-in glyphs.
        std::function<AgentIconRenderer*()> iconRenderer;
        // Told the office's selected session after each snapshot reached the office.
        std::function<void(const std::optional<SessionID>&)> officeSelection;
    };

    // `surfaces` outlives the fan-out.
    SurfaceFanOut(const LiveSurfaces& surfaces, Shell shell);

    void applySnapshot(const Snapshot& snapshot);
    void applyHandoffs(const AwayHandoffSnapshot& handoffs);
    // A queue surface showed the hand-offs of the away period that closed at `closedAt`.
    void handoffsRead(Date closedAt);
    // Kept for the bars made later; the hook witness waits for each one's first event.
    void setUnwatched(const UnwatchedHarnesses& harnesses);
    void watchChanged();
    // The bar or the office window was shown or hidden: the age timer follows.
    void barShownChanged();
    // A pause lets the hand-offs and the age timer go; the glyph is the caller's to quiet.
    void pause();
    // Shutdown: no timer fires again and no bar change is heard.
    void stop();

    void setGlyphState(GlyphState state);
    void refreshStatusImage();
    // The image the status item shows now.
    StatusGlyph::Image statusGlyphImage() const;
    void advanceGlyphFrame();

    const std::optional<Snapshot>& latestSnapshot() const { return latestSnapshot_; }
    const UnwatchedHarnesses& unwatched() const { return unwatched_; }
    const std::optional<HandoffIndicator>& visibleHandoffs() const { return visibleHandoffs_; }
    GlyphState glyphState() const { return glyphState_; }
    std::size_t frameCounter() const { return frameCounter_; }

private:
    void refreshStatusItem();
    void updateAnimationTimer();
    void scheduleStripAgeTimer(const Snapshot& snapshot);
    // False while the bar that would show ages is hidden, tucked or minimised; none before there is one.
    std::optional<bool> barShowsAges() const;
    void stripAgeTick();
    void refreshWatchCoverage();

    const LiveSurfaces& surfaces_;
    Shell shell_;
    std::optional<Snapshot> latestSnapshot_;
    AwayHandoffSnapshot latestHandoffs_;
    // When the latest away period the owner has read closed; it and every earlier one are read.
    std::optional<Date> handoffsReadThrough_;
    std::optional<HandoffIndicator> returnedHandoffs_;
    std::optional<HandoffIndicator> visibleHandoffs_;
    UnwatchedHarnesses unwatched_;
    GlyphState glyphState_ = GlyphState::quiet;
    std::size_t frameCounter_ = 0;
    bool stopped_ = false;
    std::unique_ptr<desktop::UiTimer> animationTimer_;
    std::unique_ptr<desktop::UiTimer> stripAgeTimer_;
    // The change the age timer is set for.
    std::optional<Date> stripAgeDue_;
};

}  // namespace glim::app
