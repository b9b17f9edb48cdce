/*
 * Decides whether a profile uses the standard endpoint and builds the environment for its runs.
 * letter takes the whole path: it reads the settings, checks them merged with the Watch
 * environment, and then has account pick the credentials and run reduce the result. The merged map
 * serves the check alone and is never handed to a run. The endpoint is the only state, and no
 * method changes it.
 */
#include "GlimAdapterClaudeCode/Watch/ClaudeWatchEnvironment.hpp"

#include "GlimCore/Adapters/AdapterError.hpp"
#include "GlimSystem/Text/CaseMapping.hpp"

#include <algorithm>
#include <array>

namespace glim::claude {

namespace {

// run drops every name that is not listed here, so adding one passes it on to all runs. The base
// URL and the provider switches are absent, and a caller's values for them do not get through.
constexpr std::array<std::string_view, 11> allowedVariables = {"HOME",
                                                               "USER",
                                                               "LOGNAME",
                                                               "LANG",
                                                               "LC_ALL",
                                                               "PATH",
                                                               "TMPDIR",
                                                               "CLAUDE_CONFIG_DIR",
                                                               "ANTHROPIC_API_KEY",
                                                               "ANTHROPIC_AUTH_TOKEN",
                                                               "CLAUDE_CODE_OAUTH_TOKEN"};
// Each of these must also be in allowedVariables, or run would remove what account has just
// copied.
constexpr std::array<std::string_view, 3> credentialVariables = {"ANTHROPIC_API_KEY", "ANTHROPIC_AUTH_TOKEN",
                                                                 "CLAUDE_CODE_OAUTH_TOKEN"};
constexpr std::array<std::string_view, 3> providerSwitches = {
    "CLAUDE_CODE_USE_BEDROCK", "CLAUDE_CODE_USE_VERTEX", "CLAUDE_CODE_USE_FOUNDRY"};
constexpr std::array<std::string_view, 4> switchedOn = {"1", "true", "yes", "on"};

// The result points into the argument's storage and is valid only as long as that is. Text made
// only of slashes becomes empty.
std::string_view withoutSlashesAtEnds(std::string_view text) {
    while (!text.empty() && text.front() == '/') text.remove_prefix(1);
    while (!text.empty() && text.back() == '/') text.remove_suffix(1);
    return text;
}

}  // namespace

ClaudeWatchEnvironment::Environment ClaudeWatchEnvironment::merged(
    const std::optional<ClaudeWatchSettings>& settings, const Environment& watch) {
    Environment result = settings && settings->env ? *settings->env : Environment{};
    // Assignment replaces a value from the settings; emplace would keep it and reverse the
    // precedence.
    for (const auto& [name, value] : watch) result[name] = value;
    return result;
}

bool ClaudeWatchEnvironment::isStandard(const Environment& environment) const {
    const auto base = environment.find("ANTHROPIC_BASE_URL");
    const std::string_view url = base != environment.end() ? std::string_view(base->second) : endpoint_;
    // Only the profile's URL is stripped, so endpoint_ must itself have no slash at either end. A
    // base URL that is present but empty does not fall back to the endpoint and fails here.
    if (withoutSlashesAtEnds(url) != endpoint_) return false;
    for (const std::string_view name : providerSwitches) {
        const auto value = environment.find(std::string(name));
        if (value != environment.end() &&
            std::ranges::find(switchedOn, sys::lowercased(value->second)) != switchedOn.end())
            return false;
    }
    return true;
}

ClaudeWatchEnvironment::Environment ClaudeWatchEnvironment::run(const Environment& environment,
                                                                const std::string& baseURL) {
    Environment result;
    for (const auto& [name, value] : environment)
        if (std::ranges::find(allowedVariables, name) != allowedVariables.end()) result.emplace(name, value);
    result["ANTHROPIC_BASE_URL"] = baseURL;
    // A retry would add a request to a run, and the isolation check expects exactly one for each.
    result["CLAUDE_CODE_MAX_RETRIES"] = "0";
    result["CLAUDE_CODE_DISABLE_NONESSENTIAL_TRAFFIC"] = "1";
    result["GLIMAGENTS_INTERNAL_RUN"] = "1";
    return result;
}

ClaudeWatchEnvironment::Environment ClaudeWatchEnvironment::account(
    const Environment& watch, const std::optional<ClaudeWatchSettings>& settings) const {
    Environment result = watch;
    // Each credential is decided by itself. If the Watch environment has only ANTHROPIC_API_KEY
    // and the settings have that and ANTHROPIC_AUTH_TOKEN, the result holds the Watch key and the
    // settings' token. A name that is present with an empty value still counts as present.
    for (const std::string_view view : credentialVariables) {
        const std::string name(view);
        if (result.contains(name) || !settings || !settings->env) continue;
        const auto copied = settings->env->find(name);
        if (copied != settings->env->end()) result.emplace(name, copied->second);
    }
    return run(result, endpoint_);
}

void ClaudeWatchEnvironment::requireStandard(const Environment& merged) const {
    if (!isStandard(merged)) {
        throw AdapterError::io(
            "Claude Code Watch requires Anthropic's standard endpoint. This profile uses another provider.");
    }
}

ClaudeWatchEnvironment::Environment ClaudeWatchEnvironment::letter(const Environment& watch) const {
    const std::optional<ClaudeWatchSettings> settings = ClaudeWatchSettings::read(watch);
    // The check needs the merged view, because a base URL or provider switch may stand only in the
    // settings. account does not carry those names over, so checking its result would miss them.
    requireStandard(merged(settings, watch));
    return account(watch, settings);
}

}  // namespace glim::claude
