#pragma once

#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace glim::hooks {

// What an adapter found out about a harness's trust in the installed hooks. Each case carries the
// sentence shown to the owner: the finding and, where something must be done, what. Texts compare
// by canonical equivalence, so the same sentence in another normalisation form is equal.
struct HookTrustRecorded {
    std::string text{};
    bool operator==(const HookTrustRecorded& other) const;
};
// The harness will not run the hooks until the owner reviews and trusts them (again).
struct HookTrustReviewRequired {
    std::string text{};
    bool operator==(const HookTrustReviewRequired& other) const;
};
// The trust cannot be established, for example because no installed hook handlers were found.
struct HookTrustUnknown {
    std::string text{};
    bool operator==(const HookTrustUnknown& other) const;
};

// An absent optional means the harness has no notion of hook trust, or the adapter does not check it.
using HookTrustState = std::variant<HookTrustRecorded, HookTrustReviewRequired, HookTrustUnknown>;

// The sentence every case carries.
const std::string& text(const HookTrustState& state);

// For adapters with no trust to report.
inline std::optional<HookTrustState> noHookTrust() {
    return std::nullopt;
}

// How the owner grants trust inside the harness. Lists compare element by element, in order; texts
// by canonical equivalence.
struct HookTrustGuide {
    // One way to review the hooks, such as the harness's own application or its terminal session.
    struct Route {
        std::string title{};
        std::vector<std::string> steps{};

        bool operator==(const Route& other) const;
    };

    // One paragraph: what to do and when.
    std::string summary{};
    std::vector<Route> routes{};

    bool operator==(const HookTrustGuide& other) const;
};

}  // namespace glim::hooks
