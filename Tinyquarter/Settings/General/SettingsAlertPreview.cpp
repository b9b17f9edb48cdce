/*
 * Paints the top of a small screen and moves an island view over it, or paints a mock of the live
 * notification instead. The two exclude each other: rest() hides the island whenever
 * showsLiveActivity_ is set or alerts are off. A run goes from play() through tick(), which asks
 * layoutIsland() for the frame at the elapsed time and hands it to place(). timer_ is both the
 * driver and the mark of a run, and rest() is what clears it, so changes to the style or settings
 * pass through rest().
 */
#include "Tinyquarter/Settings/General/SettingsAlertPreview.hpp"

#include "GlimDesktop/Appearance/Appearance.hpp"
#include "Tinyquarter/AgentIcon/AgentIconRenderer.hpp"
#include "Tinyquarter/AgentIcon/FlippedRect.hpp"

#include <QHideEvent>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QWindow>

#include <chrono>

namespace glim::app {
namespace {

constexpr double previewWidth = 228;
constexpr double previewHeight = 112;

// Takes a box measured from the bottom left, as the drawing numbers here are, into Qt's y-down
// coordinates. The strip at y 92 with height 20 reaches 112, the full height, so it lies along the
// top edge.
QRectF up(double x, double y, double w, double h) {
    return flippedRect(QRectF(x, y, w, h), previewHeight);
}

void fillRounded(QPainter& painter, const QRectF& rect, double radius, const QColor& colour) {
    QPainterPath path;
    path.addRoundedRect(rect, radius, radius);
    painter.fillPath(path, colour);
}

// Text whose baseline-free box starts at (x, y), y-up.
void drawLabel(QPainter& painter, const QString& text, double x, double y, double points,
               const QColor& colour) {
    QFont font = painter.font();
    // The drawing is laid out in pixels, so its type is too.
    font.setPixelSize(static_cast<int>(points));
    font.setWeight(QFont::DemiBold);
    painter.setFont(font);
    painter.setPen(colour);
    const QFontMetricsF metrics(font);
    // drawText() wants the baseline, which lies one descent above the bottom of the text box; y
    // names that bottom.
    painter.drawText(QPointF(x, previewHeight - y - metrics.descent()), text);
}

bool reduceMotion() {
    return desktop::Appearance::shared().options().reduceMotion;
}

IslandActivity sampleActivity() {
    IslandActivity activity;
    activity.id.value = IslandActivity::ID::Request{PendingRequestID{InputRequestID{"preview"}}};
    activity.session = SessionID{HarnessID{"preview"}, "preview"};
    activity.event = IslandEvent::input;
    activity.count = 1;
    activity.characters = {AgentCharacter{SpriteVariantID{"codex"}, std::nullopt}};
    activity.agentCount = 1;
    return activity;
}

}  // namespace

SettingsAlertPreview::SettingsAlertPreview(const std::shared_ptr<AgentIconRenderer>& renderer,
                                           std::unique_ptr<PreviewIsland> island, desktop::UiTimers& timers,
                                           std::shared_ptr<const Clock> clock, QWidget* parent)
    : QWidget(parent),
      island_(std::move(island)),
      timers_(timers),
      clock_(std::move(clock)),
      replay_(new QPushButton(this)) {
    setFixedSize(static_cast<int>(previewWidth), static_cast<int>(previewHeight));
    if (renderer) {
        face_ = renderer->character(SpriteVariantID{"codex"}, AgentIconRenderer::Style::head, false,
                                    std::nullopt);
        bubble_ = renderer->statusImage("status/needs-input");
    }
    if (island_) {
        // Reparenting hides a widget, so the view stays out of sight until rest() at the end shows
        // it.
        island_->view().setParent(this);
        island_->setActivity(sampleActivity());
    }
    replay_->setGeometry(up(193, 6, 28, 28).toRect());
    replay_->setText(QStringLiteral("\u21bb"));
    replay_->setToolTip("Replay animation");
    replay_->setAccessibleName("Replay Agent Glim animation");
    connect(replay_, &QPushButton::clicked, this, [this] { play(); });
    rest();
}

SettingsAlertPreview::~SettingsAlertPreview() = default;

PreviewDisplay SettingsAlertPreview::styleForScreen(const QScreen*) {
    return PreviewDisplay::plain;
}

void SettingsAlertPreview::setDisplayStyle(PreviewDisplay display) {
    // showEvent() sets the style on each show; an unchanged one must not reach rest(), which would
    // cut off a running animation.
    if (display == display_) return;
    display_ = display;
    rest();
    update();
}

void SettingsAlertPreview::configure(bool showsLiveActivity, IslandPreferences::Animation animation,
                                     bool enabled, bool replay) {
    showsLiveActivity_ = showsLiveActivity;
    animation_ = animation;
    enabled_ = enabled;
    // The button's enabled state also decides whether play() may run, so it is set before play()
    // is called below. With live activity on, a replay request ends at that check.
    const bool replays = enabled && !showsLiveActivity;
    replay_->setEnabled(replays);
    replay_->setVisible(replays);
    update();
    rest();
    if (replay) play();
}

void SettingsAlertPreview::rest() {
    // Stopping comes before the island check, since play() starts a timer even when there is no
    // island. tick() gets here from the timer's own callback and returns straight afterwards.
    timer_.reset();
    if (!island_) return;
    if (showsLiveActivity_ || !enabled_) {
        island_->view().hide();
        return;
    }
    island_->view().show();
    place(layoutIsland(animation_, display_, true, 0), true);
}

void SettingsAlertPreview::play() {
    if (!replay_->isEnabled() || reduceMotion()) return;
    // Drops a run still in progress, so a second click starts again from zero instead of adding a
    // timer.
    rest();
    const std::chrono::nanoseconds start = clock_->monotonic();
    // Shows the opening frame at once; the first tick comes a sixtieth of a second later.
    place(layoutIsland(animation_, display_, false, 0), false);
    timer_ = timers_.repeating(1.0 / 60, [this, start] { tick(start); });
}

void SettingsAlertPreview::tick(std::chrono::nanoseconds start) {
    if (!isVisible() || !window()->isVisible() || reduceMotion()) {
        rest();
        return;
    }
    // Time comes from the clock and not from counting ticks, so a late tick skips ahead and the
    // animation keeps its length.
    const double elapsed = std::chrono::duration<double>(clock_->monotonic() - start).count();
    const IslandPreviewFrame frame = layoutIsland(animation_, display_, false, elapsed);
    if (frame.over) {
        rest();
        return;
    }
    place(frame, false);
}

void SettingsAlertPreview::place(const IslandPreviewFrame& frame, bool final) {
    if (!island_) return;
    island_->setAttached(frame.attached);
    const QRectF shape = island_->shapeFrame(frame.open, frame.base);
    // A notch screen is drawn at two thirds, shrunk towards the middle of the top edge: a shape 90
    // by 30 becomes 60 by 20, with its centre line and top where they were.
    const double scale = display_ == PreviewDisplay::notch ? 2.0 / 3.0 : 1.0;
    const QRectF shown = flippedRect(shape, previewHeight);
    const QRectF scaled(shown.center().x() - shown.width() * scale / 2, shown.top(), shown.width() * scale,
                        shown.height() * scale);
    island_->view().setGeometry(scaled.toRect());
    island_->setPose(animation_, frame.sinceLeaving, final, frame.sinceArriving);
}

void SettingsAlertPreview::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    rest();
}

