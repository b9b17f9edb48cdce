/*
 * Draws the island and turns presses on it into opening its activity. setActivity chooses the
 * texts and loads pictures, setPose picks the moment of the choreography, and setExpansion and the
 * widget's width decide how much detail appears; paintEvent then combines these into outline,
 * character, badge, count and details. Drawing coordinates are y-up and pass through up() to reach
 * Qt's y-down ones. The Review button is a real child widget only at full size, and is painted as
 * a scaled picture before that.
 */
#include "Tinyquarter/IslandPanel/IslandView.hpp"

#include "GlimCore/Reminders/ApprovalWaitAge.hpp"
#include "Tinyquarter/AgentIcon/AgentIconRenderer.hpp"
#include "Tinyquarter/IslandPanel/IslandEasing.hpp"
#include "Tinyquarter/Palette/Colour.hpp"
#include "Tinyquarter/Widgets/Accessibility.hpp"
#include "Tinyquarter/Widgets/PaneButton.hpp"
#include "Tinyquarter/Widgets/UiFont.hpp"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace glim::app {
namespace {

using island::clamp01;
using island::nearest;
using island::smoothstep;

constexpr std::uint32_t requestColour = 0xFFCA66;
constexpr std::uint32_t errorColour = 0xF0A89A;
constexpr std::uint32_t turnColour = 0x8DE4C0;
constexpr std::uint32_t handColour = 0xFFDB99;

QColor eventColour(IslandEvent event) {
    switch (event) {
        case IslandEvent::approval:
        case IslandEvent::input:
            return fromRgb(requestColour);
        case IslandEvent::error:
            return fromRgb(errorColour);
        case IslandEvent::completed:
        case IslandEvent::started:
            return fromRgb(turnColour);
    }
    return fromRgb(requestColour);
}

QString glyph(IslandEvent event) {
    switch (event) {
        case IslandEvent::approval:
            return QStringLiteral("!");
        case IslandEvent::input:
            return QStringLiteral("?");
        case IslandEvent::error:
            return QStringLiteral("\u00D7");
        case IslandEvent::completed:
            return QStringLiteral("\u2713");
        case IslandEvent::started:
            return QStringLiteral("\u2026");
    }
    return QStringLiteral("!");
}

QString countText(int count) {
    return count >= 100 ? QStringLiteral("99+") : QString::number(count);
}

double detailOf(double expansion) {
    return clamp01((expansion - 0.66) / 0.34);
}
// Follows the actual width and not the expansion, so that the details fit the space there is: 98
// gives 0, 226 gives 0.5 and 354 gives 1.
double widthProgressOf(double width) {
    return clamp01((width - 98) / 256);
}

}  // namespace

IslandView::IslandView(std::shared_ptr<AgentIconRenderer> renderer, std::shared_ptr<const Clock> clock,
                       QWidget* parent)
    : QWidget(parent),
      renderer_(std::move(renderer)),
      clock_(std::move(clock)),
      button_(new PaneButton(QStringLiteral("Review"), PaneButton::Size::regular, this)) {
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_Hover);
    setFocusPolicy(Qt::NoFocus);
    setAccessibleRole(*this, QAccessible::Button);
    button_->respondsOnFirstClick = true;
    // The view itself has the button role, and setActivity puts the button's text into its name,
    // so the child carries no name of its own.
    button_->setAccessibleName({});
    button_->hide();
    button_->onPress = [this] { pressAction(); };
}

IslandView::~IslandView() = default;

