#pragma once

#include <chrono>
#include <optional>
#include <string>

namespace glim::app {

// What the office's render pacing sees of the view that draws the scene at one moment.
struct RenderSurfaceState {
    struct Frame {
        int x = 0;
        int y = 0;
        int width = 0;
        int height = 0;

        bool operator==(const Frame&) const = default;
    };

    bool officeVisible = false;
    bool hasScene = false;
    bool sceneMotion = false;
    bool scenePaused = true;
    bool hasView = false;
    bool viewPaused = true;
    bool viewPresentsScene = false;
    // True without a view.
    bool viewHidden = true;
    // The view's size; none without a view.
    std::optional<Frame> viewBounds;
    bool inWindow = false;
    bool windowVisible = false;
    // Shown, exposed and not minimised: X11 tells no more of a covered window.
    bool occlusionVisible = false;
    bool onActiveWorkspace = false;
    // The window's screen; none without a window or screen.
    std::optional<std::string> screenName;
    // In global coordinates; none without a window.
    std::optional<Frame> windowFrame;
    // When the view last stepped a frame, on the monotonic clock.
    std::chrono::nanoseconds lastRenderTick{0};
    // When the view's next frame is due, on the monotonic clock; zero when none is.
    std::chrono::nanoseconds nextFrameDue{0};
    // Running, but with no frame due: nothing in the scene will change until told.
    bool viewResting = false;

    bool operator==(const RenderSurfaceState&) const = default;
};

// The view the office's scene is drawn in, as its render pacing drives it. GUI thread only.
class RenderSurface {
public:
    virtual ~RenderSurface() = default;

    virtual RenderSurfaceState state() const = 0;
    // Pauses or resumes both the view and the scene.
    virtual void setPaused(bool paused) = 0;
    // The repairs of a view that stopped stepping frames, mildest first.
    virtual void restartFrames() = 0;
    // Does nothing for a view without a parent.
    virtual void reinsertView() = 0;
    // Does nothing without a scene.
    virtual void representScene() = 0;
};

}  // namespace glim::app
