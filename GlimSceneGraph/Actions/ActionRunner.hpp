#pragma once

#include "GlimSceneGraph/Actions/Action.hpp"

#include <cstdint>
#include <memory>

namespace glim::sg {

class Node;
class Scene;

// What a running action sees while it takes a step. `live()` turns false when one of its own
// functions removed the action, took the node out of the scene or paused the scene; the action
// then stops where it is, so nothing runs on for a node that left.
struct StepContext {
    Node& node;
    const Scene& scene;
    const bool& actionAlive;
    std::uint64_t update;

    bool live() const;
};

// The state of one action while it runs. Local time is the action's own (scene time × speed).
// Every runner starts with a step due at once (its start); `advance` moves it on by at most
// `untilNextStep` and takes every step due at the new moment, so afterwards the next step lies
// ahead, the runner has finished, or it waits for the next update (infinite time to go).
class ActionRunner {
public:
    virtual ~ActionRunner() = default;

    virtual double untilNextStep(std::uint64_t update) const = 0;
    // Local time until what the node draws next changes: the next step, or 0 for work that
    // changes the picture continuously (a fade, a custom function), which is due every frame.
    virtual double untilNextChange(std::uint64_t update) const { return untilNextStep(update); }
    virtual void advance(StepContext& context, double seconds) = 0;
    virtual bool finished() const = 0;
};

std::unique_ptr<ActionRunner> makeRunner(const Action& action);

}  // namespace glim::sg
