/*
 * Builds the immutable descriptions of timed work and works out how long each takes. The factories
 * clean the times they are given and wrap a step, and the private constructor stores it with its
 * duration in one shared block. Nested actions already carry their durations, so a new parent only
 * combines those of its direct children.
 */
#include "GlimSceneGraph/Actions/Action.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace glim::sg {
namespace {

// NaN, infinities, zero and negative values all become 0, so the steps' own times are finite and
// only a repeat can bring in an infinite duration.
double sanitised(double seconds) {
    return std::isfinite(seconds) && seconds > 0 ? seconds : 0;
}

// Joins several lambdas into one visitor for std::visit.
template <class... Cases>
struct Overloaded : Cases... {
    using Cases::operator()...;
};
template <class... Cases>
Overloaded(Cases...) -> Overloaded<Cases...>;

// A case for an exact type beats the generic one at the end, which gives 0 to instant steps. A new
// step that takes time needs its own case, or it would silently count as 0.
double durationOf(const Action::Step& step) {
    return std::visit(
        Overloaded{
            [](const Action::Wait& wait) { return wait.seconds; },
            [](const Action::Sequence& sequence) {
                double total = 0;
                // A wait of 1, a run and a fade of 0.5 give 1.5; a repeat among the steps makes
                // the sum infinite.
                for (const Action& action : sequence.actions) total += action.duration();
                return total;
            },
            [](const Action::Group& group) {
                double longest = 0;
                for (const Action& action : group.actions) longest = std::max(longest, action.duration());
                return longest;
            },
            [](const Action::RepeatForever&) { return std::numeric_limits<double>::infinity(); },
            [](const Action::Animate& animate) {
                return animate.timePerFrame * static_cast<double>(animate.textures.size());
            },
            [](const Action::FadeOut& fade) { return fade.seconds; },
            [](const Action::Custom& custom) { return custom.seconds; },
            [](const auto&) { return 0.0; },
        },
        step);
}

}  // namespace

Action::Action(Step step) {
    // Measured before the step is moved from; afterwards its vectors could be empty and the
    // duration wrong.
    const double duration = durationOf(step);
    shared_ = std::make_shared<const Shared>(Shared{std::move(step), duration});
}

Action Action::wait(double seconds) {
    return Action(Wait{sanitised(seconds)});
}

Action Action::run(std::function<void()> function) {
    return Action(Run{std::move(function)});
}

Action Action::sequence(std::vector<Action> actions) {
    return Action(Sequence{std::move(actions)});
}

Action Action::group(std::vector<Action> actions) {
    return Action(Group{std::move(actions)});
}

Action Action::repeatForever(Action action) {
    // The inner braces build the one-element vector from which makeRunner takes the front.
    return Action(RepeatForever{{std::move(action)}});
}

Action Action::animate(std::vector<Texture> textures, double timePerFrame, bool resize, bool restore) {
    return Action(Animate{std::move(textures), sanitised(timePerFrame), resize, restore});
}

Action Action::setTexture(Texture texture, bool resize) {
    return Action(SetTexture{std::move(texture), resize});
}

Action Action::fadeOut(double seconds) {
    return Action(FadeOut{sanitised(seconds)});
}

Action Action::removeFromParent() {
    return Action(RemoveFromParent{});
}

Action Action::custom(double seconds, std::function<void(Node&, double)> function, double changesEvery) {
    // An infinite changesEvery also becomes 0 and so means continuous change; a custom action
    // cannot claim that it never changes.
    return Action(Custom{sanitised(seconds), std::move(function), sanitised(changesEvery)});
}

double Action::duration() const {
    return shared_->duration;
}

}  // namespace glim::sg
