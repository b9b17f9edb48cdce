/*
 * Reports the state of the scene's view, scene and window as one snapshot, and carries out the
 * pauses and repairs asked of them. The view's tick callback records the time of the latest frame,
 * which the next snapshot hands on. View and scene are looked up afresh on each call, as either
 * may be absent.
 */
#include "Tinyquarter/Office/SceneViewRenderSurface.hpp"

#include <QScreen>
#include <QWindow>

#include <algorithm>

namespace glim::app {

namespace {

RenderSurfaceState::Frame frame(const QRect& rect) {
    return {rect.x(), rect.y(), rect.width(), rect.height()};
}

}  // namespace

SceneViewRenderSurface::SceneViewRenderSurface(Sources sources) : sources_(std::move(sources)) {
    if (sources_.view)
        sources_.view->onRenderTick = [this] { lastRenderTick_ = sources_.clock->monotonic(); };
}

SceneViewRenderSurface::~SceneViewRenderSurface() {
    // The callback captures this surface, so it must be cleared before a view that lives on can
    // tick again.
    if (sources_.view) sources_.view->onRenderTick = nullptr;
}

RenderSurfaceState SceneViewRenderSurface::state() const {
    RenderSurfaceState state;
    state.officeVisible = sources_.officeVisible();
    const std::shared_ptr<sg::Scene> scene = sources_.scene();
    state.hasScene = scene != nullptr;
    state.sceneMotion = scene && sources_.sceneMotion();
    state.scenePaused = !scene || scene->isPaused();
    state.lastRenderTick = lastRenderTick_;
    const sg::SceneView* view = sources_.view.data();
    // Without a view, the remaining fields keep their defaults: hidden, paused, no bounds and no
    // window.
    if (view == nullptr) return state;
    state.hasView = true;
    state.viewPaused = view->isPaused();
    state.viewPresentsScene = view->scene() != nullptr;
    // isVisible() also counts hidden ancestors, so a shown view in a hidden window is reported as
    // hidden.
    state.viewHidden = !view->isVisible();
    state.viewBounds = RenderSurfaceState::Frame{0, 0, view->width(), view->height()};
    state.nextFrameDue = view->nextFrameDue().value_or(std::chrono::nanoseconds{0});
    state.viewResting = view->isTicking() && !view->nextFrameDue();
    const QWidget* top = view->window();
    const QWindow* handle = top->windowHandle();
    // A top-level widget has no window handle until its native window is created; until then it
    // counts as not in a window.
    if (handle == nullptr) return state;
    state.inWindow = true;
    state.windowVisible = top->isVisible();
    const bool exposed = handle->isExposed() && !(top->windowState() & Qt::WindowMinimized);
    state.occlusionVisible = state.windowVisible && exposed;
    state.onActiveWorkspace = exposed;
    if (const QScreen* screen = handle->screen()) state.screenName = screen->name().toStdString();
    state.windowFrame = frame(top->geometry());
    return state;
}

void SceneViewRenderSurface::setPaused(bool paused) {
    if (sources_.view) sources_.view->setPaused(paused);
    if (const std::shared_ptr<sg::Scene> scene = sources_.scene()) scene->setPaused(paused);
}

void SceneViewRenderSurface::restartFrames() {
    if (sources_.view) {
        // Pausing first makes the resume a real change even for a view that already counts as
        // running. Both view and scene end up running, whatever they were before.
        sources_.view->setPaused(true);
        sources_.view->setPaused(false);
    }
    if (const std::shared_ptr<sg::Scene> scene = sources_.scene()) scene->setPaused(false);
}

void SceneViewRenderSurface::reinsertView() {
    sg::SceneView* view = sources_.view.data();
    QWidget* parent = view ? view->parentWidget() : nullptr;
    if (parent == nullptr) return;
    // Taken as a copy, since setParent() below changes the parent's own list.
    const QObjectList siblings = parent->children();
    const auto at = std::find(siblings.begin(), siblings.end(), view);
    if (at == siblings.end()) return;
    // Children are kept in stacking order, so the next widget among them marks the view's place;
    // other objects are skipped. Among A, view, a timer and B, that is B.
    QWidget* following = nullptr;
    for (auto next = at + 1; next != siblings.end() && following == nullptr; ++next)
        if ((*next)->isWidgetType()) following = static_cast<QWidget*>(*next);
    const QRect geometry = view->geometry();
    // Read before the move, because setParent() hides the widget. isHidden() tells the view's own
    // setting, even while an ancestor is hidden.
    const bool shown = !view->isHidden();
    view->setParent(nullptr);
    view->setParent(parent);
    view->setGeometry(geometry);
    // Reparenting puts the view on top of its siblings, so it is moved back under the one that
    // followed it.
    if (following != nullptr)
        view->stackUnder(following);
    else
        view->raise();
    view->setVisible(shown);
}

void SceneViewRenderSurface::representScene() {
    sg::SceneView* view = sources_.view.data();
    const std::shared_ptr<sg::Scene> scene = sources_.scene();
    if (view == nullptr || !scene) return;
    // Letting go of the scene first makes the view take it up anew; the local pointer keeps the
    // scene alive in between.
    view->present(nullptr);
    view->present(scene);
}

}  // namespace glim::app
