/*
 * Finds the letter models by running the claude executable twice in one private directory, first
 * for its login status and then for its model menu. The user's settings and the caller's variables
 * are merged early, and that one map feeds the endpoint check, the model overrides and the choice
 * of default. The login must pass before the menu is requested. The menu output is scanned line by
 * line for the answer to one control request, which is then reduced to a list without duplicates.
 */
#include "GlimAdapterClaudeCode/Watch/ClaudeWatchModels.hpp"

#include "GlimAdapterClaudeCode/Watch/ClaudeHeadlessRun.hpp"
#include "GlimAdapterClaudeCode/Watch/ClaudeToolFreeCLI.hpp"
#include "GlimCore/Adapters/AdapterError.hpp"
#include "GlimCore/Explain/ScriptExplainRunner.hpp"
#include "GlimSystem/Concurrency/CancellationError.hpp"
#include "GlimSystem/Files/PrivateDirectory.hpp"
#include "GlimSystem/Json/JsonEncode.hpp"
#include "GlimSystem/Json/JsonParse.hpp"
#include "GlimSystem/Json/JsonRead.hpp"
#include "GlimSystem/Json/JsonWrite.hpp"
#include "GlimSystem/Text/CharacterProperties.hpp"
#include "GlimSystem/Text/Utf8.hpp"

#include <algorithm>
#include <exception>
#include <optional>
#include <vector>

