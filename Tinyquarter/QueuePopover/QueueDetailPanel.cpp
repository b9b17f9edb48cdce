/*
 * Wraps a content widget in a panel and places it next to a given surface, working in y-up
 * coordinates and converting back to Qt's at the end.
 */
#include "Tinyquarter/QueuePopover/QueueDetailPanel.hpp"

#include "Tinyquarter/Geometry/ScreenSpace.hpp"
#include "Tinyquarter/QueuePopover/DetailPanelFrame.hpp"
#include "Tinyquarter/QueuePopover/DetailRail.hpp"

#include <QGuiApplication>
#include <QScreen>
#include <QVBoxLayout>

namespace glim::app {

QueueDetailPanel::QueueDetailPanel(QWidget* content, const std::string& title) {
    setObjectName(QStringLiteral("queue-detail-panel"));
    setWindowTitle(QString::fromStdString(title));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(content);
}

void QueueDetailPanel::place(const QRect& surface, int width) {
    const ScreenSpace space = ScreenSpace::current();
    // No screen is found when the surface's centre lies off them all. The primary screen then
    // stands in, and without even that the surface's own rectangle serves as the bounds.
    QScreen* screen = QGuiApplication::screenAt(surface.center());
    if (!screen) screen = QGuiApplication::primaryScreen();
    const sg::Rect anchor = space.yUp(QRectF(surface));
    const sg::Rect bounds = screen ? space.visibleFrame(*screen) : anchor;
    setFixedWidth(width);
    // Wrapping content gets taller as it gets narrower, so such a layout is asked for its height
    // at exactly this width.
    const int height = layout()->hasHeightForWidth() ? layout()->totalHeightForWidth(width)
                                                     : layout()->totalSizeHint().height();
    const sg::Rect frame = detachedPanelFrame(anchor, width, height, railGap, bounds);
    setGeometry(space.qt(frame).toRect());
    show();
    raise();
}

}  // namespace glim::app
