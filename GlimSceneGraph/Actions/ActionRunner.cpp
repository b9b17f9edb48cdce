/*
 * Plays actions by giving each one a runner that keeps the state of that one run. The caller asks
 * untilNextStep or untilNextChange how long it may wait, then calls advance with the time passed;
 * the first advance starts a runner and does not count its seconds. Containers pass time on to
 * their children and start new ones with 0 seconds, so instant steps happen within the same
 * update. Most runners hold references into the action, which must therefore outlive them.
 */
#include "GlimSceneGraph/Actions/ActionRunner.hpp"

#include "GlimSceneGraph/Nodes/SpriteNode.hpp"
#include "GlimSceneGraph/Scene/Scene.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace glim::sg {

// Work on the node may cancel the action, take the node out of this scene or pause the scene.
// Runners ask this after such work and stop at once if it fails.
bool StepContext::live() const {
    return actionAlive && node.scene() == &scene && !scene.isPaused();
}

namespace {

// Infinity lets std::min pick the soonest time without a special case for runners that wait for
// nothing.
constexpr double never = std::numeric_limits<double>::infinity();

// One step at one moment: run a function, set a texture, leave the parent.
class InstantRunner : public ActionRunner {
public:
    double untilNextStep(std::uint64_t) const override { return done_ ? never : 0; }
    void advance(StepContext& context, double) override {
        if (done_) return;
        // Set before act, so that anything act calls finds this step already done and cannot run
        // it twice.
        done_ = true;
        act(context);
    }
    bool finished() const override { return done_; }

protected:
    virtual void act(StepContext& context) = 0;

private:
    bool done_ = false;
};

class RunRunner final : public InstantRunner {
public:
    explicit RunRunner(const Action::Run& run) : run_(run) {}

private:
    void act(StepContext&) override {
        // Calling an empty std::function would throw, so an empty one counts as a step that does
        // nothing.
        if (run_.function) run_.function();
    }
    const Action::Run& run_;
};

class SetTextureRunner final : public InstantRunner {
public:
    explicit SetTextureRunner(const Action::SetTexture& set) : set_(set) {}

private:
    void act(StepContext& context) override {
        auto* sprite = dynamic_cast<SpriteNode*>(&context.node);
        // On a node that is not a sprite the step does nothing, yet still counts as finished, so a
        // sequence goes on.
        if (!sprite) return;
        sprite->setTexture(set_.texture);
        if (set_.resize) sprite->setSize(set_.texture.size());
    }
    const Action::SetTexture& set_;
};

class RemoveRunner final : public InstantRunner {
    // Once the node is out of the scene live() is false, so steps placed after this one in a
    // sequence are not started.
    void act(StepContext& context) override { context.node.removeFromParent(); }
};

// Work spread evenly over a duration: waits, fades and custom functions. `changesEvery` is how
// often the picture changes: never for a wait, continuously (0) for a fade.
class TimedRunner : public ActionRunner {
public:
    TimedRunner(double duration, double changesEvery) : duration_(duration), changesEvery_(changesEvery) {}

