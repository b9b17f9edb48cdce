/*
 * Keeps the node tree and each node's keyed actions consistent, and tells the scene at the root
 * what changes. Removal reports to the scene while the node is still linked, because scene() finds
 * it by walking `parent_` upwards; adding links first and reports afterwards. An action being
 * removed has `alive_` cleared before it is erased, which a step in progress sees through its
 * StepContext.
 */
#include "GlimSceneGraph/Nodes/Node.hpp"

#include "GlimSceneGraph/Scene/Scene.hpp"
#include "GlimSceneGraph/Threading/GuiThread.hpp"

#include <algorithm>
#include <stdexcept>

namespace glim::sg {

Node::Node() {
    assertGuiThread();
}

Node::~Node() {
    // Callers may still share a child, so its raw parent pointer must not outlive this node.
    for (const auto& child : children_) child->parent_ = nullptr;
    for (const auto& entry : actions_) entry.second->alive_ = false;
}

void Node::addChild(std::shared_ptr<Node> child) {
    assertGuiThread();
    if (!child) throw std::invalid_argument("a scene node cannot add a null child");
    if (child->asScene_) throw std::invalid_argument("a scene is always a root");
    // Starting at this node refuses both the node itself and its ancestors. The checks come before
    // any change, so a throw leaves both trees as they were.
    for (const Node* ancestor = this; ancestor; ancestor = ancestor->parent_)
        if (ancestor == child.get())
            throw std::invalid_argument("a scene node cannot become its own descendant");
    // Adding a child again to the same parent keeps its place among its siblings.
    if (child->parent_ == this) return;
    child->removeFromParent();
    child->parent_ = this;
    // The reference is taken before `child` is moved into the list and becomes null.
    Node& added = *child;
    children_.push_back(std::move(child));
    if (Scene* root = scene()) {
        // Without this, an action synced at scene time 2 on a node added at 10 would jump 8 s
        // ahead at speed 1.
        added.resyncActions(root->time());
        root->noteAdded(added);
        root->noteReorder();
    }
}

void Node::removeFromParent() {
    assertGuiThread();
    if (!parent_) return;
    willChange();
    reordered();
    auto& siblings = parent_->children_;
    const auto found = std::find_if(siblings.begin(), siblings.end(),
                                    [this](const auto& node) { return node.get() == this; });
    // Held until the function ends, so a node whose last owner was its parent outlives this call.
    const std::shared_ptr<Node> keep = std::move(*found);
    siblings.erase(found);
    parent_ = nullptr;
}

void Node::removeAllChildren() {
    assertGuiThread();
    for (const auto& child : children_) child->willChange();
    reordered();
    // The local list keeps the children alive while their parent pointers are cleared, even where
    // this node was their last owner.
    const std::vector<std::shared_ptr<Node>> removed = std::move(children_);
    children_.clear();
    for (const auto& child : removed) child->parent_ = nullptr;
}

void Node::removeChildren(const std::function<bool(const Node&)>& drop) {
    assertGuiThread();
    std::vector<std::shared_ptr<Node>> kept;
    kept.reserve(children_.size());
    // Held until the function ends, like a node taken out by removeFromParent.
    std::vector<std::shared_ptr<Node>> removed;
    // Entries already passed are null until the kept list is put back, so `drop` must not walk
    // this node's children.
    for (auto& child : children_) {
        if (drop(*child)) {
            child->willChange();
            child->reordered();
            child->parent_ = nullptr;
            removed.push_back(std::move(child));
        } else {
            kept.push_back(std::move(child));
        }
    }
    children_ = std::move(kept);
}

std::shared_ptr<Node> Node::childNamed(std::string_view name) const {
    const auto found = std::find_if(children_.begin(), children_.end(),
                                    [&](const auto& child) { return child->name() == name; });
    return found == children_.end() ? nullptr : *found;
}

Scene* Node::scene() const {
    const Node* root = this;
    while (root->parent_) root = root->parent_;
    // Null when the topmost node is not a scene.
    return root->asScene_;
}

void Node::run(Action action, std::string key) {
    assertGuiThread();
    // Removing first keeps keys unique, so a lookup can stop at the first match. The new action
    // goes to the end of the list.
    removeAction(key);
    actions_.emplace_back(std::move(key), std::make_shared<RunningAction>(std::move(action), *this));
    if (Scene* root = scene()) root->noteActionStarted();
}

void Node::removeAction(std::string_view key) {
    assertGuiThread();
    const auto found =
        std::find_if(actions_.begin(), actions_.end(), [&](const auto& entry) { return entry.first == key; });
    if (found == actions_.end()) return;
    found->second->alive_ = false;
    actions_.erase(found);
}

void Node::removeAllActions() {
    assertGuiThread();
    for (const auto& entry : actions_) entry.second->alive_ = false;
    actions_.clear();
}

RunningAction* Node::action(std::string_view key) const {
    const auto found =
        std::find_if(actions_.begin(), actions_.end(), [&](const auto& entry) { return entry.first == key; });
    return found == actions_.end() ? nullptr : found->second.get();
}

void Node::reordered() {
    if (Scene* root = scene()) root->noteReorder();
}

void Node::willChange() {
    if (Scene* root = scene()) root->noteChange(*this);
}

Transform Node::transformToScene() const {
    Transform result = transform();
    // Each ancestor is applied outside the result so far: a child at x 3 under a parent at x 10
    // with scale 2 lands at 10 + 2 × 3 = 16.
    for (const Node* ancestor = parent_; ancestor; ancestor = ancestor->parent_)
        result = ancestor->transform().after(result);
    return result;
}

Rect Node::frame() const {
    const std::optional<Rect> content = contentRect();
    return content ? transform().apply(*content) : Rect{position_, {}};
}

Rect Node::frameInScene() const {
    const std::optional<Rect> content = contentRect();
    const Transform toScene = transformToScene();
    // Without content, the node's own origin is mapped, which gives its position in the scene with
    // an empty size.
    return content ? toScene.apply(*content) : Rect{toScene.apply(Point{}), {}};
}

void Node::resyncActions(double sceneTime) {
    for (const auto& entry : actions_) entry.second->resync(sceneTime);
    for (const auto& child : children_) child->resyncActions(sceneTime);
}

void Node::dropFinished(const std::shared_ptr<RunningAction>& action) {
    // Matches by pointer, not key: if a step replaced its own action under the same key, the new
    // one stays.
    const auto found = std::find_if(actions_.begin(), actions_.end(),
                                    [&](const auto& entry) { return entry.second == action; });
    if (found == actions_.end()) return;
    found->second->alive_ = false;
    actions_.erase(found);
}

}  // namespace glim::sg
