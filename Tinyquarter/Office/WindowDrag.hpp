#pragma once

#include <QPoint>
#include <QPointF>

#include <optional>

class QMouseEvent;
class QWidget;

namespace glim::app {

// Moves the window a widget sits in while the left button is held and dragged: floating panels
// have no title bar, and the window manager must not place them.
class WindowDrag {
public:
    void press(const QMouseEvent& event, const QWidget& widget);
    // Whether the window moved.
    bool move(const QMouseEvent& event, QWidget& widget);
    // Whether a drag (not a click) just ended.
    bool release(const QMouseEvent& event);

private:
    struct Press {
        QPointF global;
        QPoint windowPosition;
        bool moved = false;
    };
    std::optional<Press> press_;
};

}  // namespace glim::app
