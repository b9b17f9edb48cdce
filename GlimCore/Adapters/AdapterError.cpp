/*
 * Builds the user's sentence for each kind of adapter failure. The constructor renders it once and
 * hands it to the base class, while the case itself is kept for code that must tell failures
 * apart.
 */
#include "GlimCore/Adapters/AdapterError.hpp"

namespace glim {

namespace {

constexpr const char* noLongerPending =
    "nothing is waiting on this any more \u2014 it was answered in its terminal, or the session moved on";

}  // namespace

// The base is initialised before case_, so describe reads errorCase before it is moved from.
AdapterError::AdapterError(Case errorCase) : Error(describe(errorCase)), case_(std::move(errorCase)) {}

std::string AdapterError::describe(const Case& errorCase) {
    // One overload per alternative: std::visit does not compile if a case is added without its
    // sentence.
    struct Describer {
        std::string operator()(const ResolutionUnavailable& c) const {
            return c.harness.rawValue + " approvals cannot be answered from here";
        }
        std::string operator()(const RequestNoLongerPending&) const { return noLongerPending; }
        std::string operator()(const InputNoLongerPending&) const { return noLongerPending; }
        std::string operator()(const SetupRequired& c) const { return "setup required: " + c.detail; }
        std::string operator()(const IO& c) const { return c.message; }
        std::string operator()(const NotRunning&) const { return "the adapter is not running"; }
    };
    return std::visit(Describer{}, errorCase);
}

}  // namespace glim
