#include "GlimDesktop/Appearance/Appearance.hpp"
#include "GlimDesktop/Material/Material.hpp"
#include "Tinyquarter/AgentIcon/FlippedRect.hpp"
#include "Tinyquarter/Office/HoverCardPlacement.hpp"
#include "Tinyquarter/Office/OfficePanelController.hpp"
#include "Tinyquarter/Team/TeamRosterSource.hpp"

#include <QScreen>
#include <QVBoxLayout>

namespace glim::app {

namespace {

// The card's pointer and shadow stand in this margin around it.
constexpr int hoverPanelMargin = 7;

}  // namespace

void OfficePanelController::wireContent() {
    std::weak_ptr<bool> alive = alive_;
    const auto live = [alive] { return !alive.expired(); };
    content_->sessionAtPoint = [this, live](QPointF point) -> std::optional<SessionID> {
        const std::optional<sg::Point> at = live() ? toScene(point) : std::nullopt;
        return at ? scene_->sessionAt(*at) : std::nullopt;
    };
    content_->ownerAtPoint = [this, live](QPointF point) {
        const std::optional<sg::Point> at = live() ? toScene(point) : std::nullopt;
        return at && (scene_->watchEnvelopeContains(*at) || scene_->isOwnerAt(*at));
    };
    content_->anchorForHoverTarget = [this, live](const OfficeHoverTarget& target,
                                                  std::optional<QPointF> point) -> std::optional<QRectF> {
        if (!live() || !scene_) return std::nullopt;
        std::optional<sg::Rect> described;
        if (!target.isOwner())
            described = scene_->agentFrame(*target.session);
        else if (!point)
            described = scene_->ownerFrame();
        else if (const std::optional<sg::Point> at = toScene(*point))
            described = scene_->ownerSeatFrame(*at);
        return described ? fromScene(*described) : std::nullopt;
    };
    content_->onHover = [this, live](const std::optional<OfficeHoverTarget>& target, QRectF described) {
        if (live()) hover(target, described);
    };
    content_->onSessionClick = [this, live](const SessionID& session) {
        if (live()) toggleSelection(session);
    };
    content_->onOwnerClick = [this, live](QPointF point) {
        if (live()) ownerClicked(point);
    };
    content_->onStatusPickerClosed = [this, live] {
        if (live()) returnKeyboardFromPicker();
    };
}

std::optional<sg::Point> OfficePanelController::toScene(QPointF contentPoint) const {
    if (!scene_ || !sceneView_) return std::nullopt;
    return sceneView_->toScene(sceneView_->mapFrom(content_.data(), contentPoint));
}

std::optional<QRectF> OfficePanelController::fromScene(const sg::Rect& sceneRect) const {
    if (!sceneView_) return std::nullopt;
    const std::optional<QPointF> topLeft = sceneView_->fromScene({sceneRect.minX(), sceneRect.maxY()});
    const std::optional<QPointF> bottomRight = sceneView_->fromScene({sceneRect.maxX(), sceneRect.minY()});
    if (!topLeft || !bottomRight) return std::nullopt;
    return QRectF(sceneView_->mapTo(content_.data(), *topLeft),
                  sceneView_->mapTo(content_.data(), *bottomRight))
        .normalized();
}

std::optional<sg::Rect> OfficePanelController::availableAreaInContent() const {
    const QScreen* screen = content_->screen();
    if (screen == nullptr) return std::nullopt;
    const QRectF available(screen->availableGeometry());
    const QRectF yUp = flippedRect(QRectF(content_->mapFromGlobal(available.topLeft()), available.size()),
                                   content_->height());
    return sg::Rect{{yUp.x(), yUp.y()}, {yUp.width(), yUp.height()}};
}

std::optional<OfficeCard> OfficePanelController::sessionCard(const SessionID& session) const {
    if (!latestSnapshot_ || !dependencies_.cards) return std::nullopt;
    const std::shared_ptr<const TeamMember> team = teamRosters->roster(session, *latestSnapshot_);
    return dependencies_.cards->card(session, *latestSnapshot_, dependencies_.clock->now(), team.get());
}

void OfficePanelController::setHoverCard(std::shared_ptr<OfficeHoverCard> card) {
    hideHoverPanel();
    // The card is its owner's: the hover panel only shows it.
    if (hoverCard_ && hoverCard_->widget().parentWidget() == hoverPanel_.data())
        hoverCard_->widget().setParent(nullptr);
    hoverCard_ = std::move(card);
}

void OfficePanelController::hover(const std::optional<OfficeHoverTarget>& target, QRectF described) {
    hoveringOwner_ = target && target->isOwner();
    hoveredSession_ = target ? target->session : std::nullopt;
    hoverDescribed_ = described;
    if (scene_) scene_->setHoveredSession(hoveredSession_);
    updateHoverCard();
    if (isVisible()) requestRender();
}

void OfficePanelController::updateHoverCard() {
    if (hoveringOwner_ && hoverCard_) {
        adoptHoverCard();
        hoverCard_->showOwner(latestSnapshot_ ? latestSnapshot_->ownerStatus : OwnerStatus::available);
        placeHoverCard();
        return;
    }
    const std::optional<OfficeCard> card = hoveredSession_ ? sessionCard(*hoveredSession_) : std::nullopt;
    // Without a hover card the room still marks the character under the pointer.
    if (card) {
        // The card stands at its character where it is now: it may have walked since.
        if (const std::optional<sg::Rect> character =
                scene_ ? scene_->agentFrame(*hoveredSession_) : std::nullopt)
            if (const std::optional<QRectF> described = fromScene(*character)) hoverDescribed_ = *described;
        if (hoverCard_) {
            adoptHoverCard();
            hoverCard_->showCard(*card);
            placeHoverCard();
        }
        return;
    }
    hoveredSession_.reset();
    if (scene_) scene_->setHoveredSession(std::nullopt);
    if (hoverCard_) hoverCard_->clear();
    hideHoverPanel();
}

sg::Rect OfficePanelController::roomRect() const {
    if (window_ != nullptr) {
        if (!sceneView_) return {};
        const QRect frame = sceneView_->geometry();
        const QRectF yUp = flippedRect(QRectF(frame), content_->height());
        return {{yUp.x(), yUp.y()}, {yUp.width(), yUp.height()}};
    }
    // The pane may stand left of the room.
    const double roomLeft = showsPane() && paneOnLeft() ? paneWidth() : 0;
    return {{roomLeft, 0}, roomSize()};
}

// The card goes into its panel before it is filled and shown: a card shown while it has no parent
// maps as a window of its own, which the window manager focuses and, once the card moves into the
// panel, hands the keyboard to the office, closing a HUD that had it.
bool OfficePanelController::adoptHoverCard() {
    if (content_->window() == content_.data()) return false;
    if (!hoverPanel_) {
        hoverPanel_ = new desktop::FloatingPanel;
        hoverPanel_->setObjectName(QStringLiteral("officeHoverPanel"));
        hoverPanel_->setAttribute(Qt::WA_TransparentForMouseEvents);
        // The card must never take the pointer from the office: the office would hide it, find
        // the pointer again and show it, without end. Transparent for input from before it maps,
        // and out of the window manager's hands, whose frame around it would take the pointer
        // however transparent the card itself is.
        hoverPanel_->setWindowFlags(hoverPanel_->windowFlags() | Qt::BypassWindowManagerHint |
                                    Qt::WindowTransparentForInput);
        desktop::Material::apply(
            *hoverPanel_, hoverPanelMargin + 5,
            desktop::Material::translucent(desktop::Material::compositorRunning(),
                                           desktop::Appearance::shared().options().reduceTransparency));
    }
    QWidget& card = hoverCard_->widget();
    if (card.parentWidget() != hoverPanel_.data()) card.setParent(hoverPanel_);
    return true;
}

void OfficePanelController::placeHoverCard() {
    const sg::Rect room = roomRect();
    const double width = hoverCard_->idealWidth();
    const sg::Size size{width, hoverCard_->fittingHeight(width)};
    const QRectF described = flippedRect(hoverDescribed_, content_->height());
    const HoverCardPlacement placed =
        hoverCardPlacement({{described.x(), described.y()}, {described.width(), described.height()}}, size,
                           room, availableAreaInContent());
    const sg::Rect& frame = placed.frame;
    placedHoverCardFrame_ = frame;
    hoverCard_->setPointerEdge(placed.pointerEdge);
    hoverCard_->setPointerX(described.center().x() - frame.minX());
    if (!adoptHoverCard()) return;
    QWidget& card = hoverCard_->widget();
    const QRectF inContent = flippedRect(
        QRectF(frame.minX(), frame.minY(), frame.size.width, frame.size.height), content_->height());
    const QPoint topLeft = content_->mapToGlobal(inContent.topLeft().toPoint());
    const QSize cardSize = inContent.size().toSize();
    card.setGeometry(hoverPanelMargin, hoverPanelMargin, cardSize.width(), cardSize.height());
    hoverPanel_->setGeometry(
        QRect(topLeft, cardSize)
            .adjusted(-hoverPanelMargin, -hoverPanelMargin, hoverPanelMargin, hoverPanelMargin));
    hoverPanel_->show();
    hoverPanel_->raise();
}

void OfficePanelController::hideHoverPanel() {
    placedHoverCardFrame_.reset();
    if (hoverPanel_) hoverPanel_->hide();
}

void OfficePanelController::ownerClicked(QPointF point) {
    const std::optional<sg::Point> at = toScene(point);
    // The envelope opens its letter; it is never an owner click.
    if (at && scene_->watchEnvelopeContains(*at)) {
        if (watch_) watch_->showUnreadLetter();
        return;
    }
    if (onOwnerClick) onOwnerClick(point, content_->mapToGlobal(point.toPoint()));
}

void OfficePanelController::showOwnerMenu(std::function<void(OwnerStatus)> choose, QPointF point) {
    content_->showStatusPicker(latestSnapshot_ ? latestSnapshot_->ownerStatus : OwnerStatus::available,
                               std::move(choose), {point.x(), content_->height() - point.y()}, roomRect());
    takeKeyboardForPicker();
}

desktop::FloatingPanel* OfficePanelController::keyboardHost() const {
    return bar_ != nullptr ? bar_->panel() : panel_.data();
}

void OfficePanelController::takeKeyboardForPicker() {
    desktop::FloatingPanel* host = keyboardHost();
    OwnerStatusPicker* picker = content_->statusPicker();
    if (host == nullptr || picker == nullptr) return;
    // A picker opened over another keeps what the first one found.
    if (!keyboardBeforePicker_)
        keyboardBeforePicker_ = KeyboardBeforePicker{host->acceptsKey(), host->focusWidget()};
    host->setAcceptsKey(true);
    picker->focusCurrent();
    host->makeKey();
}

void OfficePanelController::returnKeyboardFromPicker() {
    const std::optional<KeyboardBeforePicker> before = std::exchange(keyboardBeforePicker_, std::nullopt);
    desktop::FloatingPanel* host = keyboardHost();
    if (!before || host == nullptr) return;
    // Back to the pane that had it, or, when the panel took none, to the window that had it.
    if (!before->accepted)
        host->setAcceptsKey(false);
    else if (before->focus)
        before->focus->setFocus(Qt::OtherFocusReason);
}

}  // namespace glim::app
