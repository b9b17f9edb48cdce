/*
 * Gives refusals a throwable type that carries a case for code next to a sentence for people.
 * Callers throw through the named factories, and a catcher reads failureCase() to tell the
 * refusals apart.
 */
#pragma once

#include <array>
#include <cstddef>
#include <functional>
#include <string_view>

#include "GlimSystem/Core/Error.hpp"

namespace glim {

// Why the Watch ledger refused an operation; description() is the sentence the owner sees.
class WatchLedgerFailure : public Error {
public:
    enum class Case { disclosureRequired, sameHarness, watcherDisabled, alreadyWatching, budget, unusable };

    explicit WatchLedgerFailure(Case failureCase);

    static WatchLedgerFailure disclosureRequired() { return WatchLedgerFailure(Case::disclosureRequired); }
    static WatchLedgerFailure sameHarness() { return WatchLedgerFailure(Case::sameHarness); }
    static WatchLedgerFailure watcherDisabled() { return WatchLedgerFailure(Case::watcherDisabled); }
    static WatchLedgerFailure alreadyWatching() { return WatchLedgerFailure(Case::alreadyWatching); }
    static WatchLedgerFailure budget() { return WatchLedgerFailure(Case::budget); }
    static WatchLedgerFailure unusable() { return WatchLedgerFailure(Case::unusable); }

    Case failureCase() const { return case_; }

    static std::string_view describe(Case failureCase);

    // The text follows from the case, so comparing the case alone is enough.
    bool operator==(const WatchLedgerFailure& other) const { return case_ == other.case_; }

private:
    Case case_;
};

// Kept by hand: a new enumerator needs an entry here, a larger array size and a sentence in
// describe().
inline constexpr std::array<WatchLedgerFailure::Case, 6> allWatchLedgerFailureCases = {
    WatchLedgerFailure::Case::disclosureRequired,
    WatchLedgerFailure::Case::sameHarness,
    WatchLedgerFailure::Case::watcherDisabled,
    WatchLedgerFailure::Case::alreadyWatching,
    WatchLedgerFailure::Case::budget,
    WatchLedgerFailure::Case::unusable};

}  // namespace glim

// Hashes the case alone, in step with operator==, so equal failures get equal hashes in unordered
// containers.
template <>
struct std::hash<glim::WatchLedgerFailure> {
    std::size_t operator()(const glim::WatchLedgerFailure& failure) const noexcept {
        return std::hash<glim::WatchLedgerFailure::Case>{}(failure.failureCase());
    }
};
