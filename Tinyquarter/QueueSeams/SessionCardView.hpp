#pragma once

#include "GlimCore/Model/Identifiers.hpp"
#include "Tinyquarter/SessionCard/SessionCard.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <string>

class QWidget;

namespace glim::app {

// What a card's buttons and links ask of the surface that shows it. Without `setPassthrough` or
// `dismissSession` the card offers no such button; without `selectSession` its links do nothing.
struct SessionCardActions {
    enum class Copy { resume, identifier, output };

    std::function<void(Copy)> copy{};
    std::function<void(const SessionID&)> selectSession{};
    std::function<void(const SessionID&, bool on)> setPassthrough{};
    std::function<void(const SessionID&)> dismissSession{};
};

// A session drawn as a card, as the queue surface's detail shows it: the teaser of the popover,
// the HUD's overview card, or the inspector of facts on the Details tab.
class SessionCardView {
public:
    enum class Style { teaser, hud, inspector };

    virtual ~SessionCardView() = default;

    // The view the detail holds; the detail owns it from then on.
    virtual QWidget* widget() = 0;
    // Shows `card`, or the placeholder without one; `badge` names the card's repository. The view
    // keeps the card, which can hold megabytes of output: a host that hands its own over spares a copy.
    virtual void update(std::optional<SessionCard> card, const std::optional<std::string>& badge) = 0;
    // Replaces what its buttons and links do.
    virtual void setActions(SessionCardActions actions) = 0;
    // Whether the card lists the session's parent and children; not while a team view lists them.
    virtual void setShowsFamily(bool shows) = 0;
};

// Makes a card view in a style, with the text it shows while no session is inspected (empty:
// nothing).
using SessionCardViewFactory = std::function<std::unique_ptr<SessionCardView>(
    SessionCardView::Style style, const std::string& placeholder)>;

}  // namespace glim::app
