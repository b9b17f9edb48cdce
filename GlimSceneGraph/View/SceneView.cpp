/*
 * Drives a scene from a single-shot timer and paints it scaled and centred in a widget. A change
 * in the scene or a request starts the timer at zero; advanceFrame then updates the scene, turns
 * its damage into widget pixels for Qt to repaint, and sets the timer for the next change.
 * lastFrame_ is the start of the time step and is dropped whenever ticking stops. Painting and
 * both point conversions share the placement that fit works out, so they agree on where the scene
 * lies.
 */
#include "GlimSceneGraph/View/SceneView.hpp"

#include "GlimSceneGraph/Rendering/DamageRect.hpp"
#include "GlimSceneGraph/Threading/GuiThread.hpp"

#include <QEvent>
#include <QPaintEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace glim::sg {

SceneView::SceneView(std::shared_ptr<const Clock> clock, QWidget* parent)
    : QWidget(parent), clock_(std::move(clock)) {
    assertGuiThread();
    timer_.setTimerType(Qt::PreciseTimer);
    timer_.setSingleShot(true);
    connect(&timer_, &QTimer::timeout, this, [this] { advanceFrame(); });
}

SceneView::~SceneView() {
    // The window and the scene can both outlive the view, and each holds a way back to it: the
    // event filter and the callback that captures `this`.
    if (watchedWindow_) watchedWindow_->removeEventFilter(this);
    if (scene_) scene_->onChange = nullptr;
}

void SceneView::present(std::shared_ptr<Scene> scene) {
    assertGuiThread();
    // Cleared before the new callback is set, so presenting the same scene again still leaves it
    // connected.
    if (scene_) scene_->onChange = nullptr;
    scene_ = std::move(scene);
    if (scene_) {
        scene_->onChange = [this] { requestRender(); };
        // The whole view is painted now; what changed before is in that picture.
        scene_->takeDamage();
    }
    lastFrame_.reset();
    updateTicking();
    requestRender();
    update();
}

void SceneView::requestRender() {
    if (!isTicking()) return;
    // Replaces whatever longer sleep was running; start on an active QTimer restarts it.
    nextFrameDue_ = clock_->monotonic();
    timer_.start(0);
}

void SceneView::setPaused(bool paused) {
    assertGuiThread();
    paused_ = paused;
    updateTicking();
}

void SceneView::setPreferredFramesPerSecond(int framesPerSecond) {
    // Read when the next sleep is worked out; a sleep already under way keeps its due time.
    framesPerSecond_ = std::max(framesPerSecond, 1);
}

bool SceneView::isTicking() const {
    return scene_ && !paused_ && isVisible();
}

bool SceneView::isExposed() const {
    const QWidget* top = window();
    const QWindow* handle = top ? top->windowHandle() : nullptr;
    return handle && handle->isExposed();
}

void SceneView::updateTicking() {
    if (!isTicking()) {
        timer_.stop();
        lastFrame_.reset();
        nextFrameDue_.reset();
        return;
    }
    // Set only when missing: a view that was already ticking keeps its time step, while one shown
    // after ten hidden seconds starts from now.
    if (!lastFrame_) lastFrame_ = clock_->monotonic();
    if (!timer_.isActive()) requestRender();
}

void SceneView::sleepFor(std::optional<double> seconds) {
    if (!seconds || !isTicking()) {
        timer_.stop();
        nextFrameDue_.reset();
        return;
    }
    using namespace std::chrono;
    const double wait = std::max(*seconds, 1.0 / framesPerSecond_);
    const nanoseconds now = clock_->monotonic();
    // Counted from the start of the frame, so its own work is not added to the interval: at 60
    // frames a second, a frame that took 5 ms leaves 11.67 ms, and the timer gets 12. A due time
    // already past becomes 0.
    nextFrameDue_ = lastFrame_.value_or(now) + duration_cast<nanoseconds>(duration<double>(wait));
    // Rounded up: waking a hair early finds the change not yet due and costs a frame more.
    const double milliseconds = std::ceil(duration<double, std::milli>(*nextFrameDue_ - now).count());
    timer_.start(static_cast<int>(std::clamp(milliseconds, 0.0, 1e9)));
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
    // If the callback presented another scene, present has already asked for its paint and its
    // first frame; going on would put the old scene's sleep in their place.
    if (scene_ != scene) return;
    lastDamage_ = damageRegion(scene->takeDamage());
    if (!lastDamage_.isEmpty()) update(lastDamage_);
    // Comes last, so it overrides a wake-up requested earlier in this frame.
    sleepFor(scene->nextChangeIn());
}

