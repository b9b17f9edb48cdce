#include "GlimSceneGraph/Scene/Scene.hpp"

#include "GlimSceneGraph/Rendering/DamageRect.hpp"
#include "GlimSceneGraph/Rendering/PaintContext.hpp"
#include "GlimSceneGraph/Rendering/QtColour.hpp"
#include "GlimSceneGraph/Threading/GuiThread.hpp"

#include <QPainter>
#include <QRegion>

#include <algorithm>
#include <cmath>
#include <limits>
#include <span>

namespace glim::sg {

// A node as drawn: with what it inherits from its parents.
struct PlacedNode {
    Node* node;
    Transform toScene;
    double alpha;
    double z;
};

namespace {

// Steps due within this much of an update's end are taken in it: sixty updates of 1/60 s add
// up to a hair less than 1 s, and a step at 1 s must not slip into the next update.
constexpr double dueTolerance = 1e-9;

// More damaged frames than this are painted as a whole scene.
constexpr std::size_t damageLimit = 4096;

// How many frames a static layer cut short by recent changes waits before it is built again.
constexpr std::uint64_t retryRounds = 30;

// Every node below `node`, in tree order, with what it inherits. Hidden subtrees are left
// out, and with `keepClear` false so are subtrees that cannot show.
void place(const Node& node, const Transform& toScene, double alpha, double z, bool keepClear,
           std::vector<PlacedNode>& placed) {
    for (const auto& child : node.children()) {
        if (child->isHidden()) continue;
        const double childAlpha = alpha * child->alpha();
        if (!keepClear && childAlpha <= 0) continue;
        const Transform childToScene = toScene.after(child->transform());
        const double childZ = z + child->zPosition();
        placed.push_back({child.get(), childToScene, childAlpha, childZ});
        place(*child, childToScene, childAlpha, childZ, keepClear, placed);
    }
}

std::vector<PlacedNode> inDrawingOrder(const Node& root, bool keepClear) {
    std::vector<PlacedNode> placed;
    place(root, root.transform(), root.alpha(), root.zPosition(), keepClear, placed);
    std::stable_sort(placed.begin(), placed.end(),
                     [](const PlacedNode& a, const PlacedNode& b) { return a.z < b.z; });
    return placed;
}

void collectFrames(const Node& node, const Transform& toScene, double alpha, std::vector<Rect>& frames,
                   std::uint64_t stamp, bool& found,
                   const std::function<std::uint64_t(const Node&)>& stampOf) {
    if (node.isHidden()) return;
    found = found || (stamp != 0 && stampOf(node) == stamp);
    const double ownAlpha = alpha * node.alpha();
    const Transform ownToScene = toScene.after(node.transform());
    if (ownAlpha > 0)
        if (const std::optional<Rect> content = node.contentRect())
            frames.push_back(ownToScene.apply(*content));
    for (const auto& child : node.children())
        collectFrames(*child, ownToScene, ownAlpha, frames, stamp, found, stampOf);
}

struct Tracked {
    std::shared_ptr<Node> keep;
    Node* node;
    std::shared_ptr<RunningAction> action;
};

}  // namespace

// The bottom of the drawing order drawn once, over the painter's underlay, at one scale.
struct Scene::StaticLayer {
    double scale = 0;
    QColor underlay;
    std::uint64_t stamp = 0;
    // The damage round from which to build the layer again, or 0.
    std::uint64_t retryRound = 0;
    std::vector<const Node*> nodes;
    QImage image;
};

struct Scene::Due {
    Tracked step;
    double at = std::numeric_limits<double>::infinity();
};

template <typename Wanted>
void Scene::paintPlaced(QPainter& painter, double scale, std::span<const PlacedNode> order, std::size_t from,
                        const Wanted& wanted) const {
    const double baseOpacity = painter.opacity();
    double opacity = -1;
    for (const PlacedNode& item : order.subspan(std::min(from, order.size()))) {
        const std::optional<Rect> content = item.node->contentRect();
        if (!content || !wanted(item, *content)) continue;
        if (item.alpha != opacity) {
            opacity = item.alpha;
            painter.setOpacity(baseOpacity * std::min(opacity, 1.0));
        }
        item.node->paint(painter, PaintContext{item.toScene, scale, size_.height});
    }
    painter.setOpacity(baseOpacity);
}

Scene::Scene(Size size) : size_(size) {
    asScene_ = this;
}

void Scene::setPaused(bool paused) {
    const bool resumed = paused_ && !paused;
    paused_ = paused;
    if (resumed) noteActionStarted();
}

void Scene::setSize(Size size) {
    if (size == size_) return;
    size_ = size;
    everythingChanged();
}

void Scene::setBackgroundColour(Colour colour) {
    if (colour == background_) return;
    background_ = colour;
    everythingChanged();
}

void Scene::everythingChanged() {
    damage_.everything = true;
    staticLayer_.reset();
    notifyChange();
}

Scene::UpdateResult Scene::update(double seconds) {
    assertGuiThread();
    if (paused_) return {hasDamage(), std::nullopt};
    const std::uint64_t update = ++updates_;
    const double target = time_ + (std::isfinite(seconds) && seconds > 0 ? seconds : 0);
    inUpdate_ = true;
    for (;;) {
        runDueSteps(target, update);
        time_ = paused_ ? time_ : target;
        catchUpAll(time_, update);
        // Catching up runs custom functions, which may start actions with a step due now.
        if (paused_ || !(earliestStep(update).at <= time_ + dueTolerance)) break;
    }
    inUpdate_ = false;
    return {hasDamage(), nextChangeIn()};
}

std::optional<double> Scene::nextChangeIn() const {
    if (paused_) return std::nullopt;
    // As the next update sees it: work that waits for another update is due then.
    const std::uint64_t next = updates_ + 1;
    double soonest = std::numeric_limits<double>::infinity();
    const auto visit = [&](const auto& self, const Node& node) -> void {
        for (const auto& entry : node.actions_) soonest = std::min(soonest, entry.second->nextChangeAt(next));
        for (const auto& child : node.children_) self(self, *child);
    };
    visit(visit, *this);
    if (!std::isfinite(soonest)) return std::nullopt;
    return std::max(soonest - time_, 0.0);
}

void Scene::noteChange(Node& node) {
    // A node changed earlier in this round already marked what it covered when last painted.
    if (node.changedInRound_ == damageRound_) return;
    node.changedInRound_ = damageRound_;
    touched_ = true;
    bool hidden = false;
    double alpha = 1;
    Transform toParentScene;
    for (const Node* ancestor = node.parent_; ancestor; ancestor = ancestor->parent_) {
        hidden = hidden || ancestor->isHidden();
        alpha *= ancestor->alpha();
        toParentScene = ancestor->transform().after(toParentScene);
    }
    if (!hidden) {
        bool cached = false;
        const std::uint64_t stamp = staticLayer_ ? staticLayer_->stamp : 0;
        collectFrames(node, toParentScene, alpha, damage_.rects, stamp, cached,
                      [](const Node& each) { return each.cachedInLayer_; });
        if (cached) staticLayer_.reset();
    }
    // Nobody took the damage for a long while (a hidden view): the next frame paints it all.
    if (damage_.rects.size() > damageLimit) damage_.everything = true;
    if (damage_.everything) damage_.rects.clear();
    notifyChange();
}

void Scene::noteReorder() {
    ++reorderRound_;
}

void Scene::noteAdded(Node& node) {
    node.changedInRound_ = damageRound_;
    touched_ = true;
    notifyChange();
}

void Scene::noteActionStarted() {
    if (!inUpdate_ && onChange) onChange();
}

void Scene::notifyChange() {
    if (inUpdate_ || notified_ || !onChange) return;
    notified_ = true;
    onChange();
}

Scene::Damage Scene::takeDamage() {
    assertGuiThread();
    Damage taken = std::move(damage_);
    damage_ = {};
    if (touched_ && !taken.everything) {
        const auto visit = [&](const auto& self, const Node& node, const Transform& toScene,
                               double alpha) -> void {
            if (node.isHidden()) return;
            if (node.changedInRound_ == damageRound_) {
                bool unused = false;
                collectFrames(node, toScene, alpha, taken.rects, 0, unused, [](const Node&) { return 0; });
                return;
            }
            const Transform ownToScene = toScene.after(node.transform());
            for (const auto& child : node.children_) self(self, *child, ownToScene, alpha * node.alpha());
        };
        visit(visit, *this, Transform{}, 1);
    }
    ++damageRound_;
    touched_ = false;
    notified_ = false;
    return taken;
}

Scene::Due Scene::earliestStep(std::uint64_t update) const {
    Due due;
    const auto visit = [&](const auto& self, Node& node, const std::shared_ptr<Node>& handle) -> void {
        for (const auto& entry : node.actions_) {
            const double at = entry.second->nextStepAt(update);
            if (at < due.at) due = {{handle, &node, entry.second}, at};
        }
        for (const auto& child : node.children_) self(self, *child, child);
    };
    visit(visit, const_cast<Scene&>(*this), nullptr);
    return due;
}

void Scene::runDueSteps(double target, std::uint64_t update) {
    while (!paused_) {
        const Due due = earliestStep(update);
        if (!(due.at <= target + dueTolerance)) return;
        time_ = std::clamp(due.at, time_, target);
        due.step.action->takeStep(*this, time_, update);
        if (due.step.action->finished()) due.step.node->dropFinished(due.step.action);
    }
}

void Scene::catchUpAll(double moment, std::uint64_t update) {
    std::vector<Tracked> tracked;
    const auto collect = [&](const auto& self, Node& node, const std::shared_ptr<Node>& handle) -> void {
        for (const auto& entry : node.actions_) tracked.push_back({handle, &node, entry.second});
        for (const auto& child : node.children_) self(self, *child, child);
    };
    collect(collect, *this, nullptr);
    for (const Tracked& item : tracked) {
        if (paused_) return;
        if (!item.action->alive_ || item.node->scene() != this || item.action->isSyncedAt(moment)) continue;
        item.action->catchUp(*this, moment, update);
        if (item.action->finished()) item.node->dropFinished(item.action);
    }
}

std::vector<std::shared_ptr<Node>> Scene::nodesAt(Point point) const {
    assertGuiThread();
    const std::vector<PlacedNode> placed = inDrawingOrder(*this, true);
    std::vector<std::shared_ptr<Node>> hits;
    for (auto it = placed.rbegin(); it != placed.rend(); ++it) {
        const std::optional<Rect> content = it->node->contentRect();
        if (!content || !it->toScene.apply(*content).contains(point)) continue;
        // Handles only for the hits: taking one for every node placed costs a frame dearly.
        const auto& siblings = it->node->parent_->children_;
        hits.push_back(*std::find_if(siblings.begin(), siblings.end(),
                                     [&](const auto& sibling) { return sibling.get() == it->node; }));
    }
    return hits;
}

void Scene::render(QPainter& painter, double scale) const {
    assertGuiThread();
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    const QRectF area(0, 0, size_.width * scale, size_.height * scale);
    painter.setClipRect(area, Qt::IntersectClip);
    painter.fillRect(area, toQColor(background_));
    paintPlaced(painter, scale, inDrawingOrder(*this, false), 0,
                [](const PlacedNode&, const Rect&) { return true; });
    painter.restore();
}

void Scene::renderRegion(QPainter& painter, double scale, const QRegion& region, QColor underlay) {
    assertGuiThread();
    // The drawing order changes only with the tree, z, hiding and alpha; moves keep it.
    if (drawingOrderRound_ != reorderRound_) {
        drawingOrder_.clear();
        for (const PlacedNode& item : inDrawingOrder(*this, false)) drawingOrder_.push_back(item.node);
        drawingOrderRound_ = reorderRound_;
    }
    const bool current =
        staticLayer_ && staticLayer_->scale == scale && staticLayer_->underlay == underlay &&
        !(staticLayer_->retryRound != 0 && damageRound_ >= staticLayer_->retryRound) &&
        staticLayer_->nodes.size() <= drawingOrder_.size() &&
        std::equal(staticLayer_->nodes.begin(), staticLayer_->nodes.end(), drawingOrder_.begin());
    if (!current) buildStaticLayer(inDrawingOrder(*this, false), scale, underlay);
    const StaticLayer& layer = *staticLayer_;
    std::vector<PlacedNode> order;
    order.reserve(drawingOrder_.size() - layer.nodes.size());
    for (auto node = drawingOrder_.begin() + static_cast<std::ptrdiff_t>(layer.nodes.size());
         node != drawingOrder_.end(); ++node) {
        double alpha = 1;
        for (const Node* each = *node; each; each = each->parent_) alpha *= each->alpha();
        order.push_back({*node, (*node)->transformToScene(), alpha, 0});
    }
    const QRect area(0, 0, layer.image.width(), layer.image.height());
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    const QRegion clip = region.intersected(area);
    painter.setClipRegion(clip, Qt::IntersectClip);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    for (const QRect& rect : clip) painter.drawImage(rect.topLeft(), layer.image, rect);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    // A cheap test against the region's box first: most nodes lie well away from a small change.
    const QRect box = clip.boundingRect().adjusted(-2, -2, 2, 2);
    paintPlaced(painter, scale, order, 0, [&](const PlacedNode& item, const Rect& content) {
        const Rect frame = item.toScene.apply(content);
        if (frame.maxX() * scale < box.left() || frame.minX() * scale > box.right() + 1 ||
            (size_.height - frame.minY()) * scale < box.top() ||
            (size_.height - frame.maxY()) * scale > box.bottom() + 1)
            return false;
        return clip.intersects(damageRect(frame, scale, size_.height));
    });
    painter.restore();
}

void Scene::buildStaticLayer(const std::vector<PlacedNode>& order, double scale, QColor underlay) {
    // Settled: neither the node nor a parent below the scene runs an action or changed in the
    // last two rounds, so a node that moves every frame without actions stays out instead of
    // rebuilding the layer. The scene's own actions drive other nodes, whose changes count.
    const auto settled = [&](const PlacedNode& item, bool countChanges) {
        for (const Node* node = item.node; node && node != this; node = node->parent_)
            if (node->hasActions() || (countChanges && node->changedInRound_ + 1 >= damageRound_))
                return false;
        return true;
    };
    auto layer = std::make_shared<StaticLayer>();
    layer->scale = scale;
    layer->underlay = underlay;
    layer->stamp = ++staticLayerStamp_;
    std::size_t count = 0;
    while (count < order.size() && settled(order[count], true)) {
        order[count].node->cachedInLayer_ = layer->stamp;
        layer->nodes.push_back(order[count].node);
        ++count;
    }
    // Cut short only by a recent change (the room just laid out): try again once it has settled.
    if (count < order.size() && settled(order[count], false)) layer->retryRound = damageRound_ + retryRounds;
    layer->image = QImage(std::max(static_cast<int>(std::ceil(size_.width * scale)), 1),
                          std::max(static_cast<int>(std::ceil(size_.height * scale)), 1),
                          QImage::Format_ARGB32_Premultiplied);
    layer->image.fill(underlay);
    QPainter layerPainter(&layer->image);
    layerPainter.setRenderHint(QPainter::Antialiasing, false);
    layerPainter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    layerPainter.fillRect(QRectF(0, 0, size_.width * scale, size_.height * scale), toQColor(background_));
    paintPlaced(layerPainter, scale, std::span(order).first(count), 0,
                [](const PlacedNode&, const Rect&) { return true; });
    staticLayer_ = std::move(layer);
}

QImage Scene::renderImage(int scale) const {
    const int width = static_cast<int>(std::ceil(size_.width * scale));
    const int height = static_cast<int>(std::ceil(size_.height * scale));
    QImage image(std::max(width, 1), std::max(height, 1), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    render(painter, scale);
    return image;
}

}  // namespace glim::sg