namespace glim::claude {

namespace {

using Environment = std::map<std::string, std::string>;

// Both limits apply to each run by itself, since a new runner is made for the login check and for
// the menu.
constexpr double runTimeLimit = 10;
constexpr std::size_t runOutputLimit = 128'000;
constexpr std::string_view runName = "glim-claude-models";
// Must equal the request_id inside ClaudeWatchModels::controlRequest. If the two differ, menuIn
// skips the answer and discover reports a missing model list.
constexpr std::string_view requestID = "glim-models";

// One menu row: value is the name a user selects by, resolvedModel the model it stands for, when
// the menu gives one.
struct MenuEntry {
    std::string value;
    std::optional<std::string> resolvedModel;
};

struct Menu {
    std::optional<std::string> apiProvider;
    std::vector<MenuEntry> models;
};

AdapterError loginUnverified() {
    return AdapterError::io(
        "Claude Code could not verify the Watch login. Check \u2018claude auth status\u2019 for this "
        "profile.");
}

// Matches on both ends of the name, so ANTHROPIC_DEFAULT_X_MODEL passes and plain ANTHROPIC_MODEL
// does not; selectorOf reads that one instead.
bool isModelOverride(const std::string& name) {
    return name.starts_with("ANTHROPIC_DEFAULT_") && name.ends_with("_MODEL");
}

// Settings passed on the command line of both runs: hooks are off, and the owner's limit on models
// is repeated if there is one. An unset limit leaves the key out, which is not the same as an
// empty list.
std::string discoverySettings(const std::optional<ClaudeWatchSettings>& settings) {
    nlohmann::ordered_json document = {{"disableAllHooks", true}};
    if (settings && settings->availableModels) document["availableModels"] = *settings->availableModels;
    return json::writeJson(document);
}

// Splits on any newline scalar that sys::isNewline knows and drops empty lines: "a\n\nb" gives "a"
// and "b". The views point into the text, which must outlive them. Offsets move by whole decoded
// scalars, so a cut never falls inside a multi-byte character.
std::vector<std::string_view> lines(std::string_view text) {
    std::vector<std::string_view> result;
    std::size_t start = 0;
    for (std::size_t offset = 0; offset < text.size();) {
        const sys::DecodedScalar decoded = sys::decodeScalar(text, offset);
        if (sys::isNewline(decoded.scalar)) {
            if (offset > start) result.push_back(text.substr(start, offset - start));
            start = offset + decoded.length;
        }
        offset += decoded.length;
    }
    if (start < text.size()) result.push_back(text.substr(start));
    return result;
}

// The menu of the first control response to our request, in output order; the envelope is
// decoded whole so that a line of another shape is skipped, never half-read.
std::optional<std::optional<Menu>> menuIn(std::string_view line) {
    // The two optionals mean different things. An empty outer one says this line is not our answer
    // and the scan goes on; an empty inner one says the answer came without a menu, which ends the
    // scan and makes discover throw.
    try {
        const nlohmann::json envelope = json::parseJson(line);
        const std::string type = json::required<std::string>(envelope, "type");
        const std::optional<nlohmann::json> response = json::optional<nlohmann::json>(envelope, "response");
        std::optional<std::string> id;
        std::optional<Menu> menu;
        if (response) {
            id = json::required<std::string>(*response, "request_id");
            if (const auto inner = json::optional<nlohmann::json>(*response, "response")) {
                const nlohmann::json account = json::required<nlohmann::json>(*inner, "account");
                Menu decoded;
                decoded.apiProvider = json::optional<std::string>(account, "apiProvider");
                for (const nlohmann::json& entry :
                     json::required<std::vector<nlohmann::json>>(*inner, "models")) {
                    decoded.models.push_back({json::required<std::string>(entry, "value"),
                                              json::optional<std::string>(entry, "resolvedModel")});
                }
                menu = std::move(decoded);
            }
        }
        // Checked after decoding. An envelope without a response leaves id empty, which also
        // counts as unequal and skips the line.
        if (type != "control_response" || id != requestID) return std::nullopt;
        return menu;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// Turns the menu into choices, keeping its order. For rows default=A, big=B, other=A and the
// selector "big", the models are A, B and the default is B.
WatchModelChoices choices(const Menu& menu, const std::string& selector) {
    WatchModelChoices result;
    for (const MenuEntry& entry : menu.models) {
        // Rows without a resolved model add nothing to the list, and several rows that resolve to
        // one model add it once.
        if (entry.resolvedModel && !entry.resolvedModel->empty() &&
            std::ranges::find(result.models, *entry.resolvedModel) == result.models.end()) {
            result.models.push_back(*entry.resolvedModel);
        }
    }
    if (result.models.empty())
        throw AdapterError::io("Claude Code returned no available letter models for this profile.");
    // A row's value wins over a resolved model, so the second search runs only if no value equals
    // the selector. When neither matches, defaultModel is left untouched and the list is still
    // returned.
    auto chosen =
        std::ranges::find_if(menu.models, [&](const MenuEntry& entry) { return entry.value == selector; });
    if (chosen == menu.models.end()) {
        chosen = std::ranges::find_if(
            menu.models, [&](const MenuEntry& entry) { return entry.resolvedModel == selector; });
    }
    if (chosen != menu.models.end()) result.defaultModel = chosen->resolvedModel;
    result.availabilityNote = std::string(ClaudeWatchModels::availabilityNote);
    return result;
}

// Picks the selector in order: ANTHROPIC_MODEL from the merged environment, the settings' model,
// then the word "default", which choices looks up like any other menu value.
std::string selectorOf(const Environment& merged, const std::optional<ClaudeWatchSettings>& settings) {
    if (const auto chosen = merged.find("ANTHROPIC_MODEL"); chosen != merged.end()) return chosen->second;
    if (settings && settings->model) return *settings->model;
    return "default";
}

// Output that does not parse or lacks either key means the login could not be verified. The
// verdict on a readable status is thrown outside the try, so that the handler cannot replace its
// more exact message.
void checkLogin(const std::string& output) {
    bool loggedIn = false;
    std::string provider;
    try {
        const nlohmann::json status = json::parseJson(output);
        loggedIn = json::required<bool>(status, "loggedIn");
        provider = json::required<std::string>(status, "apiProvider");
    } catch (const std::exception&) {
        throw loginUnverified();
    }
    if (!loggedIn || provider != "firstParty")
        throw AdapterError::io("Claude Code Watch needs a signed-in Anthropic account or API key.");
}

}  // namespace

WatchModelChoices ClaudeWatchModels::discover(const std::string& executable, const Environment& watch,
                                              std::stop_token stop) const {
    const std::optional<ClaudeWatchSettings> settings = ClaudeWatchSettings::read(watch);
    const Environment merged = ClaudeWatchEnvironment::merged(settings, watch);
    profile_.requireStandard(merged);
    // Called for what it throws; the release it returns is not needed here.
    ClaudeToolFreeCLI::require(executable, watch, profile_, stop);

    Environment environment = profile_.account(watch, settings);
    // Runs after the account environment is built, so an override from the merged map replaces a
    // value of the same name there.
    for (const auto& [name, value] : merged)
        if (isModelOverride(name)) environment[name] = value;

    const sys::PrivateDirectory directory = sys::PrivateDirectory::createTemporary("glim-claude-models-");
    const std::string settingsJSON = discoverySettings(settings);
    // Shared by both runs so that they get the same wrapper, directory, environment and stop
    // token. It captures by reference and must not outlive this call.
    const auto runClaude = [&](const std::vector<std::string>& claudeArguments, const std::string& input) {
        return ScriptExplainRunner(runTimeLimit, runOutputLimit)
            .run(std::string(ClaudeHeadlessRun::shell),
                 ClaudeHeadlessRun::wrapped(runName, directory.path(), executable, claudeArguments),
                 environment, input, {}, stop);
    };

    std::string status;
    try {
        status = runClaude({"--safe-mode", "--restricted", "--setting-sources", "", "--settings",
                            settingsJSON, "auth", "status", "--json"},
                           "");
    } catch (const CancellationError&) {
        // Caught ahead of the general handler, which would otherwise report a cancelled check as a
        // login problem.
        throw;
    } catch (const std::exception&) {
        // A stop can also surface as some other failure of the run, so the token is asked before
        // the login is blamed.
        if (stop.stop_requested()) throw CancellationError();
        throw loginUnverified();
    }
    checkLogin(status);

    std::vector<std::string> menuArguments = ClaudeHeadlessRun::arguments(std::nullopt, settingsJSON);
    menuArguments.insert(menuArguments.end(),
                         {"--input-format", "stream-json", "--output-format", "stream-json", "--verbose"});
    const std::string output = runClaude(menuArguments, std::string(controlRequest));

    std::optional<Menu> menu;
    for (const std::string_view line : lines(output)) {
        // The test looks at the outer optional only; the first answer to our request ends the
        // search even when its menu is empty.
        if (std::optional<std::optional<Menu>> found = menuIn(line)) {
            menu = std::move(*found);
            break;
        }
    }
    if (!menu) throw AdapterError::io("Claude Code did not return its Watch model list.");
    if (menu->apiProvider != "firstParty")
        throw AdapterError::io("Claude Code Watch requires Anthropic\u2019s standard endpoint.");
    return choices(*menu, selectorOf(merged, settings));
}

}  // namespace glim::claude
