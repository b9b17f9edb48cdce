#pragma once

#include "GlimDesktop/Floating/FloatingPanel.hpp"

#include <functional>

#include <QPoint>
#include <QRect>
#include <QSize>

namespace glim::desktop {

// A panel that drops from the status item and takes the keyboard while it shows. It closes
// only when its owner closes it; its owner hears of every showing and closing.
class Popover : public FloatingPanel {
    Q_OBJECT
public:
    explicit Popover(QWidget* parent = nullptr);

    // Centred under the anchor, above it when the anchor lies in the lower half of the screen,
    // at the pointer when the anchor is empty; always inside the available area. Screen
    // coordinates, y down.
    static QRect placement(QSize size, const QRect& anchor, QPoint pointer, const QRect& available);

    // Shows it (or moves it, when shown) beside the anchor on the anchor's screen.
    void showAt(const QRect& anchor);

    std::function<void()> onWillShow;
    // Once the window is mapped and asked to take the keyboard.
    std::function<void()> onDidShow;
    std::function<void()> onDidClose;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void keepPlaced();

    QRect target_;
};

}  // namespace glim::desktop
