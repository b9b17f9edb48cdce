/*
 * Builds the panel on the first show, places the card on a screen and closes the panel when the
 * keyboard leaves it. Every change of size, rail or screen runs through `place`, which works out
 * the geometry afresh from the content's size hints, the rail offset and the remembered top. The
 * content reports back through three hooks set in the constructor. Closing goes through `hide`,
 * whichever event asked for it.
 */
#include "Tinyquarter/Hud/HudController.hpp"

#include "GlimDesktop/Floating/CompositingManager.hpp"
#include "GlimDesktop/Floating/HudPanel.hpp"
#include "Tinyquarter/Hud/HudCardPlacement.hpp"
#include "Tinyquarter/Hud/HudCardView.hpp"
#include "Tinyquarter/Hud/HudScreenChoice.hpp"
#include "Tinyquarter/Palette/ControlPalette.hpp"
#include "Tinyquarter/Widgets/HudSurfaceView.hpp"
#include "Tinyquarter/Widgets/HudTint.hpp"

#include <QCursor>
#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>
#include <QWindow>

namespace glim::app {

HudController::HudController(std::shared_ptr<HudContent> content, std::function<bool()> compositing,
                             std::string title)
    : content_(std::move(content)),
      compositing_(compositing ? std::move(compositing)
                               : std::function<bool()>(desktop::compositingManagerRunning)),
      title_(std::move(title)) {
    content_->setAutoDismissWhenEmptied(true);
    // The content is shared and may outlive this controller, so the hooks hold a guarded pointer
    // instead of a bare `this`.
    QPointer<HudController> self(this);
    content_->requestClose = [self] {
        if (self) self->hide();
    };
    content_->onDetailRailVisibilityChange = [self](bool visible) {
        if (self) self->detailRailChanged(visible);
    };
    content_->onContentResize = [self] {
        if (self && self->isShown()) self->place();
    };
    connect(qGuiApp, &QGuiApplication::focusWindowChanged, this, &HudController::focusWindowChanged);
}

HudController::~HudController() {
    // The card's parts are taken down with the panel, after this controller's own part.
    if (card_) card_->surface().removeEventFilter(this);
    content_->requestClose = nullptr;
    content_->onDetailRailVisibilityChange = nullptr;
    content_->onContentResize = nullptr;
    // The queue surface owns its view; the panel must not take it down.
    if (panel_) content_->view().setParent(nullptr);
}

QueueSurface& HudController::queue() {
    return content_->queue();
}

QWidget* HudController::cardContainer() const {
    return card_.data();
}

bool HudController::isShown() const {
    return panel_ && panel_->isVisible();
}

void HudController::makePanel() {
    panel_ = std::make_unique<desktop::HudPanel>();
    panel_->setWindowTitle(QString::fromStdString(title_));
    // The card paints its own ground; the toolkit's controls on it (the owner status pop-up) follow.
    followControlPalette(*panel_);
    QPointer<HudController> self(this);
    panel_->onClick = [self] {
        if (self) self->hide();
    };
    // The panel is the card's parent and deletes it; `card_` is a `QPointer`, so it turns null by
    // itself then.
    card_ = new HudCardView(content_->view(), panel_.get());
    card_->surface().installEventFilter(this);
}

bool HudController::eventFilter(QObject* watched, QEvent* event) {
    // The view asks its holder for a new layout whenever its size hint changes, rendered or not.
    if (card_ && watched == &card_->surface() && event->type() == QEvent::LayoutRequest && isShown()) place();
    return QObject::eventFilter(watched, event);
}

bool HudController::show(QScreen* screen, const std::optional<PendingRequestID>& focus,
                         const std::vector<PendingRequest>& pending) {
    if (!panel_) makePanel();
    if (screen == nullptr) {
        const QList<QScreen*> screens = QGuiApplication::screens();
        std::vector<QRect> frames;
        std::optional<std::size_t> primary;
        for (QScreen* each : screens) {
            // The size before the push is the index this screen is about to get.
            if (each == QGuiApplication::primaryScreen()) primary = frames.size();
            frames.push_back(each->geometry());
        }
        if (const auto index = hudScreenIndex(frames, QCursor::pos(), primary))
            screen = screens.at(static_cast<qsizetype>(*index));
    }
    if (screen == nullptr) return false;
    // The remembered top holds only while the card stays up on the same screen; a new show or
    // another screen centres it again.
    if (!isShown() || screen != screen_) cardTop_.reset();
    screen_ = screen;
    // Selecting comes before placing, so a refused request returns before the panel is shown and
    // an accepted one is measured with its selection made.
    if (focus && !content_->selectRequest(*focus, pending)) return false;
    place();
    content_->surfaceDidOpen();
    panel_->show();
    panel_->raise();
    panel_->makeKey();
    content_->takeKeyFocus();
    return true;
}

void HudController::place() {
    if (!panel_ || !screen_) return;
    // Asked at each placing, so a compositing manager that started or stopped since is taken into
    // account.
    const bool veiled = compositing_();
    // The shadow's margin is part of `sizeFor` below, so it must be settled first.
    card_->setShadowed(veiled);
    card_->surface().setOpaque(!veiled);
    const QWidget& view = content_->view();
    // A view of fixed width may still hint wider (a long title): the card keeps the fixed width.
    const QSize cardSize =
        card_->sizeFor(view.sizeHint().expandedTo(view.minimumSize()).boundedTo(view.maximumSize()));
    // The card is worked out relative to the screen's own corner: on a screen at x = 1920, an
    // available area starting at (1920, 30) becomes (0, 30).
    const QRect frame = screen_->geometry();
    const QRect card = hudCardRect(QRect(QPoint(0, 0), frame.size()), cardSize, cardOffset_,
                                   screen_->availableGeometry().translated(-frame.topLeft()), cardTop_);
    // Stored after clamping, so the next placing starts from where the card really sits.
    cardTop_ = card.top();
    // Under a veil the panel covers the screen, so the screen-relative rectangle is already in
    // panel coordinates. Without one the panel itself takes the card's place on the desktop and
    // the card starts at its corner.
    if (veiled) {
        panel_->coverWithVeil(frame);
        card_->setGeometry(card);
    } else {
        panel_->fitToCard(card.translated(frame.topLeft()), HudTint::cornerRadius);
        card_->setGeometry(QRect(QPoint(0, 0), cardSize));
    }
}

void HudController::hide() {
    // Makes repeated calls harmless: `onDismiss` runs once per closing, and a close request
    // arriving from `surfaceDidClose` finds the panel already hidden and returns.
    if (!isShown()) return;
    panel_->hide();
    keyHeld_ = false;
    content_->surfaceDidClose();
    if (onDismiss) onDismiss();
}

void HudController::toggle() {
    if (isShown())
        hide();
    else
        show();
}

bool HudController::showFocused(const PendingRequestID& request, const std::vector<QueueItem>& items) {
    std::vector<PendingRequest> pending;
    pending.reserve(items.size());
    for (const QueueItem& item : items) pending.push_back(item.request);
    return show(nullptr, request, pending);
}

bool HudController::showComposing(const PendingRequestID& request, const std::vector<QueueItem>& items,
                                  PaneComposition composition) {
    // Composing starts only if the request was selected and the HUD shown; otherwise
    // `beginComposing` is not called.
    return showFocused(request, items) && content_->beginComposing(request, composition);
}

void HudController::detailRailChanged(bool visible) {
    // The offset is kept even while hidden, so the next show places the card for the rail's
    // current state.
    cardOffset_ = hudCardOffset(visible, content_->hudContentSize().width());
    if (isShown()) place();
}

// Follows the transient parents upwards, so a pop-up opened from the panel or the detail panel
// counts as holding the keyboard. A null window gives false. It dereferences `panel_`, so callers
// check `isShown` first.
bool HudController::holdsKey(const QWindow* window) const {
    for (const QWindow* each = window; each != nullptr; each = each->transientParent())
        if (each == panel_->windowHandle() || content_->isDetachedDetailPanel(each)) return true;
    return false;
}

void HudController::focusWindowChanged(QWindow* window) {
    if (!isShown()) return;
    if (holdsKey(window)) {
        keyHeld_ = true;
        return;
    }
    // Focus changes before the panel first gets the keyboard are ignored; otherwise the HUD could
    // close while it is still opening.
    if (!keyHeld_) return;
    // The new key window settles within this turn; decide on the next.
    QTimer::singleShot(0, this, &HudController::checkResignedKey);
}

void HudController::checkResignedKey() {
    // Reads the focus window again, since the one from the signal may be out of date. No focus
    // window at all counts as the keyboard having left.
    if (isShown() && !holdsKey(QGuiApplication::focusWindow())) hide();
}

}  // namespace glim::app
