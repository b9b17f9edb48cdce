#pragma once

#include "GlimSceneGraph/Geometry/Point.hpp"
#include "GlimSceneGraph/Scene/Scene.hpp"
#include "GlimSystem/Time/Clock.hpp"

#include <QPointF>
#include <QPointer>
#include <QRegion>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace glim::sg {

// A widget that shows one scene, fitted to the widget with its proportions kept and centred,
// and steps it frame by frame while it is shown, not paused and has a scene. Each frame updates
// the scene by the time the clock says passed since the last one (time spent hidden or paused
// never counts), calls `onRenderTick` and repaints only what the scene marks as damaged. The
// view then sleeps on one single-shot timer until the scene's next change is due (never
// sooner than the preferred rate allows), or for good while nothing will change; a change
// made to the scene from outside, or `requestRender`, wakes it at once. The view's pause is
// its own, apart from the scene's. GUI thread only.
class SceneView : public QWidget {
public:
    explicit SceneView(std::shared_ptr<const Clock> clock, QWidget* parent = nullptr);
    ~SceneView() override;

    // Shows `scene`, or nothing with null.
    void present(std::shared_ptr<Scene> scene);
    const std::shared_ptr<Scene>& scene() const { return scene_; }

    bool isPaused() const { return paused_; }
    void setPaused(bool paused);
    int preferredFramesPerSecond() const { return framesPerSecond_; }
    // Rates below 1 count as 1.
    void setPreferredFramesPerSecond(int framesPerSecond);
    // Whether frames may come: shown, not paused, with a scene.
    bool isTicking() const;
    // When the next frame is due on the clock; none while resting or not ticking.
    std::optional<std::chrono::nanoseconds> nextFrameDue() const { return nextFrameDue_; }
    // Steps a frame as soon as the event loop turns.
    void requestRender();
    // The widget pixels the last frame repainted.
    const QRegion& lastDamage() const { return lastDamage_; }
    // Whether the window showing the view is exposed on screen; covered or minimised windows
    // are not, which is how this desktop reports occlusion.
    bool isExposed() const;

    // Called after every frame's update, before it is painted.
    std::function<void()> onRenderTick;
    // Called when the view comes into another window, is shown or hidden, or its window's
    // exposure changes.
    std::function<void()> onRenderAvailabilityChanged;

    // One frame, as the timer gives it; does nothing while the view is not ticking.
    void advanceFrame();

    // Between widget points (y down) and scene points (y up); none without a scene of some size.
    std::optional<Point> toScene(QPointF viewPoint) const;
    std::optional<QPointF> fromScene(Point scenePoint) const;

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    struct Fit {
        double scale;
        double left;
        double top;
    };

    std::optional<Fit> fit() const;
    void updateTicking();
    void sleepFor(std::optional<double> seconds);
    QRegion damageRegion(const Scene::Damage& damage) const;
    void watchScene(const std::shared_ptr<Scene>& scene);
    void watchWindow();
    void availabilityChanged();

    std::shared_ptr<const Clock> clock_;
    std::shared_ptr<Scene> scene_;
    QTimer timer_;
    QPointer<QWindow> watchedWindow_;
    std::optional<std::chrono::nanoseconds> lastFrame_;
    std::optional<std::chrono::nanoseconds> nextFrameDue_;
    QRegion lastDamage_;
    int framesPerSecond_ = 60;
    bool paused_ = false;
    bool exposed_ = false;
};

}  // namespace glim::sg
