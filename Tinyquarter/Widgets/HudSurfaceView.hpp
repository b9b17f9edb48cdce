#pragma once

#include "Tinyquarter/Keys/Key.hpp"

#include <functional>

#include <QWidget>

namespace glim::app {

// The card's surface: the HUD tint with its rounded border, under the view it holds. It takes
// the keyboard only while `keyHandler` is set; a press that is a command goes there, any
// other travels on. Clicks stop here, so a click on the card never reaches the veil.
class HudSurfaceView : public QWidget {
public:
    explicit HudSurfaceView(QWidget* parent = nullptr);

    void setKeyHandler(std::function<void(Key)> handler);
    // Without a compositing manager nothing shows through, so the tint is drawn opaque.
    void setOpaque(bool opaque);
    bool isOpaque() const { return opaque_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    std::function<void(Key)> keyHandler_;
    bool opaque_ = false;
};

}  // namespace glim::app
