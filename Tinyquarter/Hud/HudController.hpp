#pragma once

#include "GlimCore/Model/PendingRequest.hpp"
#include "GlimCore/Model/PendingRequestID.hpp"
#include "Tinyquarter/Hud/HudContent.hpp"
#include "Tinyquarter/Surfaces/ShellSurfaces.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QObject>
#include <QPointer>

class QScreen;
class QWidget;
class QWindow;

namespace glim::desktop {
class HudPanel;
}

namespace glim::app {

class HudCardView;

// The hot-key HUD: the queue surface on a card in the middle of the screen under the pointer,
// over a dim veil where a compositing manager runs. It goes away when the veil is clicked, the
// queue asks to close, the hot key is pressed again or the keyboard moves to another window
// (the queue's detached detail panel excepted). GUI thread only.
class HudController : public QObject, public HudSurface {
    Q_OBJECT
public:
    // `title` names the panel's window for the window manager and the tools that look for it.
    explicit HudController(std::shared_ptr<HudContent> content, std::function<bool()> compositing = {},
                           std::string title = {});
    ~HudController() override;

    QueueSurface& queue() override;
    void hide() override;
    void toggle() override;
    bool showFocused(const PendingRequestID& request, const std::vector<QueueItem>& items) override;
    bool showComposing(const PendingRequestID& request, const std::vector<QueueItem>& items,
                       PaneComposition composition) override;
    // On `screen`, else the one under the pointer; with `focus`, that request selected first.
    // False when there is no screen or the queue no longer holds the request: nothing shows.
    bool show(QScreen* screen = nullptr, const std::optional<PendingRequestID>& focus = std::nullopt,
              const std::vector<PendingRequest>& pending = {});
    bool isShown() const;

    // Runs after each hide.
    std::function<void()> onDismiss;

    // The card, for pointing at it; none before the first show.
    QWidget* cardContainer() const;
    desktop::HudPanel* panel() const { return panel_.get(); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void makePanel();
    void place();
    void detailRailChanged(bool visible);
    void focusWindowChanged(QWindow* window);
    void checkResignedKey();
    bool holdsKey(const QWindow* window) const;

    std::shared_ptr<HudContent> content_;
    std::function<bool()> compositing_;
    std::string title_;
    std::unique_ptr<desktop::HudPanel> panel_;
    QPointer<HudCardView> card_;
    QPointer<QScreen> screen_;
    int cardOffset_ = 0;
    // Below the screen's top, kept from the placing that showed the card until it hides.
    std::optional<int> cardTop_;
    // The panel (or the detached detail panel) has had the keyboard since it showed.
    bool keyHeld_ = false;
};

}  // namespace glim::app
