#include "Tinyquarter/IslandPanel/IslandWindow.hpp"

#include "GlimDesktop/Floating/CompositingManager.hpp"
#include "Tinyquarter/Geometry/ScreenSpace.hpp"
#include "Tinyquarter/Widgets/PaneButton.hpp"

#include <QApplication>
#include <QMouseEvent>
#include <QObject>
#include <QRegion>
#include <QTimer>
#include <QVBoxLayout>

namespace glim::app {
namespace {

// Drops presses while the island leaves; they do not reach the window below.
class PressFilter final : public QObject {
public:
    explicit PressFilter(const bool& ignoring) : ignoring_(ignoring) {}

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        const auto type = event->type();
        return ignoring_ && (type == QEvent::MouseButtonPress || type == QEvent::MouseButtonRelease ||
                             type == QEvent::MouseButtonDblClick);
    }

private:
    const bool& ignoring_;
};

}  // namespace

IslandWindow::IslandWindow(const std::string& title, std::unique_ptr<IslandView> view)
    : panel_(std::make_unique<desktop::FloatingPanel>()), view_(view.release()) {
    panel_->setAttribute(Qt::WA_TranslucentBackground);
    panel_->setWindowTitle(QString::fromStdString(title));
    auto* layout = new QVBoxLayout(panel_.get());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(view_);
    auto* filter = new PressFilter(ignoresMouse_);
    filter->setParent(panel_.get());
    view_->installEventFilter(filter);
    view_->actionButton().installEventFilter(filter);
}

IslandWindow::~IslandWindow() = default;

bool IslandWindow::isShown() const {
    return panel_->isVisible();
}

void IslandWindow::orderFront() {
    masked_ = !desktop::compositingManagerRunning();
    if (!masked_) panel_->clearMask();
    panel_->show();
    updateMask();
    keepWorkingSurfaceAbove();
}

void IslandWindow::keepWorkingSurfaceAbove() {
    // The island comes by itself, often because a popover or the HUD took the keyboard from the
    // office window: it never covers the floating surface the user works in. Raised once the
    // island is mapped, since mapping puts a window on top.
    QWidget* active = QApplication::activeWindow();
    if (active == nullptr || active == panel_.get() ||
        !active->windowFlags().testFlag(Qt::WindowStaysOnTopHint))
        return;
    QTimer::singleShot(0, active, [active] {
        if (active->isVisible()) active->raise();
    });
}

void IslandWindow::orderOut() {
    panel_->hide();
}

sg::Rect IslandWindow::frame() const {
    return ScreenSpace::current().yUp(QRectF(panel_->geometry()));
}

void IslandWindow::setFrame(const sg::Rect& frame) {
    const QRect geometry = ScreenSpace::current().qt(frame).toRect();
    if (geometry == panel_->geometry()) return;
    panel_->setGeometry(geometry);
    updateMask();
}

void IslandWindow::updateMask() {
    if (!masked_) return;
    view_->resize(panel_->size());
    const double inset =
        view_->attached ? std::min(view_->height() / 3.0, 11.0) * (1 - view_->expansion()) : 0;
    panel_->setMask(QRegion(view_->shapePath(inset).toFillPolygon().toPolygon()));
}

void IslandWindow::setIgnoresMouse(bool ignores) {
    ignoresMouse_ = ignores;
}

}  // namespace glim::app