// Takes over the activity and reloads just the pictures whose source changed, by comparing the
// previous activity with the new one.
void IslandView::setActivity(std::optional<IslandActivity> activity) {
    const std::optional<IslandActivity> previous = std::exchange(activity_, std::move(activity));
    const bool request = activity_ && activity_->id.isRequest();
    button_->setTitle(request ? QStringLiteral("Review") : QStringLiteral("Open office"));
    button_->setTone(activity_ && activity_->requestedAt ? PaneButton::Tone::caution
                                                         : PaneButton::Tone::neutral);
    layoutButton();
    setAccessibleName(activity_ ? QString::fromStdString(activity_->title()) + QStringLiteral(", ") +
                                      button_->text()
                                : QString());
    const auto eventOf = [](const std::optional<IslandActivity>& activity) {
        return activity ? std::optional(activity->event) : std::nullopt;
    };
    // The badge depends on the event alone. Without a renderer it stays empty and paintEvent draws
    // a glyph in its place.
    if (eventOf(previous) != eventOf(activity_)) {
        bubble_ = activity_ && renderer_ ? renderer_->eventBadge(activity_->event) : std::nullopt;
    }
    const auto firstOf = [](const std::optional<IslandActivity>& activity) {
        return activity && !activity->characters.empty() ? std::optional(activity->characters.front())
                                                         : std::nullopt;
    };
    const auto first = firstOf(activity_);
    // The four clips belong to the leading character, so a new count or event for the same one
    // keeps them.
    if (first && first != firstOf(previous) && renderer_) {
        idle_ = renderer_->idleFrames(first->variant, AgentIconRenderer::Style::body, first->model);
        landing_ = renderer_->landingFrames(*first);
        east_ = renderer_->walkFrames(*first, true);
        west_ = renderer_->walkFrames(*first, false);
    }
    update();
}

void IslandView::setExpansion(double expansion) {
    if (expansion == expansion_) return;
    expansion_ = expansion;
    layoutButton();
    update();
}

// Samples the choreography and repaints only if the picture would differ, which lets a caller tick
// it often at little cost.
void IslandView::setPose(IslandPreferences::Animation animation, double sinceLeaving, bool arriving,
                         bool reduceMotion, double sinceEntering) {
    using Animation = IslandPreferences::Animation;
    const IslandPose before = pose_;
    // Must be read before pose_ and frameNumber_ change, as drawnFrame depends on both.
    const std::size_t drawnBefore = drawnFrame();
    const bool handBefore = frameNumber_ % 2 == 1;
    if (reduceMotion) {
        pose_ = IslandPose::rest();
        frameNumber_ = 0;
    } else {
        const double t = arriving ? sinceEntering : sinceLeaving;
        if (animation == Animation::walking) {
            pose_ = arriving ? IslandPose::walkingArrival(t) : IslandPose::walkingDeparture(t);
        } else {
            pose_ = arriving ? IslandPose::landingArrival(t) : IslandPose::landingDeparture(t);
        }
        // Counts tenths of a second: 0.37 s gives 3. Walking pictures and the waving hand turn on
        // each tenth, the idle loop on every third.
        frameNumber_ = static_cast<int>(std::floor(std::max(t, 0.0) * 10));
    }
    // A resting island repaints only when its idle loop turns a frame.
    const bool handMoved = pose_.waving && handBefore != (frameNumber_ % 2 == 1);
    if (pose_ != before || drawnFrame() != drawnBefore || handMoved) update();
}

// Seconds until the idle loop shows its next picture, or nothing when no idle loop is running or
// it has a single picture. It relies on frameNumber_ from the last setPose, so sinceEntering
// should be the time given there.
std::optional<double> IslandView::nextStillImage(double sinceEntering) const {
    // Idle is index 4, so a landing clip of five or more pictures would supply this pose and leave
    // nothing to loop.
    const bool looping =
        pose_.frame == IslandPose::Frame::idle && static_cast<std::size_t>(pose_.frame) >= landing_.size();
    // At 1.0 s frameNumber_ is 10; 10 / 3 + 1 = 4 turns of 0.3 s make 1.2, so the wait is 0.201 s.
    if (!looping || idle_.size() < 2) return std::nullopt;
    // A hair past the turn, so that the tenths counted then have reached it.
    return (frameNumber_ / 3 + 1) * 0.3 - sinceEntering + 0.001;
}

// The position within the clip in use, for setPose to detect a turn. Its choice of clip has to
// agree with drawCharacter's, or turns would be missed. Landing poses give 0 because a change of
// pose_.frame already shows in the comparison of poses.
std::size_t IslandView::drawnFrame() const {
    const auto frame = static_cast<std::size_t>(frameNumber_);
    if (pose_.frame == IslandPose::Frame::east && !east_.empty()) return frame % east_.size();
    if (pose_.frame == IslandPose::Frame::west && !west_.empty()) return frame % west_.size();
    if (static_cast<std::size_t>(pose_.frame) < landing_.size()) return 0;
    return idle_.empty() ? 0 : (frame / 3) % idle_.size();
}

