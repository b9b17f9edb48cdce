#pragma once

#include <functional>
#include <map>
#include <memory>
#include <utility>

#include <QImage>
#include <QRectF>
#include <QSize>

class QPainter;

namespace glim::app {

// A picture drawn by a function at whatever size it is shown: the function paints in the
// image's logical points (top-left origin) and is run at the target's device size with smoothing
// off, so pixel art stays sharp at any scale. Immutable and shared; its identity is its shared
// state. Each rendered size is kept (GUI thread only).
class PixelImage {
public:
    using Drawing = std::function<void(QPainter&)>;

    PixelImage(QSize size, Drawing drawing);
    // A sheet crop shown one pixel per point.
    static PixelImage fromImage(QImage image);

    QSize size() const { return state_->size; }
    // The picture at `deviceSize` pixels, rendered once per size.
    const QImage& rendered(QSize deviceSize) const;
    // The picture at its own size, one pixel per point.
    const QImage& pixels() const { return rendered(size()); }
    // Draws into `target` (in the painter's points) at the painter device's pixel ratio.
    void draw(QPainter& painter, const QRectF& target, double opacity = 1.0) const;

    const void* identity() const { return state_.get(); }
    std::shared_ptr<const void> keepAlive() const { return state_; }
    bool operator==(const PixelImage& other) const { return state_ == other.state_; }

private:
    struct State {
        QSize size;
        Drawing drawing;
        mutable std::map<std::pair<int, int>, QImage> renders;
    };
    std::shared_ptr<State> state_;
};

}  // namespace glim::app
