#pragma once

#include "GlimDesktop/Timers/UiTimers.hpp"
#include "GlimScene/Layout/FloorPatch.hpp"
#include "Tinyquarter/SessionCard/SessionCard.hpp"

#include <functional>
#include <optional>
#include <string>

class QHBoxLayout;
class QWidget;

namespace glim::app {

class AgentIconRenderer;

// The session pane's portrait band: the character standing on its floor and the speech bubble
// beside it, built again only when something it shows changed.
class PortraitBand {
public:
    PortraitBand(AgentIconRenderer* icons, desktop::UiTimers& timers);

    // Hidden until it shows a session; the pane's column owns it.
    QWidget* view() const { return view_; }
    // False when that floor is the one shown already.
    bool setFloor(const std::optional<scene::FloorPatch>& floor);
    // `onToggleBubble` is the bubble's own toggle, which may run while the band is built again.
    void show(const SessionCard& card, const std::optional<std::string>& spokenText, bool bubbleExpanded,
              std::function<void()> onToggleBubble);
    void clear();

    // What the shown band was built from, and how often it was built.
    const std::optional<std::string>& key() const { return key_; }
    int buildCount() const { return buildCount_; }

private:
    AgentIconRenderer* icons_;
    desktop::UiTimers& timers_;
    QWidget* view_ = nullptr;
    QHBoxLayout* layout_ = nullptr;
    std::optional<scene::FloorPatch> floor_;
    std::optional<std::string> key_;
    int buildCount_ = 0;
};

}  // namespace glim::app
