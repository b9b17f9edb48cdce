#include "Tinyquarter/QueuePopover/Detail/QueueDetailPanel.hpp"

#include "Tinyquarter/Geometry/ScreenSpace.hpp"
#include "Tinyquarter/QueuePopover/Common/DetailPanelFrame.hpp"
#include "Tinyquarter/QueuePopover/Detail/DetailRail.hpp"
#include "Tinyquarter/Widgets/FittingHeight.hpp"

#include <algorithm>

#include <QGuiApplication>
#include <QScreen>
#include <QVBoxLayout>

namespace glim::app {
namespace {

// The surface and the usable area of its screen, y-up in `space`.
struct Surroundings {
    ScreenSpace space;
    sg::Rect anchor;
    sg::Rect bounds;
};

Surroundings surroundings(const QRect& surface) {
    const ScreenSpace space = ScreenSpace::current();
    QScreen* screen = QGuiApplication::screenAt(surface.center());
    if (!screen) screen = QGuiApplication::primaryScreen();
    const sg::Rect anchor = space.yUp(QRectF(surface));
    return {space, anchor, screen ? space.visibleFrame(*screen) : anchor};
}

}  // namespace

QueueDetailPanel::QueueDetailPanel(QWidget* content, const std::string& title) {
    setObjectName(QStringLiteral("queue-detail-panel"));
    setWindowTitle(QString::fromStdString(title));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(content);
}

void QueueDetailPanel::place(const QRect& surface, int width) {
    const auto [space, anchor, bounds] = surroundings(surface);
    setFixedWidth(width);
    // Never taller than the screen: what does not fit scrolls inside the detail.
    const int height = std::min(fittingHeight(*this, width), static_cast<int>(bounds.size.height));
    const sg::Rect frame = detachedPanelFrame(anchor, width, height, railGap, bounds);
    setGeometry(space.qt(frame).toRect());
    if (isVisible()) return;
    // Raised only as it appears: placed again on every tick of its surface, it would rise over a
    // window opened from the surface since, such as the script reader.
    show();
    raise();
}

int QueueDetailPanel::widthBeside(const QRect& surface, int width) {
    const Surroundings around = surroundings(surface);
    return static_cast<int>(
        detachedPanelWidth(around.anchor, width, smallestDetachedRailWidth, railGap, around.bounds));
}

}  // namespace glim::app