    // Gives 0 before the start so that the first advance comes at once, then the time left. With a
    // duration of 0 the first advance both starts and finishes the runner.
    double untilNextStep(std::uint64_t) const override {
        if (!started_) return 0;
        return finished() ? never : duration_ - elapsed_;
    }
    double untilNextChange(std::uint64_t update) const override {
        const double step = untilNextStep(update);
        // A wait has an infinite changesEvery, so its next change is simply its end.
        if (!started_ || finished() || !std::isfinite(changesEvery_)) return step;
        if (changesEvery_ <= 0) return 0;
        // Finds the next multiple of changesEvery after elapsed_: at 0.5 with 0.25 it is (2 + 1) ×
        // 0.25 = 0.75. The 1e-9 absorbs rounding, since 0.3 / 0.1 comes out just under 3 and would
        // otherwise ask for a wake-up almost at once.
        const double next = (std::floor(elapsed_ / changesEvery_ + 1e-9) + 1) * changesEvery_;
        // The end may come before the next multiple and must not be slept through.
        return std::min(step, next - elapsed_);
    }
    void advance(StepContext& context, double seconds) override {
        if (!started_) {
            started_ = true;
            begin(context);
            if (!context.live()) return;
        } else if (seconds <= 0) {
            // No time has passed, so progress is not called a second time for the same moment.
            return;
        } else {
            // Lands on duration_ exactly instead of adding up to something near it, so finished()
            // holds and progress sees the exact end. From 0.9 of 1, a step of 0.2 gives 1, and the
            // extra 0.1 is dropped.
            elapsed_ = seconds >= duration_ - elapsed_ ? duration_ : elapsed_ + seconds;
        }
        progress(context, elapsed_);
    }
    bool finished() const override { return started_ && elapsed_ >= duration_; }

protected:
    virtual void begin(StepContext&) {}
    virtual void progress(StepContext&, double) {}
    double duration() const { return duration_; }

private:
    double duration_;
    double changesEvery_;
    double elapsed_ = 0;
    bool started_ = false;
};

class FadeOutRunner final : public TimedRunner {
public:
    explicit FadeOutRunner(double seconds) : TimedRunner(seconds, 0) {}

private:
    // Read at the start rather than on construction, because a group makes its runners early and
    // alpha may change before they begin.
    void begin(StepContext& context) override { from_ = context.node.alpha(); }
    void progress(StepContext& context, double elapsed) override {
        // A fade of 0 seconds goes straight to 0 and avoids dividing 0 by 0. From alpha 0.8 over 2
        // s, after 0.5 s left is 0.75 and alpha 0.6.
        const double left = duration() > 0 ? 1 - elapsed / duration() : 0;
        context.node.setAlpha(from_ * left);
    }
    double from_ = 1;
};

class CustomRunner final : public TimedRunner {
public:
    explicit CustomRunner(const Action::Custom& custom)
        : TimedRunner(custom.seconds, custom.changesEvery), custom_(custom) {}

private:
    void progress(StepContext& context, double elapsed) override {
        if (custom_.function) custom_.function(context.node, elapsed);
    }
    const Action::Custom& custom_;
};

class AnimateRunner final : public ActionRunner {
public:
    explicit AnimateRunner(const Action::Animate& animate) : animate_(animate) {}

    double untilNextStep(std::uint64_t) const override {
        if (!started_) return 0;
        return done_ ? never : frameEnd() - elapsed_;
    }
    // Frames that show the texture already shown change nothing: a run of them (the blank frames
    // an effect rests on) is slept through as one.
    double untilNextChange(std::uint64_t update) const override {
        if (!started_ || done_ || !sprite_) return untilNextStep(update);
        // With textures A, A, B at 0.1 s each, frame 0 looks past the second A and gives 0.2 -
        // elapsed_. If the run reaches the last frame, the result is the end of the animation.
        std::size_t next = frame_ + 1;
        while (next < animate_.textures.size() && animate_.textures[next] == animate_.textures[frame_])
            ++next;
        return static_cast<double>(next) * animate_.timePerFrame - elapsed_;
    }
    void advance(StepContext& context, double seconds) override {
        if (!started_) {
            started_ = true;
            // A node that is not a sprite leaves this null; the frames are then counted but not
            // shown, so the action still takes its full time.
            sprite_ = dynamic_cast<SpriteNode*>(&context.node);
            if (sprite_) {
                originalTexture_ = sprite_->texture();
                originalSize_ = sprite_->size();
            }
            // Without textures there is no front to show, so the runner is done at once.
            if (animate_.textures.empty()) {
                done_ = true;
                return;
            }
            show(animate_.textures.front());
        } else {
            // Landing on a frame's end exactly keeps many short updates in step with one long one.
            elapsed_ = seconds >= frameEnd() - elapsed_ ? frameEnd() : elapsed_ + seconds;
        }
        // Since elapsed_ stops at each frame's end, an advance normally moves one frame. With
        // timePerFrame 0 each end is already reached, and the first advance runs through all
        // frames.
        while (!done_ && elapsed_ >= frameEnd()) {
            if (++frame_ < animate_.textures.size()) {
                show(animate_.textures[frame_]);
                continue;
            }
            done_ = true;
            // Restoring happens only here, at the natural end; an animation that is dropped
            // earlier leaves its current texture on the sprite.
            if (animate_.restore && sprite_) {
                sprite_->setTexture(originalTexture_);
                if (animate_.resize) sprite_->setSize(originalSize_);
            }
        }
    }
    bool finished() const override { return done_; }

private:
    // Multiplied from the start rather than summed frame by frame, so rounding errors do not pile
    // up.
    double frameEnd() const { return static_cast<double>(frame_ + 1) * animate_.timePerFrame; }
    void show(const Texture& texture) {
        if (!sprite_) return;
        sprite_->setTexture(texture);
        if (animate_.resize) sprite_->setSize(texture.size());
    }

