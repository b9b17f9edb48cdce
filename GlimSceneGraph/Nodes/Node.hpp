#pragma once

#include "GlimSceneGraph/Actions/Action.hpp"
#include "GlimSceneGraph/Actions/RunningAction.hpp"
#include "GlimSceneGraph/Geometry/Point.hpp"
#include "GlimSceneGraph/Geometry/Rect.hpp"
#include "GlimSceneGraph/Geometry/Transform.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class QPainter;

namespace glim::sg {

class Scene;
struct PaintContext;

// A node of the scene tree. A parent owns its children (shared, so callers may keep the nodes
// they made); removing a node takes its subtree with it. A node maps its own space into its
// parent's by its scale (−1 mirrors about the node's position, which is where a sprite's anchor
// sits) and then its position. Alpha multiplies into the children, z adds up along the parents,
// and a hidden node hides its subtree. Actions run only while the node is in a scene that is
// not paused. GUI thread only.
class Node {
public:
    Node();
    virtual ~Node();
    Node(const Node&) = delete;
    Node& operator=(const Node&) = delete;

    const std::string& name() const { return name_; }
    void setName(std::string name) { name_ = std::move(name); }
    Point position() const { return position_; }
    void setPosition(Point position) { change(position_, position); }
    double zPosition() const { return z_; }
    void setZPosition(double z) {
        if (change(z_, z)) reordered();
    }
    double alpha() const { return alpha_; }
    void setAlpha(double alpha) {
        if (change(alpha_, alpha)) reordered();
    }
    double xScale() const { return xScale_; }
    void setXScale(double scale) { change(xScale_, scale); }
    double yScale() const { return yScale_; }
    void setYScale(double scale) { change(yScale_, scale); }
    bool isHidden() const { return hidden_; }
    void setHidden(bool hidden) {
        if (change(hidden_, hidden)) reordered();
    }

    // Takes `child` from its old parent first. Throws std::invalid_argument for a null child,
    // for this node itself and for one of its ancestors (a tree has no cycles).
    void addChild(std::shared_ptr<Node> child);
    // Safe from the node's own actions: the node lives on until the action step returns.
    void removeFromParent();
    void removeAllChildren();
    // Takes out every child that `drop` picks in one pass, keeping the others in order:
    // removing many of a long list of children one by one searches the list for each.
    void removeChildren(const std::function<bool(const Node&)>& drop);
    const std::vector<std::shared_ptr<Node>>& children() const { return children_; }
    // The first direct child of that name, or null.
    std::shared_ptr<Node> childNamed(std::string_view name) const;
    Node* parent() const { return parent_; }
    // The scene at the root of this node's tree, or null while the tree has none.
    Scene* scene() const;

    // Starts `action` under `key`, replacing (and stopping) the one that ran under it.
    void run(Action action, std::string key);
    void removeAction(std::string_view key);
    void removeAllActions();
    // The action running under `key`, or null. See RunningAction for how long it stays valid.
    RunningAction* action(std::string_view key) const;
    bool hasActions() const { return !actions_.empty(); }

    // This node's own transform: scale, then position.
    Transform transform() const { return {xScale_, yScale_, position_.x, position_.y}; }
    // From this node's space into the scene's (the root's parent space).
    Transform transformToScene() const;
    // The frame of what the node draws, in its parent's space; a node that draws nothing has an
    // empty frame at its position.
    Rect frame() const;
    Rect frameInScene() const;

    // What the node draws, in its own space; none for a node that draws nothing.
    virtual std::optional<Rect> contentRect() const { return std::nullopt; }
    virtual void paint(QPainter&, const PaintContext&) const {}

protected:
    // Tells the scene, before the change, that what this node draws is about to change, so the
    // pixels it covers now and those it will cover are painted again.
    void willChange();
    // Whether the value was another.
    template <typename Value>
    bool change(Value& field, const Value& value) {
        if (field == value) return false;
        willChange();
        field = value;
        return true;
    }
    // What is drawn, or in which order, may differ: z, alpha, hiding or the tree changed.
    void reordered();

private:
    friend class Scene;

    void resyncActions(double sceneTime);
    void dropFinished(const std::shared_ptr<RunningAction>& action);

    std::string name_;
    Point position_;
    double z_ = 0;
    double alpha_ = 1;
    double xScale_ = 1;
    double yScale_ = 1;
    bool hidden_ = false;
    Node* parent_ = nullptr;
    // A scene points here at itself, so finding the scene at a root needs no dynamic cast
    // (every added child and every action step asks).
    Scene* asScene_ = nullptr;
    std::vector<std::shared_ptr<Node>> children_;
    std::vector<std::pair<std::string, std::shared_ptr<RunningAction>>> actions_;
    // The scene's damage round in which this node last changed, and the cached static layer
    // this node was drawn into; see Scene.
    std::uint64_t changedInRound_ = 0;
    std::uint64_t cachedInLayer_ = 0;
};

}  // namespace glim::sg
