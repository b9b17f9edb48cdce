#pragma once

#include "GlimCore/Model/Identifiers.hpp"
#include "GlimDesktop/Timers/UiTimers.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <QColor>
#include <QImage>
#include <QRect>
#include <QWidget>

namespace glim::app {

class AgentIconRenderer;

// The small animated office above the first-run window: the room, one standing character per
// harness being set up (the first is the guide, with a mood bubble), a hop on every change,
// confetti to celebrate. Drawn on a 180 × 61 art-pixel canvas scaled without smoothing. It runs
// single-shot timers only while it can be seen and motion is not reduced: fast for 0.7 s after an
// arrival and 2 s of confetti, then at an idle pace.
class WelcomeOfficeView : public QWidget {
public:
    enum class Mood { heart, key, question, yes, no };

    // Where character `index` of `count` stands: x of its middle and the row below its feet.
    struct Slot {
        int x;
        int y;
        bool operator==(const Slot&) const = default;
    };
    struct Piece {
        QRect rect;
        QColor colour;
        bool operator==(const Piece&) const = default;
    };

    static constexpr int canvasWidth = 180;
    static constexpr int canvasHeight = 61;
    // The clock a still frame is drawn at.
    static constexpr double stillClock = 1.47;

    static Slot slot(int index, int count);
    // How high character `index` hops `sinceArrival` seconds after the cast arrived.
    static int hopHeight(double sinceArrival, int index);
    // The confetti `sinceStart` seconds into a celebration.
    static std::vector<Piece> confetti(double sinceStart);
    // The sky's sparkles at clock `clock`.
    static std::vector<Piece> sparkles(double clock);

    // `uptime` is the seconds clock the animation reads; the timers pace its frames.
    WelcomeOfficeView(std::shared_ptr<AgentIconRenderer> renderer, desktop::UiTimers& timers,
                      std::function<double()> uptime, QWidget* parent = nullptr);

    void update(const std::vector<SpriteVariantID>& variants, Mood mood, bool celebrating);
    void startArrival();
    // One character away touring: not drawn, and no bubble while it is away.
    void setGuideAway(bool away, int departingIndex = 0);
    // The point below character `index`'s feet, in global coordinates.
    QPoint globalPoint(int index) const;
    const std::vector<SpriteVariantID>& variants() const { return variants_; }
    void setAnimatesWhileIdle(bool animates);
    bool animates() const;
    const QImage& room() const { return room_; }
    // The picture at `clock` on the canvas, one pixel per art pixel.
    QImage frame(double clock) const;
    // Frames the timers asked for so far.
    int timedFrames() const { return timedFrames_; }

    QSize sizeHint() const override { return {540, 183}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void refresh();
    // The next frame's timer, when the view animates and none is pending.
    void schedule();
    void drawFrame(QPainter& painter, double clock, double now, bool animating) const;

    std::shared_ptr<AgentIconRenderer> renderer_;
    desktop::UiTimers& timers_;
    std::function<double()> uptime_;
    std::vector<std::vector<QImage>> cast_;
    std::vector<SpriteVariantID> variants_;
    Mood mood_ = Mood::heart;
    bool animatesWhileIdle_ = true;
    double arrival_ = 0;
    std::optional<double> celebration_;
    std::unique_ptr<desktop::UiTimer> timer_;
    QImage room_;
    bool guideIsAway_ = false;
    int departingIndex_ = 0;
    int timedFrames_ = 0;
};

}  // namespace glim::app
