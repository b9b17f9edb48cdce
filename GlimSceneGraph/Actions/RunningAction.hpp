#pragma once

#include "GlimSceneGraph/Actions/Action.hpp"
#include "GlimSceneGraph/Actions/ActionRunner.hpp"

#include <cstdint>
#include <memory>

namespace glim::sg {

class Node;
class Scene;

// An action running on a node under a key, as `Node::action(key)` hands it out: valid until the
// action ends, is replaced or removed, or its node goes.
class RunningAction {
public:
    RunningAction(Action action, Node& node);

    // The action's own duration at speed 1 (infinite for a repeat).
    double duration() const { return action_.duration(); }
    double speed() const { return speed_; }
    // From now on the action's time runs `speed` times as fast as the scene's. Time already
    // spent keeps the old rate. A speed that is negative or not finite counts as 0 (held).
    void setSpeed(double speed);

private:
    friend class Node;
    friend class Scene;

    // Scene time of this action's next step, or infinity.
    double nextStepAt(std::uint64_t update) const;
    // Scene time at which what the node draws next changes, or infinity.
    double nextChangeAt(std::uint64_t update) const;
    // Takes the step that is due, at scene time `moment`.
    void takeStep(const Scene& scene, double moment, std::uint64_t update);
    // Moves on to scene time `moment` when no step falls before it.
    void catchUp(const Scene& scene, double moment, std::uint64_t update);
    // Restarts the count from `moment`: a node coming (back) into a scene brings no time with it.
    void resync(double moment) { syncedAt_ = moment; }
    bool isSyncedAt(double moment) const { return syncedAt_ == moment && owedLocal_ == 0; }
    bool finished() const { return runner_->finished(); }
    // The scene time `untilLocal` of local time from the last step, or infinity.
    double timeAt(double untilLocal) const;

    Action action_;
    std::unique_ptr<ActionRunner> runner_;
    Node* node_;
    double speed_ = 1;
    double syncedAt_ = 0;
    double owedLocal_ = 0;
    bool alive_ = true;
};

}  // namespace glim::sg
