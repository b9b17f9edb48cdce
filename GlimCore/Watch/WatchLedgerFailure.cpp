/*
 * Turns a failure case into the sentence the owner reads: the constructor passes the text from
 * describe() to the Error base and keeps the case itself for comparing.
 */
#include "GlimCore/Watch/WatchLedgerFailure.hpp"

#include <string>

namespace glim {

WatchLedgerFailure::WatchLedgerFailure(Case failureCase)
    : Error(std::string(describe(failureCase))), case_(failureCase) {}

std::string_view WatchLedgerFailure::describe(Case failureCase) {
    switch (failureCase) {
        case Case::disclosureRequired:
            return "Allow this harness pair before starting Watch.";
        case Case::sameHarness:
            return "Watching with the same harness is off in Watch preferences.";
        case Case::watcherDisabled:
            return "This watcher is switched off in Settings \u203a Watch.";
        case Case::alreadyWatching:
            return "A watcher is already assigned to this session.";
        case Case::budget:
            return "No letter attempts remain for this session or watcher.";
        case Case::unusable:
            return "The local Watch ledger could not be updated.";
    }
    // Reached only when failureCase holds a value that is none of the enumerators, since each
    // listed case returns above.
    return "The local Watch ledger could not be updated.";
}

}  // namespace glim