    const Action::Animate& animate_;
    SpriteNode* sprite_ = nullptr;
    Texture originalTexture_;
    Size originalSize_;
    std::size_t frame_ = 0;
    double elapsed_ = 0;
    bool started_ = false;
    bool done_ = false;
};

class SequenceRunner final : public ActionRunner {
public:
    explicit SequenceRunner(const Action::Sequence& sequence) : sequence_(sequence) {}

    double untilNextStep(std::uint64_t update) const override {
        if (finished()) return never;
        return current_ ? current_->untilNextStep(update) : 0;
    }
    double untilNextChange(std::uint64_t update) const override {
        if (finished()) return never;
        return current_ ? current_->untilNextChange(update) : 0;
    }
    // The running step gets the time first; each one that ends is replaced by the next, started
    // with 0 seconds. For a run followed by a wait, one call runs the function and starts the
    // wait.
    void advance(StepContext& context, double seconds) override {
        started_ = true;
        if (current_) current_->advance(context, seconds);
        for (;;) {
            if (current_) {
                if (!current_->finished()) return;
                current_.reset();
                ++index_;
            }
            // If a step paused the scene, this leaves current_ empty with index_ already on the
            // next step, and a later advance goes on from there.
            if (finished() || !context.live()) return;
            // Runners are made as they are reached, so a long sequence costs nothing up front.
            current_ = makeRunner(sequence_.actions[index_]);
            current_->advance(context, 0);
        }
    }
    // Needs started_, so an empty sequence counts as finished only after its first advance.
    bool finished() const override { return started_ && index_ == sequence_.actions.size(); }

private:
    const Action::Sequence& sequence_;
    bool started_ = false;
    std::unique_ptr<ActionRunner> current_;
    std::size_t index_ = 0;
};

class GroupRunner final : public ActionRunner {
public:
    // All children are made up front because they start together, unlike the steps of a sequence.
    explicit GroupRunner(const Action::Group& group) {
        runners_.reserve(group.actions.size());
        for (const Action& action : group.actions) runners_.push_back(makeRunner(action));
    }

    double untilNextStep(std::uint64_t update) const override {
        if (!started_) return 0;
        // The earliest unfinished child decides: a wait of 1 beside a fade of 0.4 gives 0.4.
        double soonest = never;
        for (const auto& runner : runners_)
            if (!runner->finished()) soonest = std::min(soonest, runner->untilNextStep(update));
        return soonest;
    }
    double untilNextChange(std::uint64_t update) const override {
        if (!started_) return 0;
        double soonest = never;
        for (const auto& runner : runners_)
            if (!runner->finished()) soonest = std::min(soonest, runner->untilNextChange(update));
        return soonest;
    }
    void advance(StepContext& context, double seconds) override {
        started_ = true;
        for (const auto& runner : runners_) {
            // Asked before each child, since the one before may have removed the node or paused
            // the scene.
            if (!context.live()) return;
            if (!runner->finished()) runner->advance(context, seconds);
        }
    }
    // std::all_of is true for no runners, so an empty group ends on its first advance.
    bool finished() const override {
        return started_ && std::all_of(runners_.begin(), runners_.end(),
                                       [](const auto& runner) { return runner->finished(); });
    }

private:
    std::vector<std::unique_ptr<ActionRunner>> runners_;
    bool started_ = false;
};

class RepeatRunner final : public ActionRunner {
public:
    explicit RepeatRunner(const Action& action) : action_(action) {}

