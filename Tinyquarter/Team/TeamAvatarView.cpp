/*
 * Draws a member as a pixel character with a status badge, stepping both from one timer. The
 * constructor picks the frames from the member's standing, fixes the widget's size and decides
 * whether it animates; showEvent starts the timer and hideEvent drops it. Each tick runs advance,
 * which moves the frame indexes and requests a repaint, and paintEvent draws the frames they point
 * at. The rectangles are y-up and are flipped against the widget's height when used for drawing or
 * updating.
 */
#include "Tinyquarter/Team/TeamAvatarView.hpp"

#include "Tinyquarter/AgentIcon/AgentAvatarView.hpp"
#include "Tinyquarter/AgentIcon/FlippedRect.hpp"
#include "Tinyquarter/Palette/Palette.hpp"
#include "Tinyquarter/Widgets/Accessibility.hpp"

#include <algorithm>
#include <cmath>

#include <QPainter>

namespace glim::app {

namespace {

using Standing = TeamMember::Standing;

double viewHeight(TeamAvatarView::Style style, double scale) {
    return (style == TeamAvatarView::Style::head ? 16 : 32) * scale;
}

// A missing image becomes an empty list, for which paintEvent draws no character.
std::vector<PixelImage> still(std::optional<PixelImage> image) {
    if (!image) return {};
    return {*image};
}

// Only a working member gets a list that can hold several frames; the other standings get one
// still image or none.
std::vector<PixelImage> framesFor(AgentIconRenderer& renderer, const TeamMember& member,
                                  TeamAvatarView::Style style) {
    switch (member.standing) {
        case Standing::working:
            return renderer.idleFrames(member.variant, style, member.model);
        case Standing::idle:
            return still(renderer.character(member.variant, style, true, member.model));
        case Standing::done:
        case Standing::stopped:
        case Standing::ended: {
            const auto awake = renderer.character(member.variant, style, false, member.model);
            // Greyscale is applied only to an image that exists; without one the member has no
            // frames.
            return still(awake ? std::optional(renderer.greyscale(*awake)) : std::nullopt);
        }
        default:
            return still(renderer.character(member.variant, style, false, member.model));
    }
}

std::vector<PixelImage> badgesFor(AgentIconRenderer& renderer, const TeamMember& member,
                                  TeamAvatarView::Style style, double scale) {
    const bool body = style == TeamAvatarView::Style::body;
    // The same condition as hasBadgeRoom, turned round. Change both together, or a badge is drawn
    // where the constructor kept no room for it.
    if (!body && scale < 2) return {};
    switch (member.standing) {
        case Standing::needsYou:
            return renderer.badgeFrames(GlyphState::blocked);
        case Standing::working:
            return renderer.badgeFrames(GlyphState::working);
        case Standing::errored:
            return renderer.badgeFrames(GlyphState::errored);
        case Standing::idle:
            // An idle head has no badge even at scale 2, although room is kept for one.
            return body ? renderer.sleepingBadgeFrames() : std::vector<PixelImage>{};
        default:
            return {};
    }
}

}  // namespace

QSizeF TeamAvatarView::characterSize(Style style, double scale) {
    return {16 * scale, viewHeight(style, scale)};
}

bool TeamAvatarView::hasBadgeRoom(Style style, double scale) {
    return style == Style::body || scale >= 2;
}

// The badge grows with the scale but never below 12 by 15. A head at scale 2 has k = 1, so the
// badge starts at x = 32 - 7.2 = 24.8 and y = 32 - 13.5 = 18.5, reaching 36.8 and 33.5.
QRectF TeamAvatarView::badgeRect(Style style, double scale) {
    const bool head = style == Style::head;
    const double k = std::max(scale * (head ? 0.5 : 0.75), 1.0);
    const double width = 12 * k;
    const double height = 15 * k;
    return {16 * scale - 0.6 * width, viewHeight(style, scale) - (head ? 0.9 : 1.05) * height, width, height};
}

TeamAvatarView::TeamAvatarView(AgentIconRenderer& renderer, const TeamMember& member, Style style,
                               double scale, desktop::UiTimers& timers, QWidget* parent)
    : QWidget(parent), timers_(timers), style_(style), scale_(scale) {
    sleeping_ = member.standing == Standing::idle;
    animates_ = member.standing == Standing::working || (sleeping_ && style == Style::body);
    // A child widget is clipped to its parent, so the badge's overhang beyond the character is
    // room of the avatar's own, on the right and at the top, the same for every member shown at
    // this style and scale.
    const QSizeF character = characterSize(style, scale);
    QSizeF room = character;
    if (hasBadgeRoom(style, scale)) {
        const QRectF badge = badgeRect(style, scale);
        // In y-up coordinates bottom() is the badge's upper edge. For a head at scale 2 the room
        // grows from 32 by 32 to 36.8 by 33.5, which makes a widget of 37 by 34.
        room = room.expandedTo({badge.right(), badge.bottom()});
    }
    // The tiny subtraction keeps a floating-point error just above a whole number from adding a
    // pixel.
    setFixedSize(static_cast<int>(std::ceil(room.width() - 1e-9)),
                 static_cast<int>(std::ceil(room.height() - 1e-9)));
    characterRect_ = QRectF(QPointF(0, 0), character);
    characterFrames_ = framesFor(renderer, member, style);
    badgeFrames_ = badgesFor(renderer, member, style, scale);
    // Comes after characterRect_ is set, since the watch badge is given that rectangle.
    watchBadge_ = addWatchBadge(renderer, member.watchBadge, *this, characterRect_,
                                palette::windowBackground().in(this));

    QString label = QString::fromStdString(member.name + ", " + standingLabel(member.standing));
    if (member.watchBadge)
        label += QStringLiteral(", Watched by ") + QString::fromStdString(member.watchBadge->name);
    setAccessibleRole(*this, QAccessible::Graphic);
    setAccessibleName(label);
    setAttribute(Qt::WA_TranslucentBackground);
    setFocusPolicy(Qt::NoFocus);
}

QRect TeamAvatarView::badgeArea() const {
    // Rounded outwards, so pixels the badge covers only in part are repainted too.
    return flippedRect(badgeRect(style_, scale_), height()).toAlignedRect();
}

void TeamAvatarView::advance() {
    ++tick_;
    bool characterMoved = false;
    if (characterFrames_.size() > 1) {
        characterFrame_ = tick_ % characterFrames_.size();
        characterMoved = true;
    }
    bool badgeMoved = false;
    // Counted in timer steps. With a period of 3 and three frames, ticks 3, 6 and 9 show badge
    // frames 1, 2 and 0.
    const std::size_t period = sleeping_ ? 8 : 3;
    if (badgeFrames_.size() >= 2 && tick_ % period == 0) {
        badgeFrame_ = tick_ / period % badgeFrames_.size();
        badgeMoved = true;
    }
    // The badge overlaps the character, so a character step repaints both areas even when the
    // badge stands still.
    if (characterMoved)
        update(flippedRect(characterRect_, height()).toAlignedRect().united(badgeArea()));
    else if (badgeMoved)
        update(badgeArea());
}

void TeamAvatarView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // The index stays in range because the frame lists are set once, in the constructor, and
    // advance takes it modulo their size. The badge is painted second, to lie on top of the
    // character.
    if (!characterFrames_.empty())
        characterFrames_[characterFrame_].draw(painter, flippedRect(characterRect_, height()));
    if (!badgeFrames_.empty())
        badgeFrames_[badgeFrame_].draw(painter, flippedRect(badgeRect(style_, scale_), height()));
}

void TeamAvatarView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Any earlier timer goes first, so a second show event leaves one running. The callback holds
    // a bare this and relies on the view owning the timer. The tick count carries on from before
    // the hide.
    timer_.reset();
    if (animates_ && (characterFrames_.size() > 1 || badgeFrames_.size() >= 2))
        timer_ = timers_.repeating(stepSeconds, [this] { advance(); });
}

void TeamAvatarView::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    timer_.reset();
}

}  // namespace glim::app
