#include "GlimCore/Store/RequestEnding.hpp"

#include <type_traits>
#include <variant>

namespace glim {

RequestEnding requestEnding(const ApprovalResolution& resolution, ResolutionRoute given) {
    return std::visit(
        [given](const auto& value) -> RequestEnding {
            using R = ApprovalResolution;
            using V = std::decay_t<decltype(value)>;
            if constexpr (std::is_same_v<V, R::PassedThrough>) {
                return {RequestOutcome::passedThrough, ResolutionRoute::passThrough, std::nullopt};
            } else if constexpr (std::is_same_v<V, R::TimedOut>) {
                return {RequestOutcome::timedOut, ResolutionRoute::timeout, std::nullopt};
            } else if constexpr (std::is_same_v<V, R::Relinquished>) {
                return {RequestOutcome::relinquished, ResolutionRoute::relinquished, std::nullopt};
            } else if constexpr (std::is_same_v<V, R::Approved>) {
                return {RequestOutcome::approved, given, std::nullopt};
            } else if constexpr (std::is_same_v<V, R::Denied>) {
                return {RequestOutcome::denied, given, std::nullopt};
            } else if constexpr (std::is_same_v<V, R::ResolvedElsewhere>) {
                return {RequestOutcome::resolvedElsewhere, given, std::nullopt};
            } else if constexpr (std::is_same_v<V, R::SessionEnded>) {
                return {RequestOutcome::sessionEnded, ResolutionRoute::sessionEnd, std::nullopt};
            } else {
                return {RequestOutcome::declined, ResolutionRoute::status, value.status};
            }
        },
        resolution.value);
}

RequestEnding requestEnding(const InputResolution& resolution, ResolutionRoute given) {
    return std::visit(
        [given](const auto& value) -> RequestEnding {
            using R = InputResolution;
            using V = std::decay_t<decltype(value)>;
            if constexpr (std::is_same_v<V, R::PassedThrough>) {
                return {RequestOutcome::passedThrough, ResolutionRoute::passThrough, std::nullopt};
            } else if constexpr (std::is_same_v<V, R::TimedOut>) {
                return {RequestOutcome::timedOut, ResolutionRoute::timeout, std::nullopt};
            } else if constexpr (std::is_same_v<V, R::Relinquished>) {
                return {RequestOutcome::relinquished, ResolutionRoute::relinquished, std::nullopt};
            } else if constexpr (std::is_same_v<V, R::Answered>) {
                return {RequestOutcome::answered, given, std::nullopt};
            } else if constexpr (std::is_same_v<V, R::ResolvedElsewhere>) {
                return {RequestOutcome::resolvedElsewhere, given, std::nullopt};
            } else if constexpr (std::is_same_v<V, R::SessionEnded>) {
                return {RequestOutcome::sessionEnded, ResolutionRoute::sessionEnd, std::nullopt};
            } else {
                return {RequestOutcome::declined, ResolutionRoute::status, value.status};
            }
        },
        resolution.value);
}

}  // namespace glim
