#pragma once

#include "GlimSceneGraph/Geometry/Colour.hpp"
#include "GlimSceneGraph/Geometry/Point.hpp"
#include "GlimSceneGraph/Geometry/Size.hpp"
#include "GlimSceneGraph/Nodes/Node.hpp"

#include <QColor>
#include <QImage>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <vector>

class QPainter;
class QRegion;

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
// Change: every change to what a node draws (added, removed, moved, re-textured, re-tinted,
// shown, hidden, re-ordered) marks the scene frames the node's subtree covered before and
// covers after as damaged, until `takeDamage` hands them over; a change to the scene's own
// size or background damages everything. Actions say when they next change the picture, so
// a view can sleep until `nextChangeIn` and paint only the damage.
//
// Order: a node's z is its own plus its parents'. Drawing goes by that z, equal z in tree
// order (a parent before its children, children in the order they were added); `nodesAt` gives
// the reverse, front first.
struct PlacedNode;

class Scene : public Node {
public:
    explicit Scene(Size size);

    Size size() const { return size_; }
    void setSize(Size size);
    Colour backgroundColour() const { return background_; }
    void setBackgroundColour(Colour colour);
    bool isPaused() const { return paused_; }
    // Resuming counts as a change: actions are due again.
    void setPaused(bool paused);
    // Seconds of scene time: the sum of the updates while not paused.
    double time() const { return time_; }

    struct UpdateResult {
        // Whether anything is to be painted again, from this update or changes made since the
        // damage was last taken.
        bool changed = false;
        // Seconds of scene time until the next change an action makes; none when no action will.
        std::optional<double> nextChangeIn;
    };
    // A duration that is negative or not finite counts as 0.
    UpdateResult update(double seconds);
    // Seconds until the next change a running action makes (0 for one that changes the picture
    // continuously); none while paused or when no action will change anything.
    std::optional<double> nextChangeIn() const;

    // What changed since the damage was last taken, in scene space.
    struct Damage {
        bool everything = false;
        std::vector<Rect> rects;

        bool isEmpty() const { return !everything && rects.empty(); }
    };
    bool hasDamage() const { return damage_.everything || !damage_.rects.empty() || touched_; }
    Damage takeDamage();
    // Called once after the first change since the damage was last taken and when an action
    // starts, outside updates: the moment to wake a resting view.
    std::function<void()> onChange;

    // The nodes whose frames in scene space contain `point` (half-open), front first. Hidden
    // nodes and their subtrees are skipped; clear ones count.
    std::vector<std::shared_ptr<Node>> nodesAt(Point point) const;

    // Paints the scene into the device rectangle (0, 0, width × scale, height × scale) of
    // `painter`, background first, without smoothing.
    void render(QPainter& painter, double scale) const;
    // The scene drawn at a whole scale into a premultiplied image.
    QImage renderImage(int scale) const;
    // Paints only `region` (device pixels, as `render` lays them out) of the scene. The settled
    // bottom of the drawing order is drawn once into a kept image and copied from there; see
    // docs for which nodes count as settled.
    // `underlay` is what the painter holds under the scene (the view's black), so copies from
    // the kept image give the very pixels a full paint over it gives.
    void renderRegion(QPainter& painter, double scale, const QRegion& region, QColor underlay);

private:
    friend class Node;
    struct Due;
    struct StaticLayer;

    void noteChange(Node& node);
    void noteAdded(Node& node);
    void noteReorder();
    void noteActionStarted();
    void notifyChange();
    void everythingChanged();
    void buildStaticLayer(const std::vector<PlacedNode>& order, double scale, QColor underlay);
    template <typename Wanted>
    void paintPlaced(QPainter& painter, double scale, std::span<const PlacedNode> order, std::size_t from,
                     const Wanted& wanted) const;

    void runDueSteps(double target, std::uint64_t update);
    void catchUpAll(double moment, std::uint64_t update);
    Due earliestStep(std::uint64_t update) const;

    Size size_;
    Colour background_ = Colour::black();
    bool paused_ = false;
    double time_ = 0;
    std::uint64_t updates_ = 0;
    bool inUpdate_ = false;
    Damage damage_;
    // Nodes changed since the damage was last taken carry this round; their frames as they are
    // then are damaged too.
    std::uint64_t damageRound_ = 1;
    bool touched_ = false;
    bool notified_ = false;
    std::shared_ptr<StaticLayer> staticLayer_;
    // The drawing order kept from the last paint, good while no change could alter it.
    std::vector<Node*> drawingOrder_;
    std::uint64_t reorderRound_ = 1;
    std::uint64_t drawingOrderRound_ = 0;
    std::uint64_t staticLayerStamp_ = 0;
};

}  // namespace glim::sg
