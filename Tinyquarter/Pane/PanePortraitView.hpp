#pragma once

#include "GlimDesktop/Timers/UiTimers.hpp"
#include "GlimScene/Layout/FloorPatch.hpp"
#include "Tinyquarter/AgentIcon/AgentIconRenderer.hpp"
#include "Tinyquarter/AgentIcon/PortraitState.hpp"
#include "Tinyquarter/Pane/PortraitCard.hpp"

#include <memory>
#include <optional>
#include <vector>

#include <QWidget>

namespace glim::app {

// A 56 × 80 window onto the office floor around a session's feet, with its character standing
// on it at three times the office's scale. It plays the idle loop while the session needs the
// user, sleeps under a bubble while a recovery waits and hops once while one is being sent.
// Built for one card; the owner builds a new one when the card changes.
class PanePortraitView : public QWidget {
public:
    PanePortraitView(const PortraitCard& card, AgentIconRenderer& renderer,
                     std::optional<scene::FloorPatch> floor,
                     desktop::UiTimers& timers = desktop::UiTimers::system(), QWidget* parent = nullptr);

    static std::optional<PortraitState> state(const PortraitCard& card);
    static QString stateWord(PortraitState state);
    // The floor when the card's session has none: the standard office around (74, 279).
    static scene::FloorPatch standardFloor();

    const scene::FloorPatch& floor() const { return floor_; }
    const std::vector<PixelImage>& frames() const { return frames_; }
    bool animates() const { return animates_; }
    bool isRecovering() const { return isRecovering_; }
    std::size_t tick() const { return tick_; }
    // Points the character stands raised by the send hop.
    int hop() const { return hop_; }
    const std::optional<PixelImage>& sleepBubble() const { return sleepBubble_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void stopTimers();

    desktop::UiTimers& timers_;
    scene::FloorPatch floor_;
    std::vector<std::vector<std::optional<PixelImage>>> tiles_;
    std::vector<PixelImage> frames_;
    std::optional<PixelImage> sleepBubble_;
    double opacity_ = 1.0;
    bool pulsesOnSend_ = false;
    bool isRecovering_ = false;
    bool animates_ = false;
    std::size_t tick_ = 0;
    int hop_ = 0;
    std::unique_ptr<desktop::UiTimer> frameTimer_;
    std::unique_ptr<desktop::UiTimer> hopUp_;
    std::unique_ptr<desktop::UiTimer> hopDown_;
};

}  // namespace glim::app