// Reports whether there was an activity to press, even if no open handler is set.
bool IslandView::pressAction() {
    if (!activity_) return false;
    if (open) open(*activity_);
    return true;
}

// Takes the lower-left corner of a y-up rectangle and returns Qt's upper-left one: in a view 44
// high, y 3 and height 24 give a top of 17.
QRectF IslandView::up(double x, double y, double width, double height) const {
    return {x, this->height() - y - height, width, height};
}

QPointF IslandView::up(double x, double y) const {
    return {x, height() - y};
}

void IslandView::resizeEvent(QResizeEvent*) {
    layoutButton();
}

void IslandView::layoutButton() {
    const double progress = widthProgressOf(width());
    // The button scales in from the right; the widget shows once it has its full size, and is
    // painted scaled until then.
    const bool whole = activity_ && expansion_ >= 1 && width() >= 354;
    // Both conditions count because setExpansion and resizeEvent reach here separately, and either
    // can finish first.
    button_->setVisible(whole);
    if (!whole) return;
    const double w = activity_->requestedAt ? 88 : 100;
    // At full width this is 28 high with its right edge at 336, so 18 remain to the view's edge
    // whichever width the button has. drawDetails uses the same formula, which keeps the painted
    // button and the widget in one place at the switch.
    const QRectF frame =
        up((256 - w) * progress + 80, height() / 2.0 - 14 * progress, w * progress, 28 * progress);
    button_->setGeometry(frame.toRect());
}

QPainterPath IslandView::shapePath(double inset) const {
    const double w = width();
    const double h = height();
    const double i = inset;
    // Grows from 22 to 30 but never exceeds half the height, so a compact island 44 high has fully
    // round ends.
    const double r = std::min({8 * expansion_ + 22, h / 2, w / 2 - i});
    QPainterPath path;
    if (!attached) {
        path.addRoundedRect(QRectF(0, 0, w, h), r, r);
        return path;
    }
    // In Qt's terms: the top edge meets the bar, flaring out; the bottom corners are round.
    const double a = expansion_ * r;
    const auto q = [&](double x, double y) { return up(x, y); };
    path.moveTo(q(a, h));
    // Compact, with inset 11 and a at 0, this runs from x 0 at the top edge to x 11 eleven lower:
    // a flare that leaves a body 94 wide in a view 116 wide. Expanded, with inset 0 and a at 30,
    // it runs from x 30 to x 0 thirty lower, which is an ordinary round corner.
    path.cubicTo(q(a + 0.55 * (i - a), h), q(i, h - 0.45 * (i + a)), q(i, h - (i + a)));
    path.lineTo(q(i, r));
    path.cubicTo(q(i, 0.45 * r), q(i + 0.45 * r, 0), q(i + r, 0));
    path.lineTo(q(w - i - r, 0));
    path.cubicTo(q(w - i - 0.45 * r, 0), q(w - i, 0.45 * r), q(w - i, r));
    path.lineTo(q(w - i, h - (i + a)));
    path.cubicTo(q(w - i, h - 0.45 * (i + a)), q(w - a - 0.55 * (i - a), h), q(w - a, h));
    path.closeSubpath();
    return path;
}

// Places text by its lower-left corner or, when centred, by its middle. The box is one wider than
// the measured advance, so that a fractional width does not clip the last glyph.
void IslandView::drawText(QPainter& painter, const QString& text, QPointF at, double points,
                          QFont::Weight weight, const QColor& colour, bool centred) {
    const QFont font = uiFont(points, weight);
    const QFontMetricsF metrics(font);
    const QSizeF size(metrics.horizontalAdvance(text), metrics.height());
    const QPointF origin =
        centred ? QPointF(nearest(at.x() - size.width() / 2), nearest(at.y() - size.height() / 2))
                : QPointF(nearest(at.x()), nearest(at.y()));
    painter.setFont(font);
    painter.setPen(colour);
    // `origin` is the text's bottom-left corner, y-up.
    painter.drawText(up(origin.x(), origin.y(), size.width() + 1, size.height()),
                     Qt::AlignLeft | Qt::AlignVCenter, text);
}

