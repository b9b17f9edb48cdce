/*
 * Decides when the office draws and revives it when frames stop coming. requestRender() reads the
 * surface's state and sets the pulse, which pauses or unpauses the surface through setPaused().
 * While the pulse is continuous a watchdog calls checkStall(), which tries a stronger kick on each
 * tick until frames return or the kicks run out.
 */
#include "Tinyquarter/Office/OfficeRenderPacing.hpp"

#include "GlimSystem/Log/Log.hpp"

#include <fmt/format.h>

#include <algorithm>

namespace glim::app {

namespace {

const sys::Log log("render");

std::string size(const std::optional<RenderSurfaceState::Frame>& frame) {
    return frame ? fmt::format("{{{}, {}}}", frame->width, frame->height) : "-";
}

std::string rectangle(const std::optional<RenderSurfaceState::Frame>& frame) {
    // Doubled braces print as single ones, so x 0, y 0, width 640, height 480 gives {{0, 0}, {640,
    // 480}}.
    return frame ? fmt::format("{{{{{}, {}}}, {{{}, {}}}}}", frame->x, frame->y, frame->width, frame->height)
                 : "-";
}

}  // namespace

OfficeRenderPacing::OfficeRenderPacing(RenderSurface& surface, desktop::UiTimers& timers,
                                       std::shared_ptr<const Clock> clock)
    : surface_(surface),
      clock_(std::move(clock)),
      pulse_(timers, [this](bool paused) { setPaused(paused); }),
      timers_(timers) {}

void OfficeRenderPacing::keepWatch() {
    if (pulse_.isContinuous()) {
        if (!watchdog_) watchdog_ = timers_.repeating(watchdogInterval, [this] { checkStall(); });
        return;
    }
    if (!watchdog_) return;
    stallKickStage_ = 0;
    // Releasing a timer inside its own tick would destroy it under its caller: let a moment pass.
    if (checkingStall_) {
        watchdogRelease_ = timers_.once(0, [this] {
            // Asked again because the pulse may have become continuous since, and then the
            // watchdog is still wanted.
            if (!pulse_.isContinuous()) watchdog_.reset();
        });
    } else {
        watchdog_.reset();
    }
}

void OfficeRenderPacing::setPaused(bool paused) {
    const RenderSurfaceState state = surface_.state();
    if (!state.hasView || state.viewPaused != paused) log.notice("setPaused {}", paused);
    surface_.setPaused(paused);
}

bool OfficeRenderPacing::available(const RenderSurfaceState& state) const {
    if (!state.hasView) return false;
    // The override replaces the window, occlusion and size tests, but a view must exist either
    // way.
    if (override_) return override_();
    return state.inWindow && state.windowVisible && state.occlusionVisible && !state.viewHidden &&
           state.viewBounds && state.viewBounds->width > 0 && state.viewBounds->height > 0;
}

bool OfficeRenderPacing::surfaceAvailable() const {
    return available(surface_.state());
}

bool OfficeRenderPacing::gate(const RenderSurfaceState& state) const {
    return state.officeVisible && available(state) && state.hasScene;
}

// Three cases: a closed gate holds the pulse off, a moving scene holds it on, and a still scene
// gets a single pulse. keepWatch() comes last because it reads the pulse's new state.
void OfficeRenderPacing::requestRender() {
    const RenderSurfaceState state = surface_.state();
    logDecision(state);
    if (!gate(state))
        pulse_.hold(false, true);
    else if (state.sceneMotion)
        pulse_.hold(true, false);
    else
        pulse_.pulse();
    keepWatch();
}

void OfficeRenderPacing::logDecision(const RenderSurfaceState& state) {
    const bool win = state.inWindow;
    std::string line = fmt::format(
        "visible={} scene={} motion={} win={} winVisible={} occlusionVisible={} onActiveSpace={} screen={} "
        "viewHidden={} viewSize={} frame={} gate={}",
        state.officeVisible, state.hasScene, state.hasScene && state.sceneMotion, win,
        win && state.windowVisible, win && state.occlusionVisible, win && state.onActiveWorkspace,
        win && state.screenName.has_value(), !state.hasView || state.viewHidden,
        state.hasView ? size(state.viewBounds) : "-", win ? rectangle(state.windowFrame) : "-", gate(state));
    // Requests can come often, so a line is logged only when it differs from the last one.
    if (line == lastDecisionLog_) return;
    lastDecisionLog_ = std::move(line);
    log.notice("{}", lastDecisionLog_);
}

void OfficeRenderPacing::checkStall() {
    checkingStall_ = true;
    // Clears the flag on every way out. keepWatch() relies on it, both when called below and when
    // reached through requestRender().
    struct Done {
        bool& flag;
        ~Done() { flag = false; }
    } done{checkingStall_};
    const RenderSurfaceState state = surface_.state();
    if (!state.hasView || !pulse_.isContinuous()) {
        stallKickStage_ = 0;
        keepWatch();
        return;
    }
    // A view sleeps until its scene's next change: it stalls only when that moment has long
    // passed without a frame, and a view with nothing due cannot stall.
    const std::chrono::nanoseconds expected = std::max(state.lastRenderTick, state.nextFrameDue);
    const double elapsed =
        state.viewResting ? 0 : std::chrono::duration<double>(clock_->monotonic() - expected).count();
    if (elapsed <= stallSeconds) {
        if (stallKickStage_ >= 1) {
            log.notice("stall: revived after kick stage {}", stallKickStage_);
            // Back to the start, so a later stall begins with the mildest kick.
            stallKickStage_ = 0;
        }
        return;
    }
    log.notice(
        "stall: no frame for {:.1f}s viewPaused={} scenePaused={} gate={} occlusionVisible={} screen={} "
        "viewScene={} "
        "stage={}",
        elapsed, state.viewPaused, !state.hasScene || state.scenePaused,
        state.officeVisible && available(state), state.inWindow && state.occlusionVisible,
        state.inWindow ? state.screenName.value_or("-") : "-", state.viewPresentsScene, stallKickStage_);
    // Stages 0, 1 and 2 each get one kick. At 3 the stall is still logged on each tick, but
    // nothing more is tried until the stage is reset.
    if (stallKickStage_ > 2) return;
    const int stage = stallKickStage_++;
    switch (stage) {
        case 0:
            log.notice("stall: kick 1 — pause/unpause");
            surface_.restartFrames();
            break;
        case 1:
            log.notice("stall: kick 2 — reattach view to window");
            surface_.reinsertView();
            requestRender();
            break;
        default:
            log.notice("stall: kick 3 — re-present scene");
            if (state.hasScene) {
                surface_.representScene();
                // Holds the pulse off first, so that requestRender() starts it anew for the scene
                // just presented.
                pulse_.hold(false, true);
                requestRender();
            }
            break;
    }
}

}  // namespace glim::app
