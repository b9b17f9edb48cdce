#pragma once

#include "Tinyquarter/Office/WindowDrag.hpp"

#include <QWidget>

#include <functional>

namespace glim::app {

// The office's content: the scene view below and, later, the session pane. It takes the mouse
// (the scene view does not) and drags the window it sits in, since floating panels have no title
// bar and the window manager must not place them.
class OfficeContentView : public QWidget {
public:
    explicit OfficeContentView(QWidget* parent = nullptr);

    // Off inside an ordinary window, which the window manager moves.
    bool windowDragEnabled = true;
    // Told when a drag of the window ends.
    std::function<void()> onDragEnd;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    WindowDrag drag_;
};

}  // namespace glim::app