    double untilNextStep(std::uint64_t update) const override {
        if (pass_) return pass_->untilNextStep(update);
        // A repeat blocked in this update reports never, so a caller looping until nothing is due
        // can leave the update; in the next update it is due again.
        return blockedIn_ == update ? never : 0;
    }
    double untilNextChange(std::uint64_t update) const override {
        return pass_ ? pass_->untilNextChange(update) : untilNextStep(update);
    }
    void advance(StepContext& context, double seconds) override {
        if (pass_) {
            pass_->advance(context, seconds);
            passElapsed_ += seconds;
        } else if (blockedIn_ == context.update) {
            return;
        }
        for (;;) {
            if (pass_) {
                if (!pass_->finished()) return;
                // A pass of instant steps ends with passElapsed_ still 0. Starting another here
                // would loop without end, so the next pass waits for a new update number. A pass
                // that took time is followed by the next within the same call.
                const bool tookNoTime = passElapsed_ <= 0;
                pass_.reset();
                if (tookNoTime) {
                    blockedIn_ = context.update;
                    return;
                }
            }
            if (!context.live()) return;
            pass_ = makeRunner(action_);
            passElapsed_ = 0;
            pass_->advance(context, 0);
        }
    }
    // A repeat does not end by itself, so a sequence never gets past one and a group holding one
    // never finishes.
    bool finished() const override { return false; }

private:
    const Action& action_;
    std::unique_ptr<ActionRunner> pass_;
    double passElapsed_ = 0;
    // Holds the update in which a pass took no time. It starts at 0, so updates must be numbered
    // from 1 for the first pass to start.
    std::uint64_t blockedIn_ = 0;
};

}  // namespace

// Picks the runner for the step's type. The runner may refer to data inside the action, so the
// caller must keep the action or a copy of it, which shares the same block, for as long as the
// runner lives.
std::unique_ptr<ActionRunner> makeRunner(const Action& action) {
    const Action::Step& step = action.step();
    if (const auto* wait = std::get_if<Action::Wait>(&step))
        return std::make_unique<TimedRunner>(wait->seconds, never);
    if (const auto* run = std::get_if<Action::Run>(&step)) return std::make_unique<RunRunner>(*run);
    if (const auto* sequence = std::get_if<Action::Sequence>(&step))
        return std::make_unique<SequenceRunner>(*sequence);
    if (const auto* group = std::get_if<Action::Group>(&step)) return std::make_unique<GroupRunner>(*group);
    if (const auto* repeat = std::get_if<Action::RepeatForever>(&step))
        return std::make_unique<RepeatRunner>(repeat->action.front());
    if (const auto* animate = std::get_if<Action::Animate>(&step))
        return std::make_unique<AnimateRunner>(*animate);
    if (const auto* set = std::get_if<Action::SetTexture>(&step))
        return std::make_unique<SetTextureRunner>(*set);
    if (const auto* fade = std::get_if<Action::FadeOut>(&step))
        return std::make_unique<FadeOutRunner>(fade->seconds);
    if (std::holds_alternative<Action::RemoveFromParent>(step)) return std::make_unique<RemoveRunner>();
    // Custom is what remains after the checks above; a new step type without its own check would
    // make std::get throw here.
    return std::make_unique<CustomRunner>(std::get<Action::Custom>(step));
}

}  // namespace glim::sg
