#pragma once

#include <functional>
#include <stop_token>
#include <string>

#include "GlimHookTransport/Setup/GeneratedIntegrationStatus.hpp"

namespace glim::hooks {

// One optional integration of a harness as the settings pages show it: a toggle, what it installs
// and its current state. Made afresh each time an adapter is asked.
struct IntegrationOption {
    // Takes the owner's choice; may block on the harness's files and throws glim::Error.
    using Operation = std::function<void(bool on, std::stop_token stopToken)>;

    // The toggle's label.
    std::string title{};
    // The name of what gets installed for it.
    std::string installationTitle{};
    // Its current state and what to do next, in one or more sentences.
    std::string detail{};
    bool isOn = false;
    GeneratedIntegrationStatus status = GeneratedIntegrationStatus::missing;
    bool canChange = false;
    // Records the owner's choice.
    Operation savePreference{};
    // Switches the integration itself on or off.
    Operation setEnabled{};

    bool needsInstallation() const { return status != GeneratedIntegrationStatus::current; }
};

}  // namespace glim::hooks