void IslandView::paintEvent(QPaintEvent*) {
    if (!activity_) return;
    QPainter painter(this);
    // Keeps hard pixel edges on scaled pixmaps, while antialiasing still smooths the outline and
    // the text.
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    painter.setRenderHint(QPainter::Antialiasing, true);
    // Room for the flare at the top corners, at most a third of the height and gone when expanded,
    // where the corners are round.
    const double inset = attached ? std::min(height() / 3.0, 11.0) * (1 - expansion_) : 0;
    const QPainterPath outline = shapePath(inset);
    painter.fillPath(outline, Qt::black);
    // With the character above the view, or fully left of a compact one, just the black shape is
    // painted, without badge, count or details.
    if (!(pose_.height < 1 && (pose_.x > -24 || expansion_ > 0))) return;
    painter.setClipPath(outline);

    const double sprite = nearest(8 * expansion_ + 24);
    const double floor = nearest(12 * expansion_ + 3);
    // The compact widths halved, 116 and 94. Using them once expansion starts keeps the starting
    // point still while the view widens.
    const double centre = expansion_ == 0 ? width() / 2.0 : (attached ? 58 : 47);
    const double start = centre - sprite / 2;
    // Origin of the character's stage, 14 left of the resting sprite. Compact and detached, the
    // sprite starts at 47 - 12 = 35 and x is 21; expanded, it rests at 20 and x is 6.
    const double x = nearest(start + expansion_ * (20 - start)) - 14;
    painter.save();
    // The stage's left edge hides a character walking in: at pose x -24 a compact sprite, 24 wide,
    // ends exactly at x. Intersecting keeps the outline's clip in force too.
    painter.setClipRect(up(x, floor, 68, std::max(height() - floor, 0.0)), Qt::IntersectClip);
    drawCharacter(painter, x, floor, sprite);
    painter.restore();

    // Expansion brings the badge out by itself, from 0.5 to full size at 0.75, so an expanded
    // island shows it whatever the pose says.
    const double badge = std::max(pose_.badgeScale, smoothstep(clamp01((expansion_ - 0.5) * 4)));
    const QColor colour = eventColour(activity_->event);
    if (badge > 0) {
        painter.save();
        const QPointF origin = up(x + 49 + 6 * expansion_, floor + 22 + 15 * expansion_);
        painter.translate(origin);
        painter.scale(badge, badge);
        if (bubble_) {
            bubble_->draw(painter, QRectF(-9, -11, 18, 22));
        } else {
            const QFont font = uiFont(15, QFont::DemiBold);
            painter.setFont(font);
            painter.setPen(colour);
            painter.drawText(QRectF(-20, -20, 40, 40), Qt::AlignCenter, glyph(activity_->event));
        }
        painter.restore();
    }
    // The count belongs to the compact form and fades as the expansion starts: at 0.25 half of it
    // is left, at 0.5 none.
    if (activity_->count >= 2 && pose_.badgeScale > 0 && expansion_ < 0.5) {
        // The badge overshoots to 1.12, which is no valid opacity, hence the cap.
        const double alpha = std::min(badge, 1.0) * (1 - 2 * expansion_);
        const bool second = activity_->characters.size() >= 2;
        painter.save();
        painter.setOpacity(alpha);
        if (second && renderer_) {
            const AgentCharacter& other = activity_->characters[1];
            if (const auto head =
                    renderer_->character(other.variant, AgentIconRenderer::Style::head, false, other.model)) {
                head->draw(painter, up(x - 7, floor + 17, 18, 18));
            }
        }
        QColor faded = colour;
        const QString text = countText(activity_->count);
        // Below the second character's head when there is one, otherwise higher up in its place.
        // Three signs, as in 99+, take the smaller size to fit.
        drawText(painter, text, {x + 2, floor + (second ? 10 : 19)}, text.size() < 3 ? 12 : 10,
                 QFont::DemiBold, faded, true);
        painter.restore();
    }
    const double detail = detailOf(expansion_);
    const double progress = widthProgressOf(width());
    // The width progress becomes a scale factor, so a zero would collapse everything drawn with
    // it.
    if (detail > 0 && progress > 0) drawDetails(painter, detail, progress);
}

