/*
 * Turns the resolution of an approval or a question into the outcome, route and owner status that
 * the history records. Both overloads of requestEnding forward to one template, which visits the
 * variant inside the resolution and picks a case at compile time by the type it holds. The
 * caller's route is used for an ending elsewhere and for the owner's own answer; the remaining
 * cases put in a route of their own.
 */
#include "GlimCore/Store/RequestEnding.hpp"

#include <type_traits>
#include <variant>

namespace glim {
namespace {

// The outcome follows from the argument's type alone. An alternative that no branch of endingOf
// takes and no overload here accepts stops the build instead of being recorded wrongly.
RequestOutcome ownAnswer(const ApprovalResolution::Approved&) {
    return RequestOutcome::approved;
}
RequestOutcome ownAnswer(const ApprovalResolution::Denied&) {
    return RequestOutcome::denied;
}
RequestOutcome ownAnswer(const InputResolution::Answered&) {
    return RequestOutcome::answered;
}
RequestOutcome ownAnswer(const InputResolution::Declined&) {
    return RequestOutcome::declined;
}

// Both resolution types share every case but the owner's own answer (approved or denied for an
// approval, answered or declined for a question), which keeps the route it came by.
template <class Resolution>
RequestEnding endingOf(const Resolution& resolution, ResolutionRoute given) {
    return std::visit(
        [given](const auto& value) -> RequestEnding {
            using R = Resolution;
            using V = std::decay_t<decltype(value)>;
            if constexpr (std::is_same_v<V, typename R::PassedThrough>) {
                return {RequestOutcome::passedThrough, ResolutionRoute::passThrough, std::nullopt};
            } else if constexpr (std::is_same_v<V, typename R::TimedOut>) {
                return {RequestOutcome::timedOut, ResolutionRoute::timeout, std::nullopt};
            } else if constexpr (std::is_same_v<V, typename R::Relinquished>) {
                return {RequestOutcome::relinquished, ResolutionRoute::relinquished, std::nullopt};
            } else if constexpr (std::is_same_v<V, typename R::ResolvedElsewhere>) {
                return {RequestOutcome::resolvedElsewhere, given, std::nullopt};
            } else if constexpr (std::is_same_v<V, typename R::SessionEnded>) {
                return {RequestOutcome::sessionEnded, ResolutionRoute::sessionEnd, std::nullopt};
            } else if constexpr (requires { value.status; }) {
                // Chosen by the presence of a status member, not by a type name, so it must stay
                // ahead of the final branch. An approval answered by a status is recorded as
                // declined, not denied.
                return {RequestOutcome::declined, ResolutionRoute::status, value.status};
            } else {
                return {ownAnswer(value), given, std::nullopt};
            }
        },
        resolution.value);
}

}  // namespace

RequestEnding requestEnding(const ApprovalResolution& resolution, ResolutionRoute route) {
    return endingOf(resolution, route);
}

RequestEnding requestEnding(const InputResolution& resolution, ResolutionRoute route) {
    return endingOf(resolution, route);
}

}  // namespace glim
