#pragma once

#include "Tinyquarter/Geometry/FloatingPanelTuckEdge.hpp"

#include <QPointF>
#include <QWidget>

#include <cstddef>
#include <functional>

class QPainter;

namespace glim::app {

// The tucked bar: a tab reaching past a screen edge, a chevron pointing back onto the screen
// and the number of waiting requests. A press brings the bar back.
class StripTabView final : public QWidget {
public:
    // The waiting badge's height; its width grows with the digits.
    static constexpr double badgeHeight = 15.5;

    explicit StripTabView(QWidget* parent = nullptr);

    void setEdge(FloatingPanelTuckEdge edge);
    void setWaitingCount(std::size_t count);

    std::function<void()> onPress;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    // The amber count of waiting requests ("99+" from 100 on).
    void paintWaitingBadge(QPainter& painter, QPointF centre) const;

    FloatingPanelTuckEdge edge_ = FloatingPanelTuckEdge::right;
    std::size_t waiting_ = 0;
};

}  // namespace glim::app
