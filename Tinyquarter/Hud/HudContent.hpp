#pragma once

#include "GlimCore/Model/PendingRequest.hpp"
#include "GlimCore/Model/PendingRequestID.hpp"
#include "Tinyquarter/Surfaces/ShellSurfaces.hpp"

#include <functional>
#include <vector>

#include <QSize>

class QWidget;
class QWindow;

namespace glim::app {

// What the HUD asks of the queue surface it shows in its card: the queue surface in its HUD
// presentation, reduced to the calls the HUD makes.
class HudContent {
public:
    virtual ~HudContent() = default;

    // The view the card holds; it sizes itself.
    virtual QWidget& view() = 0;
    virtual QueueSurface& queue() = 0;
    // False when the queue no longer holds the request.
    virtual bool selectRequest(const PendingRequestID& request,
                               const std::vector<PendingRequest>& pending) = 0;
    // Begins composing a rule or a reason for the request once the surface shows it.
    virtual bool beginComposing(const PendingRequestID& request, PaneComposition composition) = 0;
    virtual void surfaceDidOpen() = 0;
    virtual void takeKeyFocus() = 0;
    virtual void surfaceDidClose() = 0;
    // The detail rail's content size (its width is what the card moves by while the rail shows).
    virtual QSize hudContentSize() const = 0;
    // Whether `window` is the surface's detached detail panel, which may take the keyboard
    // without closing the HUD.
    virtual bool isDetachedDetailPanel(const QWindow* window) const = 0;
    // Asks to close once the queue runs empty after a decision.
    virtual void setAutoDismissWhenEmptied(bool dismiss) = 0;

    // Set by the HUD.
    std::function<void()> requestClose;
    std::function<void(bool visible)> onDetailRailVisibilityChange;
    // The view's size changed, so the card must fit it again.
    std::function<void()> onContentResize;
};

}  // namespace glim::app
