/*
 * Paints a small animated office on a fixed pixel canvas, scaled to the widget. The room and the
 * idle frames of the cast are rendered ahead, so a paint only picks frames and works out positions
 * from the clock. Motion is a pure function of the time since arrival_ or celebration_, and
 * changing those restarts it. Every change goes through refresh, which drops the pending timer,
 * asks for a repaint and lets schedule decide whether another frame is due. No timer runs while
 * the view is hidden or motion is reduced.
 */
#include "Tinyquarter/FirstRun/Welcome/WelcomeOfficeView.hpp"

#include "GlimDesktop/Appearance/Appearance.hpp"
#include "Tinyquarter/AgentIcon/AgentIconRenderer.hpp"
#include "Tinyquarter/FirstRun/Welcome/WelcomeRoom.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#include <QPainter>
#include <QWindow>

namespace glim::app {
namespace {

constexpr double fastFrame = 1.0 / 15;
constexpr double idleFrame = 0.22;
constexpr double arrivalSeconds = 0.7;
constexpr double celebrationSeconds = 2;

// Halves go away from zero, 2.5 to 3 and -2.5 to -3, so movement to the left mirrors movement to
// the right.
int roundHalfAway(double value) {
    return static_cast<int>(std::round(value));
}

QColor rgb(std::uint32_t value, double opacity = 1) {
    QColor colour(QRgb(0xFF000000u | value));
    colour.setAlphaF(opacity);
    return colour;
}

struct MoodIcon {
    std::uint32_t colour;
    const char* rows[6];
};

// The mood's number is the index, so the entries must keep the enum's order and a new mood needs
// an icon here.
const MoodIcon& iconOf(WelcomeOfficeView::Mood mood) {
    static const MoodIcon icons[] = {
        {0xFF5166, {".xx.xx.", "xxxxxxx", "xxxxxxx", ".xxxxx.", "..xxx..", "...x..."}},
        {0xCA842E, {".xxx...", "xx.xx..", "xx.xx..", ".xxxxx.", "....xxx", ".....xx"}},
        {0x6E59B5, {".xxxx..", "xx..xx.", "...xx..", "..xx...", ".......", "..xx..."}},
        {0x1B996E, {"......x", ".....xx", "....xx.", "x..xx..", "xxxx...", ".xx...."}},
        {0xD06145, {"xx...xx", ".xx.xx.", "..xxx..", "..xxx..", ".xx.xx.", "xx...xx"}},
    };
    return icons[static_cast<int>(mood)];
}

// Builds the bubble from three overlapping boxes with clipped corners and a tail that narrows from
// 3 pixels to 1; `a` is its top row.
void fillBubble(QPainter& painter, int dx, int dy, int a, const QColor& colour) {
    const QRect parts[] = {{86, a, 9, 11},     {85, a + 1, 11, 9}, {84, a + 2, 13, 7},
                           {89, a + 11, 3, 1}, {89, a + 12, 2, 1}, {89, a + 13, 1, 1}};
    for (const QRect& part : parts) painter.fillRect(part.translated(dx, dy), colour);
}

void drawBubble(QPainter& painter, int a, WelcomeOfficeView::Mood mood) {
    const QColor outline = rgb(0x49354C);
    // Four copies, each shifted by one pixel, leave an outline around the light bubble painted
    // over them.
    for (const auto& [dx, dy] : {std::pair{1, 0}, {-1, 0}, {0, 1}, {0, -1}})
        fillBubble(painter, dx, dy, a, outline);
    fillBubble(painter, 0, 0, a, rgb(0xFFFDF4));
    const MoodIcon& icon = iconOf(mood);
    for (int j = 0; j < 6; ++j) {
        for (int k = 0; k < 7; ++k) {
            if (icon.rows[j][k] == 'x') painter.fillRect(QRect(87 + k, a + 2 + j, 1, 1), rgb(icon.colour));
        }
    }
}

void drawAmbient(QPainter& painter, double clock) {
    // The eyes shrink to one pixel for the first 0.2 s of every 4.2 s, which reads as a blink.
    const int eyeHeight = std::fmod(clock, 4.2) < 0.2 ? 1 : 2;
    for (const int x : {146, 153}) painter.fillRect(QRect(x, 24, 1, eyeHeight), rgb(0x74F9D3));
    for (int k = 0; k < 5; ++k)
        painter.fillRect(QRect(165 + roundHalfAway(std::sin(2.5 * clock + k)), 28 - k, 1, 1),
                         rgb(0xFFFFFF, 0.74));
    for (const auto& piece : WelcomeOfficeView::sparkles(clock)) painter.fillRect(piece.rect, piece.colour);
}

}  // namespace

// Index 0 stands in the middle, odd ones go left and even ones right. With five, the x values are
// 90, 72, 108, 54 and 126; fewer than four stand 24 apart.
WelcomeOfficeView::Slot WelcomeOfficeView::slot(int index, int count) {
    const int spacing = count < 4 ? 24 : 18;
    const int x = index % 2 == 0 ? 90 + (index / 2) * spacing : 90 - ((index + 1) / 2) * spacing;
    return {x, index == 0 ? 53 : 51};
}

// Each figure starts 0.075 s after the one before and is in the air for 0.38 s. Index 4 lands at
// 0.68 s, just within arrivalSeconds; a longer hop or delay needs that constant raised.
int WelcomeOfficeView::hopHeight(double sinceArrival, int index) {
    const double m = sinceArrival - 0.075 * index;
    if (m < 0 || m >= 0.38) return 0;
    return roundHalfAway(5 * std::sin(std::numbers::pi * m / 0.38));
}

std::vector<WelcomeOfficeView::Piece> WelcomeOfficeView::confetti(double sinceStart) {
    const std::uint32_t colours[] = {0xFF6D65, 0xFFE462, 0x9C7CE5, 0xFFFCE7, 0x1FBFA4};
    std::vector<Piece> pieces;
    for (int i = 0; i < 60; ++i) {
        const int a = 93 * i;
        const int b = 127 * i;
        // Pieces start up to 0.32 s late and fly for 1.6 s, so the last is done at 1.92 s, before
        // celebrationSeconds ends the drawing.
        const double p = (sinceStart - 0.04 * (i % 9)) / 1.6;
        if (p < 0 || p > 1) continue;
        const double spread = i % 2 == 1 ? 1.5 : -1.5;
        const int x = 90 + roundHalfAway(p * spread * (b % 91));
        // Every piece leaves from y 44 and ends at 62. Halfway it is at 48.5 less 24 to 65, so the
        // highest ones pass above the canvas.
        const int y = roundHalfAway(18 * p * p + 44 - 4 * p * (1 - p) * ((a % 42) + 24));
        const int height = std::sin(16 * sinceStart + i) > 0.4 ? 3 : 1;
        const int width = i % 3 == 0 ? 1 : 2;
        pieces.push_back({QRect(x, y, width, height), rgb(colours[i % 5])});
    }
    return pieces;
}

std::vector<WelcomeOfficeView::Piece> WelcomeOfficeView::sparkles(double clock) {
    const int entries[][3] = {{54, 24, 2}, {121, 33, 1}, {102, 13, 0},
                              {69, 12, 1}, {45, 11, 0},  {115, 17, 3}};
    std::vector<Piece> pieces;
    for (const auto& [x, y, phase] : entries) {
        // Five steps of 0.34 s, shifted by each entry's phase: a cross for three steps, a single
        // dot, then dark. Phase 2 at clock 0 begins with the cream cross.
        const int u = (static_cast<int>(std::floor(clock / 0.34)) + phase) % 5;
        if (u == 4) continue;
        if (u == 3) {
            pieces.push_back({QRect(x, y, 1, 1), rgb(0xFFFFFF)});
            continue;
        }
        const QColor colour = u == 2 ? rgb(0xFFFCD2) : rgb(0xFFFFFF);
        pieces.push_back({QRect(x - 1, y, 3, 1), colour});
        pieces.push_back({QRect(x, y - 1, 1, 3), colour});
    }
    return pieces;
}

WelcomeOfficeView::WelcomeOfficeView(std::shared_ptr<AgentIconRenderer> renderer, desktop::UiTimers& timers,
                                     std::function<double()> uptime, QWidget* parent)
    : QWidget(parent), renderer_(std::move(renderer)), timers_(timers), uptime_(std::move(uptime)) {
    // The parameter has been moved from by now, so the member must be used.
    room_ = drawWelcomeRoom(renderer_.get());
    setFixedSize(sizeHint());
    setAttribute(Qt::WA_OpaquePaintEvent);
    connect(&desktop::Appearance::shared(), &desktop::Appearance::changed, this, &WelcomeOfficeView::refresh);
    arrival_ = uptime_();
}

void WelcomeOfficeView::update(const std::vector<SpriteVariantID>& variants, Mood mood, bool celebrating) {
    // Repeated calls with the same values must not restart the hop. celebration_ stays set after
    // the confetti ends, so asking again for the same celebration does not replay it.
    if (variants == variants_ && mood == mood_ && celebrating == celebration_.has_value()) return;
    if (variants != variants_) {
        variants_ = variants;
        cast_.clear();
        for (const SpriteVariantID& variant : variants_) {
            std::vector<QImage> frames;
            if (renderer_) {
                for (const PixelImage& picture :
                     renderer_->idleFrames(variant, AgentIconRenderer::Style::body, std::nullopt))
                    frames.push_back(picture.rendered(picture.size()));
            }
            // One entry per variant even when there are no frames, so the indexes and the spacing
            // stay in line with variants_.
            cast_.push_back(std::move(frames));
        }
    }
    mood_ = mood;
    arrival_ = uptime_();
    if (celebrating)
        celebration_ = arrival_;
    else
        celebration_.reset();
    refresh();
}

void WelcomeOfficeView::startArrival() {
    arrival_ = uptime_();
    refresh();
}

void WelcomeOfficeView::setGuideAway(bool away, int departingIndex) {
    guideIsAway_ = away;
    departingIndex_ = departingIndex;
    // Qualified because this class has an update of its own, which hides the one that asks for a
    // repaint.
    QWidget::update();
}

// Turns the figure's foot position from canvas to widget pixels before mapping it to the screen:
// at twice the canvas size, (90, 53) becomes (180, 106).
QPoint WelcomeOfficeView::globalPoint(int index) const {
    const Slot place = slot(index, std::max(static_cast<int>(variants_.size()), 1));
    return mapToGlobal(QPoint(place.x * width() / canvasWidth, place.y * height() / canvasHeight));
}

void WelcomeOfficeView::setAnimatesWhileIdle(bool animates) {
    animatesWhileIdle_ = animates;
    refresh();
}

bool WelcomeOfficeView::animates() const {
    const QWindow* window = this->window()->windowHandle();
    return isVisible() && window != nullptr && window->isExposed() &&
           !desktop::Appearance::shared().options().reduceMotion;
}

void WelcomeOfficeView::refresh() {
    // schedule does nothing while a timer is pending. Dropping it first lets a new arrival run at
    // the fast rate at once, without waiting out an idle frame of 0.22 s.
    timer_.reset();
    QWidget::update();
    schedule();
}

void WelcomeOfficeView::schedule() {
    if (timer_ || !animates()) return;
    const double now = uptime_();
    double next = 0;
    // Fast frames last only as long as a hop or confetti can be in motion. After that the view
    // ticks at the idle rate or, with idling off, sets no timer and keeps its last picture.
    if (now - arrival_ < arrivalSeconds || (celebration_ && now - *celebration_ < celebrationSeconds))
        next = fastFrame;
    else if (animatesWhileIdle_)
        next = idleFrame;
    else
        return;
    timer_ = timers_.once(next, [this] {
        ++timedFrames_;
        refresh();
    });
}

void WelcomeOfficeView::drawFrame(QPainter& painter, double clock, double now, bool animating) const {
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    if (!room_.isNull()) painter.drawImage(QPoint(0, 0), room_);
    drawAmbient(painter, clock);
    const int count = static_cast<int>(cast_.size());
    for (int i = 0; i < count; ++i) {
        const auto& frames = cast_[i];
        if (frames.empty() || (guideIsAway_ && i == departingIndex_)) continue;
        const Slot place = slot(i, count);
        // The 0.257 s offset per figure keeps neighbours out of step: at clock 0 the second one is
        // already on frame 1. The modulo needs the empty check above.
        const auto index =
            static_cast<std::size_t>(std::floor((clock + 0.257 * i) / idleFrame)) % frames.size();
        const int hop = animating ? hopHeight(now - arrival_, i) : 0;
        painter.fillRect(QRect(place.x - 8, place.y - 1, 16, 2), rgb(0x285568, 0.34));
        painter.fillRect(QRect(place.x - 6, place.y - 2, 12, 1), rgb(0x285568, 0.34));
        // Only the picture rises with the hop; the shadow stays on the floor.
        painter.drawImage(QRect(place.x - 8, place.y - 32 - hop, 16, 32), frames[index]);
        // The bubble has a fixed x that fits the middle slot, so only the first figure gets one.
        // It rises by half the hop and bobs one pixel every second.
        if (i == 0 && !guideIsAway_)
            drawBubble(painter, 10 - hop / 2 - static_cast<int>(std::floor(clock)) % 2, mood_);
    }
    if (animating && celebration_ && now - *celebration_ < celebrationSeconds) {
        for (const Piece& piece : confetti(now - *celebration_)) painter.fillRect(piece.rect, piece.colour);
    }
}

QImage WelcomeOfficeView::frame(double clock) const {
    QImage picture(canvasWidth, canvasHeight, QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    // With animating off, neither hops nor confetti are drawn, so the picture depends on the given
    // clock and not on the uptime.
    drawFrame(painter, clock, uptime_(), false);
    return picture;
}

void WelcomeOfficeView::paintEvent(QPaintEvent*) {
    // The window may become exposed after it was shown; its first paint starts the frames then.
    schedule();
    QPainter painter(this);
    painter.scale(static_cast<double>(width()) / canvasWidth, static_cast<double>(height()) / canvasHeight);
    const bool animating = animates();
    const double now = uptime_();
    // When motion is off the clock stands at a fixed value, so repaints give the same picture.
    drawFrame(painter, animating ? now : stillClock, now, animating);
}

void WelcomeOfficeView::mousePressEvent(QMouseEvent*) {
    startArrival();
}

void WelcomeOfficeView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    refresh();
}

void WelcomeOfficeView::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    // The view is no longer visible here, so refresh drops the timer and sets no new one.
    refresh();
}

}  // namespace glim::app
