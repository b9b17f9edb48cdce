#pragma once

#include "GlimSceneGraph/Geometry/Colour.hpp"
#include "GlimSceneGraph/Geometry/Point.hpp"
#include "GlimSceneGraph/Geometry/Size.hpp"
#include "GlimSceneGraph/Nodes/Node.hpp"

#include <QImage>

#include <cstdint>
#include <memory>
#include <vector>

class QPainter;

namespace glim::sg {

// The root of a node tree, with its own clock. Scene space runs from (0, 0) at the bottom left
// to `size`; drawing and hit tests cover the whole tree, cropped to that rectangle when drawn.
//
// Time: `update(seconds)` moves `time()` on, unless paused, and takes every action step at its
// own moment in between, in time order across the whole tree (ties in tree order). A function
// run by an action sees `time()` of its own moment, and whatever it starts runs from that
// moment for the rest of the update, so one update of 1 s ends like sixty of 1/60 s. Functions
// may add or remove any node or action, their own included; a function that pauses the scene
// stops the update at its moment.
//
// Order: a node's z is its own plus its parents'. Drawing goes by that z, equal z in tree
// order (a parent before its children, children in the order they were added); `nodesAt` gives
// the reverse, front first.
class Scene : public Node {
public:
    explicit Scene(Size size);

    Size size() const { return size_; }
    void setSize(Size size) { size_ = size; }
    Colour backgroundColour() const { return background_; }
    void setBackgroundColour(Colour colour) { background_ = colour; }
    bool isPaused() const { return paused_; }
    void setPaused(bool paused) { paused_ = paused; }
    // Seconds of scene time: the sum of the updates while not paused.
    double time() const { return time_; }

    // A duration that is negative or not finite counts as 0.
    void update(double seconds);

    // The nodes whose frames in scene space contain `point` (half-open), front first. Hidden
    // nodes and their subtrees are skipped; clear ones count.
    std::vector<std::shared_ptr<Node>> nodesAt(Point point) const;

    // Paints the scene into the device rectangle (0, 0, width × scale, height × scale) of
    // `painter`, background first, without smoothing.
    void render(QPainter& painter, double scale) const;
    // The scene drawn at a whole scale into a premultiplied image.
    QImage renderImage(int scale) const;

private:
    struct Due;

    void runDueSteps(double target, std::uint64_t update);
    void catchUpAll(double moment, std::uint64_t update);
    Due earliestStep(std::uint64_t update) const;

    Size size_;
    Colour background_ = Colour::black();
    bool paused_ = false;
    double time_ = 0;
    std::uint64_t updates_ = 0;
};

}  // namespace glim::sg
