#include "GlimSceneGraph/Scene/Scene.hpp"

#include "GlimSceneGraph/Rendering/PaintContext.hpp"
#include "GlimSceneGraph/Rendering/QtColour.hpp"
#include "GlimSceneGraph/Threading/GuiThread.hpp"

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <limits>

namespace glim::sg {
namespace {

// Steps due within this much of an update's end are taken in it: sixty updates of 1/60 s add
// up to a hair less than 1 s, and a step at 1 s must not slip into the next update.
constexpr double dueTolerance = 1e-9;

struct Placed {
    const Node* node;
    std::shared_ptr<Node> handle;
    Transform toScene;
    double alpha;
    double z;
};

// Every node below `node`, in tree order, with what it inherits. Hidden subtrees are left
// out, and with `keepClear` false so are subtrees that cannot show.
void place(const Node& node, const Transform& toScene, double alpha, double z, bool keepClear,
           std::vector<Placed>& placed) {
    for (const auto& child : node.children()) {
        if (child->isHidden()) continue;
        const double childAlpha = alpha * child->alpha();
        if (!keepClear && childAlpha <= 0) continue;
        const Transform childToScene = toScene.after(child->transform());
        const double childZ = z + child->zPosition();
        placed.push_back({child.get(), child, childToScene, childAlpha, childZ});
        place(*child, childToScene, childAlpha, childZ, keepClear, placed);
    }
}

std::vector<Placed> inDrawingOrder(const Node& root, bool keepClear) {
    std::vector<Placed> placed;
    place(root, root.transform(), root.alpha(), root.zPosition(), keepClear, placed);
    std::stable_sort(placed.begin(), placed.end(), [](const Placed& a, const Placed& b) { return a.z < b.z; });
    return placed;
}

struct Tracked {
    std::shared_ptr<Node> keep;
    Node* node;
    std::shared_ptr<RunningAction> action;
};

}  // namespace

struct Scene::Due {
    Tracked step;
    double at = std::numeric_limits<double>::infinity();
};

Scene::Scene(Size size) : size_(size) {
    asScene_ = this;
}

void Scene::update(double seconds) {
    assertGuiThread();
    if (paused_) return;
    const std::uint64_t update = ++updates_;
    const double target = time_ + (std::isfinite(seconds) && seconds > 0 ? seconds : 0);
    for (;;) {
        runDueSteps(target, update);
        time_ = paused_ ? time_ : target;
        catchUpAll(time_, update);
        // Catching up runs custom functions, which may start actions with a step due now.
        if (paused_ || !(earliestStep(update).at <= time_ + dueTolerance)) return;
    }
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
    const std::vector<Placed> placed = inDrawingOrder(*this, true);
    std::vector<std::shared_ptr<Node>> hits;
    for (auto it = placed.rbegin(); it != placed.rend(); ++it) {
        const std::optional<Rect> content = it->node->contentRect();
        if (content && it->toScene.apply(*content).contains(point)) hits.push_back(it->handle);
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
    const double baseOpacity = painter.opacity();
    double opacity = -1;
    for (const Placed& item : inDrawingOrder(*this, false)) {
        if (!item.node->contentRect()) continue;
        if (item.alpha != opacity) {
            opacity = item.alpha;
            painter.setOpacity(baseOpacity * std::min(opacity, 1.0));
        }
        item.node->paint(painter, PaintContext{item.toScene, scale, size_.height});
    }
    painter.restore();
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
