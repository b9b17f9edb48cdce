#pragma once

#include "GlimSceneGraph/Textures/Texture.hpp"

#include <functional>
#include <memory>
#include <variant>
#include <vector>

namespace glim::sg {

class Node;

// A description of timed work for a node, run with `Node::run(action, key)`. Actions are
// immutable values; running one starts a fresh copy of its state, so one action may run on many
// nodes. Durations are scene seconds at speed 1; a duration that is negative or not finite
// counts as 0.
class Action {
public:
    static Action wait(double seconds);
    // Calls `function` once, at its moment in the scene's time.
    static Action run(std::function<void()> function);
    // Runs the actions one after another; a step that takes no time hands over at once.
    static Action sequence(std::vector<Action> actions);
    // Starts the actions together; ends when the longest ends.
    static Action group(std::vector<Action> actions);
    // Runs `action` again each time it ends, for ever. A pass that takes no time runs once per
    // scene update, so a repeat of instant work never holds up an update.
    static Action repeatForever(Action action);
    // Shows each texture for `timePerFrame`, the first at once. With `resize` the sprite takes
    // each texture's size; with `restore` it gets its texture (and size) back at the end.
    // Takes `timePerFrame` × the number of textures. Nodes that are not sprites only wait.
    static Action animate(std::vector<Texture> textures, double timePerFrame, bool resize, bool restore);
    static Action setTexture(Texture texture, bool resize);
    // Takes alpha from its value at the start down to 0, evenly over `seconds`.
    static Action fadeOut(double seconds);
    static Action removeFromParent();
    // Calls `function` with the node and the time elapsed in the action (0 at its start, then
    // whenever the scene moves on, and `seconds` exactly at its end). What it draws is taken
    // to change continuously, so a view shows it at its full frame rate; a function that
    // changes the picture only every `changesEvery` seconds of elapsed time (and at its end)
    // says so, and a resting view wakes only then.
    static Action custom(double seconds, std::function<void(Node&, double elapsed)> function,
                         double changesEvery = 0);

    // Infinite for a repeat; the sum of a sequence; the longest of a group.
    double duration() const;

    struct Wait {
        double seconds;
    };
    struct Run {
        std::function<void()> function;
    };
    struct Sequence {
        std::vector<Action> actions;
    };
    struct Group {
        std::vector<Action> actions;
    };
    struct RepeatForever {
        std::vector<Action> action;  // exactly one; a vector because Action is incomplete here
    };
    struct Animate {
        std::vector<Texture> textures;
        double timePerFrame;
        bool resize;
        bool restore;
    };
    struct SetTexture {
        Texture texture;
        bool resize;
    };
    struct FadeOut {
        double seconds;
    };
    struct RemoveFromParent {};
    struct Custom {
        double seconds;
        std::function<void(Node&, double)> function;
        double changesEvery;
    };
    using Step = std::variant<Wait, Run, Sequence, Group, RepeatForever, Animate, SetTexture, FadeOut,
                              RemoveFromParent, Custom>;

    const Step& step() const { return shared_->step; }

private:
    struct Shared {
        Step step;
        double duration;
    };

    explicit Action(Step step);

    std::shared_ptr<const Shared> shared_;
};

}  // namespace glim::sg
