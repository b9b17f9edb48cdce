#include "GlimSceneGraph/View/SceneView.hpp"

#include "GlimSceneGraph/Threading/GuiThread.hpp"

#include <QEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace glim::sg {

SceneView::SceneView(std::shared_ptr<const Clock> clock, QWidget* parent)
    : QWidget(parent), clock_(std::move(clock)) {
    assertGuiThread();
    timer_.setTimerType(Qt::PreciseTimer);
    timer_.setInterval(1000 / framesPerSecond_);
    connect(&timer_, &QTimer::timeout, this, [this] { advanceFrame(); });
}

SceneView::~SceneView() {
    if (watchedWindow_) watchedWindow_->removeEventFilter(this);
}

void SceneView::present(std::shared_ptr<Scene> scene) {
    assertGuiThread();
    scene_ = std::move(scene);
    lastFrame_.reset();
    updateTicking();
    update();
}

void SceneView::setPaused(bool paused) {
    assertGuiThread();
    paused_ = paused;
    updateTicking();
}

void SceneView::setPreferredFramesPerSecond(int framesPerSecond) {
    framesPerSecond_ = std::max(framesPerSecond, 1);
    timer_.setInterval(static_cast<int>(std::lround(1000.0 / framesPerSecond_)));
}

bool SceneView::isTicking() const { return scene_ && !paused_ && isVisible(); }

bool SceneView::isExposed() const {
    const QWidget* top = window();
    const QWindow* handle = top ? top->windowHandle() : nullptr;
    return handle && handle->isExposed();
}

void SceneView::updateTicking() {
    if (!isTicking()) {
        timer_.stop();
        lastFrame_.reset();
        return;
    }
    if (!lastFrame_) lastFrame_ = clock_->monotonic();
    if (!timer_.isActive()) timer_.start();
}

void SceneView::advanceFrame() {
    assertGuiThread();
    if (!isTicking()) return;
    const std::chrono::nanoseconds now = clock_->monotonic();
    const std::chrono::nanoseconds last = lastFrame_.value_or(now);
    lastFrame_ = now;
    // Keep the scene alive through the tick: the callback may present another one.
    const std::shared_ptr<Scene> scene = scene_;
    scene->update(std::chrono::duration<double>(now - last).count());
    if (onRenderTick) onRenderTick();
    update();
}

std::optional<SceneView::Fit> SceneView::fit() const {
    if (!scene_) return std::nullopt;
    const Size size = scene_->size();
    if (!(size.width > 0) || !(size.height > 0)) return std::nullopt;
    const double scale = std::min(width() / size.width, height() / size.height);
    if (!(scale > 0)) return std::nullopt;
    // A whole-pixel corner keeps every sprite on the device grid.
    return Fit{scale, std::round((width() - size.width * scale) / 2), std::round((height() - size.height * scale) / 2)};
}

std::optional<Point> SceneView::toScene(QPointF viewPoint) const {
    const std::optional<Fit> placement = fit();
    if (!placement) return std::nullopt;
    return Point{(viewPoint.x() - placement->left) / placement->scale,
                 scene_->size().height - (viewPoint.y() - placement->top) / placement->scale};
}

std::optional<QPointF> SceneView::fromScene(Point scenePoint) const {
    const std::optional<Fit> placement = fit();
    if (!placement) return std::nullopt;
    return QPointF(placement->left + scenePoint.x * placement->scale,
                   placement->top + (scene_->size().height - scenePoint.y) * placement->scale);
}

void SceneView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
    const std::optional<Fit> placement = fit();
    if (!placement) return;
    painter.translate(placement->left, placement->top);
    scene_->render(painter, placement->scale);
}

bool SceneView::event(QEvent* event) {
    const bool handled = QWidget::event(event);
    switch (event->type()) {
        case QEvent::Show:
        case QEvent::Hide:
            updateTicking();
            watchWindow();
            availabilityChanged();
            break;
        case QEvent::ParentChange:
            watchWindow();
            break;
        default:
            break;
    }
    return handled;
}

bool SceneView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == watchedWindow_ && event->type() == QEvent::Expose && isExposed() != exposed_) {
        exposed_ = isExposed();
        availabilityChanged();
    }
    return QWidget::eventFilter(watched, event);
}

void SceneView::watchWindow() {
    QWindow* current = window() ? window()->windowHandle() : nullptr;
    if (current == watchedWindow_) return;
    if (watchedWindow_) watchedWindow_->removeEventFilter(this);
    watchedWindow_ = current;
    if (current) current->installEventFilter(this);
    exposed_ = isExposed();
    availabilityChanged();
}

void SceneView::availabilityChanged() {
    if (onRenderAvailabilityChanged) onRenderAvailabilityChanged();
}

}  // namespace glim::sg