void IslandView::drawCharacter(QPainter& painter, double x, double floor, double sprite) {
    // Expansion pulls the character to its resting place: from pose x -10 it stands at 2 when half
    // expanded and at 14 when fully so.
    const double spriteX = x + nearest(pose_.x + (14 - pose_.x) * expansion_);
    // Pose height 1 puts the feet at the view's top edge, out of sight; 0 puts them on the floor.
    const double spriteY = floor + nearest((height() - floor) * pose_.height);
    const PixelImage* image = nullptr;
    const auto walking = pose_.frame == IslandPose::Frame::east   ? &east_
                         : pose_.frame == IslandPose::Frame::west ? &west_
                                                                  : nullptr;
    const auto index = static_cast<std::size_t>(pose_.frame);
    // Walking falls back to the idle loop when its clip is empty, as do landing poses beyond the
    // end of theirs.
    if (walking && !walking->empty()) {
        image = &(*walking)[static_cast<std::size_t>(frameNumber_) % walking->size()];
    } else if (!walking && index < landing_.size()) {
        image = &landing_[index];
    } else if (!idle_.empty()) {
        image = &idle_[static_cast<std::size_t>(frameNumber_ / 3) % idle_.size()];
    }
    if (image) {
        // The box is twice as high as wide and anchored at the feet, so a compression of 0.1
        // lowers the head from 48 to about 43 and leaves the feet in place.
        image->draw(painter, up(spriteX, spriteY, sprite, nearest(2 * sprite * (1 - pose_.compression))));
    } else if (idle_.empty()) {
        // Without any usable picture a plain dot stands in for the character.
        drawText(painter, QStringLiteral("\u25CF"), {spriteX + 4, spriteY + 8}, 18, QFont::DemiBold,
                 Qt::white, false);
    }
    if (pose_.waving) {
        // The hand swings by 3 on each tenth of a second. It is placed on the stage and not on the
        // sprite, so it does not follow pose x.
        const double hx = x + (frameNumber_ % 2 == 1 ? 25 : 22);
        const double hy = floor + 17;
        painter.setPen(Qt::NoPen);
        for (const QRectF& part :
             {QRectF(hx, hy, 8, 7), QRectF(hx - 2, hy + 3, 2, 3), QRectF(hx, hy + 7, 2, 3),
              QRectF(hx + 3, hy + 7, 2, 4), QRectF(hx + 6, hy + 7, 2, 3)}) {
            painter.fillRect(up(part.x(), part.y(), part.width(), part.height()), fromRgb(handColour));
        }
        painter.fillRect(up(hx + 1, hy - 2, 6, 2), Qt::white);
    }
    if (pose_.sparks) {
        const double s = *pose_.sparks;
        const double cx = x + sprite / 2;
        const double k = 0.4 * sprite;
        // The square root throws the dust out fast and then slows it: a quarter of the time covers
        // half of the spread.
        const double q = std::sqrt(std::max(s, 0.0));
        const double size = s < 0.6 ? 2 : 1;
        // Up and down again, highest at 0.25 halfway through, so the row with lift 60 rises 15
        // above its start.
        const double arc = s * (1 - s);
        const struct {
            double spread;
            double lift;
            std::uint32_t colour;
        } rows[] = {{9, 60, requestColour}, {13, 44, turnColour}, {17, 28, requestColour}};
        for (const auto& row : rows) {
            const double y = nearest(floor + row.lift * arc + 3);
            for (const double side : {-1.0, 1.0}) {
                painter.fillRect(up(nearest(cx + side * (k + row.spread * q)), y, size, size),
                                 fromRgb(row.colour));
            }
        }
    }
}

