/*
 * Declares the adapter through which render pacing reads one scene view's state and pauses,
 * restarts, reinserts or re-presents it, working from the sources handed over at construction.
 */
#pragma once

#include "GlimSceneGraph/Scene/Scene.hpp"
#include "GlimSceneGraph/View/SceneView.hpp"
#include "GlimSystem/Time/Clock.hpp"
#include "Tinyquarter/Office/RenderSurface.hpp"

#include <QPointer>

#include <functional>
#include <memory>

namespace glim::app {

// The office's scene view as its render pacing sees it. It stamps each frame the view steps.
// GUI thread only.
class SceneViewRenderSurface final : public RenderSurface {
public:
    struct Sources {
        // A QPointer turns null by itself when the view is destroyed, so this doesn't keep the
        // view alive and has to be tested before use.
        QPointer<sg::SceneView> view;
        std::shared_ptr<const Clock> clock;
        std::function<std::shared_ptr<sg::Scene>()> scene;
        std::function<bool()> sceneMotion;
        std::function<bool()> officeVisible;
    };

    explicit SceneViewRenderSurface(Sources sources);
    ~SceneViewRenderSurface() override;
    SceneViewRenderSurface(const SceneViewRenderSurface&) = delete;
    SceneViewRenderSurface& operator=(const SceneViewRenderSurface&) = delete;

    RenderSurfaceState state() const override;
    void setPaused(bool paused) override;
    void restartFrames() override;
    void reinsertView() override;
    void representScene() override;

private:
    Sources sources_;
    // Zero until a first tick is stored.
    std::chrono::nanoseconds lastRenderTick_{0};
};

}  // namespace glim::app
