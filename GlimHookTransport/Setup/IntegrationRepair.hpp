#pragma once

#include <functional>
#include <stop_token>
#include <string>

namespace glim::hooks {

// One repair that fits a harness's current state, beyond reinstalling its wiring. Made afresh each
// time an adapter is asked.
struct IntegrationRepair {
    // Carries the repair out; throws glim::Error. It may block on the harness, so callers bound it
    // (IntegrationRepairs::perform) and may ask it to stop through the token.
    using Perform = std::function<void(std::stop_token stopToken)>;

    // Dotted, harness identifier first ("antigravity.enable-plugin"); a repair made for a check
    // that did not finish ends in ".diagnosis".
    std::string id{};
    // What is wrong, as a sentence.
    std::string problem{};
    // What the repair does, or what the owner must do, as a sentence.
    std::string action{};
    Perform perform{};
    // False for a manual repair that only the owner can carry out.
    bool isPerformable = false;

    // A repair this program carries out.
    static IntegrationRepair performable(std::string id, std::string problem, std::string action,
                                         Perform perform);
    // A repair only the owner can carry out: performing it throws AdapterError::setupRequired with
    // the action text.
    static IntegrationRepair manual(std::string id, std::string problem, std::string action);
};

}  // namespace glim::hooks
