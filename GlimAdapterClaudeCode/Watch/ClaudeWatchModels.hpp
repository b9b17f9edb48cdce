#pragma once

#include <map>
#include <stop_token>
#include <string>

#include "GlimAdapterClaudeCode/Watch/ClaudeWatchEnvironment.hpp"
#include "GlimCore/Watch/WatchModelChoices.hpp"

namespace glim::claude {

// The letter models a Claude Code profile offers, asked of the installed claude itself: its
// login check, then its model menu through one initialize control request on stream-JSON input.
// Both runs are headless and wrapped in a fresh private directory that is gone when the call
// ends, however it ends. Nothing is cached: the answer depends on the owner's login, settings and
// environment, any of which may change between calls.
class ClaudeWatchModels {
public:
    static constexpr std::string_view availabilityNote =
        "Claude Code lists these models for this profile. Anthropic checks model access when a letter runs.";
    static constexpr std::string_view controlRequest =
        "{\"type\":\"control_request\",\"request_id\":\"glim-models\",\"request\":{\"subtype\":"
        "\"initialize\"}}\n";

    explicit ClaudeWatchModels(ClaudeWatchEnvironment profile) : profile_(std::move(profile)) {}

    // Throws, in the order of the checks: the settings' failure; AdapterError when the profile is
    // not standard; the CLI check's failures; the private directory's; the login sentences;
    // the menu run's failure unchanged; then AdapterError when the menu is missing, not first-party
    // or without a model. CancellationError when `stop` fires.
    WatchModelChoices discover(const std::string& executable, const std::map<std::string, std::string>& watch,
                               std::stop_token stop) const;

private:
    ClaudeWatchEnvironment profile_;
};

}  // namespace glim::claude
