#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "GlimAdapterClaudeCode/Watch/ClaudeWatchSettings.hpp"

namespace glim::claude {

// The rules every Claude Code Watch run shares: a profile qualifies only when it talks to the
// vendor's standard API without a cloud-provider switch, and a run gets a reduced environment
// that names that endpoint, the owner's credentials and nothing else of the application's.
//
// The endpoint is a value rather than a constant so that tests can point the whole road (the
// standard check, the run environments and the Watch destination) at a loopback server; the
// application always uses standardEndpoint. The credentials copied into an environment must
// never reach a log line or an error text.
class ClaudeWatchEnvironment {
public:
    using Environment = std::map<std::string, std::string>;

    static constexpr std::string_view standardEndpoint = "https://api.anthropic.com";

    ClaudeWatchEnvironment() : endpoint_(standardEndpoint) {}
    explicit ClaudeWatchEnvironment(std::string endpoint) : endpoint_(std::move(endpoint)) {}

    const std::string& endpoint() const { return endpoint_; }

    // The settings' env with the Watch environment written over it: on equal names the Watch
    // environment wins.
    static Environment merged(const std::optional<ClaudeWatchSettings>& settings, const Environment& watch);

    // ANTHROPIC_BASE_URL (the endpoint when absent) equals the endpoint once "/" is stripped from
    // both ends, and no provider switch is on ("1", "true", "yes" or "on" in any letter case,
    // untrimmed).
    bool isStandard(const Environment& environment) const;

    // Only the variables a run needs, with the base URL, no retries, no nonessential traffic and
    // the mark of our own runs.
    static Environment run(const Environment& environment, const std::string& baseURL);

    // The run environment at the endpoint with the credentials of the Watch environment, each
    // taken from the settings' env when the Watch environment lacks it.
    Environment account(const Environment& watch, const std::optional<ClaudeWatchSettings>& settings) const;

    // The account environment of a profile that qualifies. Throws the settings' failure, or
    // AdapterError "Claude Code Watch requires Anthropic's standard endpoint. This profile uses
    // another provider." when the merged environment is not standard.
    Environment letter(const Environment& watch) const;

    // Throws the standard-endpoint failure above unless the merged environment is standard.
    void requireStandard(const Environment& merged) const;

private:
    std::string endpoint_;
};

}  // namespace glim::claude
