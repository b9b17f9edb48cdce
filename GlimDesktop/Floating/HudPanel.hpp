#pragma once

#include "GlimDesktop/Floating/FloatingPanel.hpp"

#include <functional>

namespace glim::desktop {

// The hot-key panel: a floating panel that takes the keyboard when shown. With a compositing
// manager it covers a whole screen with a dim veil and a click on the veil runs `onClick`;
// without one a translucent veil would be drawn opaque and black the screen out, so the panel
// is then only the card, cut to its rounded corners.
class HudPanel : public FloatingPanel {
public:
    static constexpr double veilAlpha = 0.22;

    explicit HudPanel(QWidget* parent = nullptr);

    // `screen` is the screen's whole geometry, panel included.
    void coverWithVeil(const QRect& screen);
    // `card` is where the card goes on the screen.
    void fitToCard(const QRect& card, double cornerRadius);
    bool isVeiled() const { return veiled_; }

    std::function<void()> onClick;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    bool veiled_ = false;
};

}  // namespace glim::desktop
