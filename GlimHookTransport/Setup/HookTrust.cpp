/*
 * Compares trust findings and guides by the canonical equivalence of their texts, and hands out
 * the sentence of whichever case a finding holds.
 */
#include "GlimHookTransport/Setup/HookTrust.hpp"

#include <algorithm>

#include "GlimSystem/Text/Normalization.hpp"

namespace glim::hooks {
namespace {

// The four-iterator std::equal also compares lengths, so lists of two and three steps are unequal
// and neither is read past its end.
bool sameTexts(const std::vector<std::string>& left, const std::vector<std::string>& right) {
    return std::equal(left.begin(), left.end(), right.begin(), right.end(), sys::canonicallyEquivalent);
}

}  // namespace

bool HookTrustRecorded::operator==(const HookTrustRecorded& other) const {
    return sys::canonicallyEquivalent(text, other.text);
}

bool HookTrustReviewRequired::operator==(const HookTrustReviewRequired& other) const {
    return sys::canonicallyEquivalent(text, other.text);
}

bool HookTrustUnknown::operator==(const HookTrustUnknown& other) const {
    return sys::canonicallyEquivalent(text, other.text);
}

const std::string& text(const HookTrustState& state) {
    // The spelled-out reference return type avoids a copy; the result refers into `state` and is
    // valid only while that case stays in place.
    return std::visit([](const auto& found) -> const std::string& { return found.text; }, state);
}

bool HookTrustGuide::Route::operator==(const Route& other) const {
    return sys::canonicallyEquivalent(title, other.title) && sameTexts(steps, other.steps);
}

bool HookTrustGuide::operator==(const HookTrustGuide& other) const {
    return sys::canonicallyEquivalent(summary, other.summary) && routes == other.routes;
}

}  // namespace glim::hooks
