/*
 * Converts between scene time and an action's local time. What has been spent since the last step
 * is `owedLocal_` plus the scene time since `syncedAt_` times `speed_`. The queries turn the
 * runner's local waits into scene moments, while takeStep and catchUp settle that count before the
 * runner advances.
 */
#include "GlimSceneGraph/Actions/RunningAction.hpp"

#include "GlimSceneGraph/Nodes/Node.hpp"
#include "GlimSceneGraph/Scene/Scene.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace glim::sg {

RunningAction::RunningAction(Action action, Node& node)
    : action_(std::move(action)), runner_(makeRunner(action_)), node_(&node) {
    if (const Scene* scene = node.scene()) syncedAt_ = scene->time();
}

void RunningAction::setSpeed(double speed) {
    if (const Scene* scene = node_->scene()) {
        // Banks the time so far at the old rate: 2 s at speed 1, then speed 3 with a step 5 away,
        // leaves 3 local, so the step falls 1 s from now.
        owedLocal_ += (scene->time() - syncedAt_) * speed_;
        syncedAt_ = scene->time();
    }
    speed_ = std::isfinite(speed) && speed > 0 ? speed : 0;
}

double RunningAction::nextStepAt(std::uint64_t update) const {
    return timeAt(runner_->untilNextStep(update));
}

double RunningAction::nextChangeAt(std::uint64_t update) const {
    return timeAt(runner_->untilNextChange(update));
}

double RunningAction::timeAt(double untilLocal) const {
    if (runner_->finished()) return syncedAt_;
    const double left = untilLocal - owedLocal_;
    if (left <= 0) return syncedAt_;
    // Comes after the overdue test, so a held action still reports a step already due.
    if (speed_ <= 0 || !std::isfinite(left)) return std::numeric_limits<double>::infinity();
    return syncedAt_ + left / speed_;
}

void RunningAction::takeStep(const Scene& scene, double moment, std::uint64_t update) {
    const double until = runner_->untilNextStep(update);
    // Settled before advancing, because a function run by the step may call setSpeed, which adds
    // to these fields.
    syncedAt_ = moment;
    owedLocal_ = 0;
    StepContext context{*node_, scene, alive_, update};
    if (!runner_->finished()) runner_->advance(context, until);
}

void RunningAction::catchUp(const Scene& scene, double moment, std::uint64_t update) {
    const double local = owedLocal_ + (moment - syncedAt_) * speed_;
    syncedAt_ = moment;
    owedLocal_ = 0;
    if (local <= 0 || runner_->finished()) return;
    StepContext context{*node_, scene, alive_, update};
    runner_->advance(context, std::min(local, runner_->untilNextStep(update)));
}

}  // namespace glim::sg