// Draws headline, further heads, subtitle and the growing button to the right of the character,
// with opacity from the expansion and scale from the width. It needs an activity, which paintEvent
// has checked.
void IslandView::drawDetails(QPainter& painter, double detail, double widthProgress) {
    painter.save();
    painter.setOpacity(detail);
    // Moved to (80, midY) and scaled, y-up.
    painter.translate(up(80, height() / 2.0));
    painter.scale(widthProgress, widthProgress);
    // The translation has already placed the origin at mid-height, so flipping the sign is enough
    // here and up() would add the height twice.
    const auto at = [](double x, double y) { return QPointF(x, -y); };
    const auto text = [&](const QString& value, double x, double y, double points, QFont::Weight weight,
                          QColor colour) {
        const QFont font = uiFont(points, weight);
        const QFontMetricsF metrics(font);
        painter.setFont(font);
        painter.setPen(colour);
        const QPointF corner = at(nearest(x), nearest(y));
        painter.drawText(QRectF(corner.x(), corner.y() - metrics.height(),
                                metrics.horizontalAdvance(value) + 1, metrics.height()),
                         Qt::AlignLeft | Qt::AlignVCenter, value);
    };
    const IslandActivity& activity = *activity_;
    QString headline;
    if (activity.event == IslandEvent::started) {
        headline = QStringLiteral("Started working");
    } else if (activity.event == IslandEvent::error) {
        headline = activity.count == 1 ? QStringLiteral("Agent error")
                                       : QString::number(activity.count) + QStringLiteral(" agents failed");
    } else {
        headline = QString::fromStdString(activity.title());
    }
    text(headline, 0, 1, 15, QFont::DemiBold, Qt::white);
    double after = 0;
    // The leading character is drawn in full already, so this starts at the second and stops after
    // three heads.
    for (std::size_t index = 1; index < std::min<std::size_t>(activity.characters.size(), 4); ++index) {
        const AgentCharacter& character = activity.characters[index];
        const double hx = 18.0 * static_cast<double>(index - 1);
        if (renderer_) {
            if (const auto head = renderer_->character(character.variant, AgentIconRenderer::Style::head,
                                                       false, character.model)) {
                const QPointF corner = at(hx, -21);
                head->draw(painter, QRectF(corner.x(), corner.y() - 18, 18, 18));
            }
        }
        // Moves the subtitle past the heads: one gives 23, three give 36 + 18 + 5 = 59. The space
        // is kept even if no head could be drawn.
        after = hx + 18 + 5;
    }
    QString subtitle = QStringLiteral("Glimagents");
    if (activity.requestedAt) {
        // The time is worked out at each paint, so the label advances only when something repaints
        // the view.
        subtitle =
            (activity.count < 2 ? QStringLiteral("Waiting \u00B7 ") : QStringLiteral("Oldest wait \u00B7 ")) +
            QString::fromStdString(ApprovalWaitAge::since(*activity.requestedAt, clock_->now()).label);
    }
    QColor quiet = Qt::white;
    quiet.setAlphaF(0.7f);
    text(subtitle, after, -19, 12, QFont::Medium, quiet);
    painter.restore();

    // The button while it scales in; the widget itself once whole.
    if (!button_->isVisible()) {
        const double w = activity.requestedAt ? 88 : 100;
        painter.save();
        painter.setOpacity(detail);
        const QRectF frame = up((256 - w) * widthProgress + 80, height() / 2.0 - 14 * widthProgress,
                                w * widthProgress, 28 * widthProgress);
        painter.translate(frame.topLeft());
        painter.scale(widthProgress, widthProgress);
        // The hidden button gets its full size first, and the painter's scale shrinks it, so its
        // text and shape grow together.
        button_->resize(static_cast<int>(w), 28);
        // Leaving out the window background flag keeps the button from filling its rectangle over
        // the black shape.
        button_->render(&painter, QPoint(), QRegion(), QWidget::DrawChildren);
        painter.restore();
    }
}

// The whole island is a target, not just the button. Accepting the event stops Qt from passing it
// on to a parent.
void IslandView::mousePressEvent(QMouseEvent* event) {
    event->accept();
    pressAction();
}

// Entering and leaving send the same signal without a direction, so the receiver has to look up
// where the pointer is.
void IslandView::enterEvent(QEnterEvent*) {
    if (pointerChanged) pointerChanged();
}

void IslandView::leaveEvent(QEvent*) {
    if (pointerChanged) pointerChanged();
}

}  // namespace glim::app