void SettingsAlertPreview::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The widget may come back in another window, and each show connects anew; without this the
    // old connections would pile up.
    QObject::disconnect(screenWatch_);
    if (QWindow* shown = window()->windowHandle()) {
        screenWatch_ = connect(shown, &QWindow::screenChanged, this,
                               [this](QScreen* screen) { setDisplayStyle(styleForScreen(screen)); });
        setDisplayStyle(styleForScreen(shown->screen()));
    }
}

void SettingsAlertPreview::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(enabled_ ? 1.0 : 0.55);
    QPainterPath clip;
    clip.addRoundedRect(QRectF(0, 0, previewWidth, previewHeight), 9, 9);
    painter.setClipPath(clip);
    // -65 degrees across the bounds, y-up.
    QLinearGradient gradient(QPointF(previewWidth * 0.29, previewHeight), QPointF(previewWidth * 0.71, 0));
    gradient.setColorAt(0, QColor("#233A58"));
    gradient.setColorAt(0.5, QColor("#347B84"));
    gradient.setColorAt(1, QColor("#85CBC2"));
    painter.fillRect(rect(), gradient);
    painter.fillRect(up(0, 92, 228, 20), QColor(0, 0, 0, 97));
    const bool live = showsLiveActivity_ && enabled_;
    // The island panel covers the strip's items and clock, so they are left out. Returning early
    // cannot lose the "Alerts off" note, because live requires enabled_.
    if (display_ == PreviewDisplay::dynamicIsland && live) {
        drawLiveActivity(painter);
        return;
    }
    drawLabel(painter, "9:41", 194, 96, 9, Qt::white);
    const QColor item(255, 255, 255, 115);
    const double items[][2] = {{9, 12}, {26, 21}, {52, 14}};
    // The wide notch starts at 114 - 62 = 52, just where the third item would begin, so that item
    // is dropped. The narrow one starts at 91, clear of the item's end at 66. Both choices must
    // test showsLiveActivity_ alike.
    const int itemCount = display_ == PreviewDisplay::notch && !showsLiveActivity_ ? 2 : 3;
    for (int index = 0; index < itemCount; ++index)
        fillRounded(painter, up(items[index][0], 100, items[index][1], 4), 2, item);
    if (display_ == PreviewDisplay::notch) {
        const double notch = showsLiveActivity_ ? 46 : 124;
        // The box reaches y 118, six above the top edge, so its upper rounded corners fall outside
        // and just the lower two show.
        fillRounded(painter, up(114 - notch / 2, 92, notch, 26), 6, Qt::black);
    } else if (display_ == PreviewDisplay::dynamicIsland) {
        fillRounded(painter, up(94, 95, 40, 14), 7, Qt::black);
    }
    if (live) drawLiveActivity(painter);
    // Dimmed behind it, the note itself stays readable.
    painter.setOpacity(1.0);
    if (!enabled_) drawLabel(painter, "Alerts off", 88, 39, 12, Qt::white);
}

