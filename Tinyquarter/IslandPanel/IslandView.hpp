#pragma once

#include "GlimSystem/Time/Clock.hpp"
#include "Tinyquarter/IslandPanel/IslandActivity.hpp"
#include "Tinyquarter/IslandPanel/IslandPose.hpp"
#include "Tinyquarter/SettingsStore/IslandPreferences.hpp"
#include "Tinyquarter/Widgets/PixelImage.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <QPainterPath>
#include <QWidget>

namespace glim::app {

class AgentIconRenderer;
class PaneButton;

// The island's content: the black shape, the arriving character with its badge and count and,
// expanded under the pointer, a headline, the other agents' heads and a button. A press anywhere
// opens the activity through its owner, which sets the activity, expansion and pose every tick.
// Drawn y-up from the bottom left, the space its shape and placement are computed in. GUI thread only.
class IslandView : public QWidget {
public:
    IslandView(std::shared_ptr<AgentIconRenderer> renderer, std::shared_ptr<const Clock> clock,
               QWidget* parent = nullptr);
    ~IslandView() override;

    std::function<void(const IslandActivity&)> open;
    std::function<void()> pointerChanged;

    const std::optional<IslandActivity>& activity() const { return activity_; }
    void setActivity(std::optional<IslandActivity> activity);
    double expansion() const { return expansion_; }
    void setExpansion(double expansion);
    bool attached = false;
    const IslandPose& pose() const { return pose_; }
    int frameNumber() const { return frameNumber_; }
    void setPose(IslandPreferences::Animation animation, double sinceLeaving, bool arriving,
                 bool reduceMotion, double sinceEntering);
    // How long after `sinceEntering`, the time last posed, a still pose draws another image: the
    // idle loop turns every three tenths. None when it draws one image.
    std::optional<double> nextStillImage(double sinceEntering) const;

    // The outline for an inset, y-up.
    QPainterPath shapePath(double inset) const;
    PaneButton& actionButton() { return *button_; }
    // Whether there was an activity to open.
    bool pressAction();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void layoutButton();
    // The index of the sprite the pose draws.
    std::size_t drawnFrame() const;
    void drawCharacter(QPainter& painter, double x, double floor, double sprite);
    void drawDetails(QPainter& painter, double detail, double widthProgress);
    void drawText(QPainter& painter, const QString& text, QPointF at, double points, QFont::Weight weight,
                  const QColor& colour, bool centred);
    QRectF up(double x, double y, double width, double height) const;
    QPointF up(double x, double y) const;

    std::shared_ptr<AgentIconRenderer> renderer_;
    std::shared_ptr<const Clock> clock_;
    PaneButton* button_;
    std::optional<IslandActivity> activity_;
    IslandPose pose_ = IslandPose::initial();
    int frameNumber_ = 0;
    double expansion_ = 0;
    std::optional<PixelImage> bubble_;
    std::vector<PixelImage> idle_;
    std::vector<PixelImage> landing_;
    std::vector<PixelImage> east_;
    std::vector<PixelImage> west_;
};

}  // namespace glim::app
