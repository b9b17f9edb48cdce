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

    // Beside the anchor on the side that faces the rest of the screen: centred under it, above it
    // when it lies in the lower half, right or left of it for a tray along a side edge; at the
    // pointer when the anchor is empty. Always inside the available area and never over the
    // anchor, which a tray reserving no room lies inside of: what does not fit is cut from the
    // far edge. Screen coordinates, y down.
    static QRect placement(QSize size, const QRect& anchor, QPoint pointer, const QRect& available);
    // How high the placement lets it be there before it cuts the far edge.
    static int room(const QRect& anchor, QPoint pointer, const QRect& available);
    // The same beside the anchor and pointer of its last opening, on their screen: the most its
    // content may ask for, so that nothing of it is cut off.
    int room() const;

    // Shows it beside the anchor on the anchor's screen, or the pointer's when the anchor is
    // empty; while it shows, it keeps the anchor and pointer it opened with and is only re-placed
    // for its new size.
    void showAt(const QRect& anchor);

    std::function<void()> onWillShow;
    // Once the window is mapped and asked to take the keyboard.
    std::function<void()> onDidShow;
    std::function<void()> onDidClose;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QRect availableArea() const;
    void place();
    void keepPlaced();

    QRect anchor_;
    QPoint pointer_;
    QRect target_;
};

}  // namespace glim::desktop