void SettingsAlertPreview::drawLiveActivity(QPainter& painter) {
    // Smoothing would blur the pixel art when it is scaled.
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    double lift = 0;
    if (display_ == PreviewDisplay::dynamicIsland) {
        fillRounded(painter, up(11, 9, 206, 100), 22, Qt::black);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor("#14161C"));
        painter.drawEllipse(up(109, 94, 10, 10));
        // This panel is taller than the card below, so the avatar and the two labels at the right
        // move up with it.
        lift = 6;
    } else {
        // At x 142 the face clears the narrow notch, which ends at 137.
        if (face_) face_->draw(painter, up(142, 94, 16, 16));
        if (bubble_) bubble_->draw(painter, up(158, 95, 11, 14));
        fillRounded(painter, up(11, 9, 206, 78), 15, QColor("#222327"));
    }
    const QRectF avatar = up(24, 51 + lift, 27, 27);
    // The clock label may have left a white pen on the painter, which would outline the avatar.
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::black);
    painter.drawEllipse(avatar);
    if (face_) {
        painter.save();
        QPainterPath circle;
        circle.addEllipse(avatar);
        // Intersecting keeps the rounded outer clip; the save and restore keep the circle from
        // cutting off the labels drawn next.
        painter.setClipPath(circle, Qt::IntersectClip);
        face_->draw(painter, avatar.adjusted(4, 4, -4, -4));
        painter.restore();
    }
    drawLabel(painter, "Waiting", 162, 67 + lift, 9, QColor(200, 200, 200));
    drawLabel(painter, "0:12", 172, 52 + lift, 11, Qt::white);
    drawLabel(painter, "Agent needs input", 24, 31, 11, Qt::white);
    drawLabel(painter, "Question waiting", 24, 18, 10, QColor(200, 200, 200));
    fillRounded(painter, up(146, 21, 57, 21), 4, QColor("#F0BE68"));
    drawLabel(painter, "Review", 158, 26, 10, QColor("#23213A"));
}

}  // namespace glim::app
