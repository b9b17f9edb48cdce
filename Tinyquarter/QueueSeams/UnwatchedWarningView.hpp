#pragma once

#include "GlimCore/Model/Identifiers.hpp"

#include <functional>
#include <string>
#include <vector>

class QWidget;

namespace glim::app {

class AgentIconRenderer;

// A harness whose hooks are not seen, as the integration watch tells it.
struct BlindHarness {
    HarnessID harness;
    std::string displayName;
    // What the set-up action is given.
    std::string text;

    bool operator==(const BlindHarness&) const = default;
};

// Which harnesses are watched and which are blind.
struct IntegrationWatchSummary {
    std::vector<BlindHarness> blind{};
    std::vector<std::string> watchedNames{};

    bool operator==(const IntegrationWatchSummary&) const = default;
};

// The warning row of one blind harness, with its set-up and turn-off actions; the list owns it.
using UnwatchedWarningViewFactory =
    std::function<QWidget*(const BlindHarness& fact, AgentIconRenderer* icons, std::function<void()> onSetUp,
                           std::function<void()> onTurnOff)>;

}  // namespace glim::app