QRegion SceneView::damageRegion(const Scene::Damage& damage) const {
    const std::optional<Fit> placement = fit();
    if (damage.isEmpty() || !placement) return {};
    if (damage.everything) return rect();
    // The casts lose nothing, as fit rounds the corner to whole pixels.
    QRegion region = sg::damageRegion(damage.rects, placement->scale, scene_->size().height)
                         .translated(static_cast<int>(placement->left), static_cast<int>(placement->top)) &
                     rect();
    // Many small rectangles cost more to clip to than their bounding box.
    qint64 area = 0;
    // Summed in 64 bits. In an 800 × 600 view, damage of more than 240,000 pixels falls back to
    // its bounding box.
    for (const QRect& part : region) area += static_cast<qint64>(part.width()) * part.height();
    if (region.rectCount() > 16 || area * 2 > static_cast<qint64>(width()) * height())
        return region.boundingRect();
    return region;
}

std::optional<SceneView::Fit> SceneView::fit() const {
    if (!scene_) return std::nullopt;
    const Size size = scene_->size();
    // Written as a negated comparison so that NaN is refused along with zero and negative sizes.
    if (!(size.width > 0) || !(size.height > 0)) return std::nullopt;
    // The tighter side decides: a 100 × 100 scene in a 400 × 300 view gets scale 3, left 50 and
    // top 0.
    const double scale = std::min(width() / size.width, height() / size.height);
    if (!(scale > 0)) return std::nullopt;
    // A whole-pixel corner keeps every sprite on the device grid.
    return Fit{scale, std::round((width() - size.width * scale) / 2),
               std::round((height() - size.height * scale) / 2)};
}

std::optional<Point> SceneView::toScene(QPointF viewPoint) const {
    const std::optional<Fit> placement = fit();
    if (!placement) return std::nullopt;
    // With that placement, view point (50, 300) becomes (0, 100 - 300 / 3), the scene's bottom
    // left corner.
    return Point{(viewPoint.x() - placement->left) / placement->scale,
                 scene_->size().height - (viewPoint.y() - placement->top) / placement->scale};
}

std::optional<QPointF> SceneView::fromScene(Point scenePoint) const {
    const std::optional<Fit> placement = fit();
    if (!placement) return std::nullopt;
    return QPointF(placement->left + scenePoint.x * placement->scale,
                   placement->top + (scene_->size().height - scenePoint.y) * placement->scale);
}

void SceneView::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    const QRegion region = event->region();
    painter.setClipRegion(region);
    const std::optional<Fit> placement = fit();
    if (!placement) {
        painter.fillRect(rect(), Qt::black);
        return;
    }
    const QPoint corner(static_cast<int>(placement->left), static_cast<int>(placement->top));
    const Size size = scene_->size();
    // Rounded up, so a partly covered last column or row counts as scene and not as border.
    const QRect sceneArea(corner, QSize(static_cast<int>(std::ceil(size.width * placement->scale)),
                                        static_cast<int>(std::ceil(size.height * placement->scale))));
    for (const QRect& outside : region.subtracted(sceneArea)) painter.fillRect(outside, Qt::black);
    painter.translate(corner);
    // The painter's origin now lies at the scene's corner, so the region is shifted back by the
    // same amount.
    scene_->renderRegion(painter, placement->scale, region.translated(-corner), Qt::black);
}

bool SceneView::event(QEvent* event) {
    const bool handled = QWidget::event(event);
    switch (event->type()) {
        case QEvent::Show:
        case QEvent::Hide:
            updateTicking();
            // A top-level widget often gets its native window only when first shown, so Show looks
            // for it as well as ParentChange. If it is new, the availability callback runs twice
            // for this one event.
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
    // Expose events also arrive when only part of a window needs painting; comparing with the
    // stored state reports real changes alone.
    if (watched == watchedWindow_ && event->type() == QEvent::Expose && isExposed() != exposed_) {
        exposed_ = isExposed();
        availabilityChanged();
    }
    return QWidget::eventFilter(watched, event);
}

void SceneView::watchWindow() {
    QWindow* current = window() ? window()->windowHandle() : nullptr;
    if (current == watchedWindow_) return;
    // The QPointer turns null when the window is destroyed, so no filter is removed from a dead
    // object.
    if (watchedWindow_) watchedWindow_->removeEventFilter(this);
    watchedWindow_ = current;
    if (current) current->installEventFilter(this);
    // Brought up to date here so that the next Expose is compared with this window's state, not
    // the previous one's.
    exposed_ = isExposed();
    availabilityChanged();
}

void SceneView::availabilityChanged() {
    if (onRenderAvailabilityChanged) onRenderAvailabilityChanged();
}

}  // namespace glim::sg
