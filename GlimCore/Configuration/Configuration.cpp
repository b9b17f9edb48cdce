/*
 * Answers questions about the user's settings and carries them to and from JSON. Reading overlays
 * the keys present on a default Configuration, and values out of range are reported by
 * validationMessages() rather than rejected. Paths are kept as configured and resolved when asked
 * for. Standing instructions sit in a map keyed by the status's text; standingInstruction() and
 * displayedStandingInstruction() fall back to the built-in wording where the user's own is missing
 * or blank. Usage statistics and crash reports count as active only once the disclosure has been
 * shown.
 */
#include "GlimCore/Configuration/Configuration.hpp"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "GlimCore/Configuration/ConfigurationLoader.hpp"
#include "GlimCore/Configuration/ConfigurationLocations.hpp"
#include "GlimCore/Files/FileLocation.hpp"
#include "GlimCore/Files/HomeFolderProblem.hpp"
#include "GlimSystem/Core/SystemError.hpp"
#include "GlimSystem/Files/Paths.hpp"
#include "GlimSystem/Json/JsonEncode.hpp"
#include "GlimSystem/Json/JsonRead.hpp"
#include "GlimSystem/Text/Trim.hpp"

namespace glim {
namespace {

std::string absoluteOrThrow(const std::string& path) {
    std::optional<std::string> absolute = absolutePath(path);
    // The error is thrown straight after the failed call, before anything else can overwrite
    // errno.
    if (!absolute) sys::throwErrno("getcwd");
    return *absolute;
}

// A path that starts with a slash after tilde expansion does not involve the working directory. A
// relative one is resolved against it, so the result depends on where the program runs, and the
// call can throw.
sys::Url resolvedArtLocation(const std::string& configured) {
    const std::string expanded = expandingTilde(configured);
    if (expanded.starts_with('/')) return fileLocation(expanded);
    return fileLocation(sys::standardizePath(absoluteOrThrow(expanded)));
}

// Blank text counts as absent, and other text comes back trimmed, so a setting of mere spaces
// cannot displace a built-in instruction.
std::optional<std::string> nonBlank(const std::optional<std::string>& text) {
    if (!text) return std::nullopt;
    std::string trimmedText = sys::trimmed(*text);
    if (trimmedText.empty()) return std::nullopt;
    return trimmedText;
}

template <class T>
void readKey(const nlohmann::json& json, std::string_view key, T& field) {
    // Without a value the field is left alone, which is how the defaults survive in fromJson().
    if (std::optional<T> value = json::optional<T>(json, key)) field = std::move(*value);
}

}  // namespace

std::string defaultStateDirectoryPath() {
    return filePath(defaultStateDirectory());
}

// Disabling wins when a harness is in both lists. An empty enabled list means no restriction, not
// that nothing is enabled: with only "a" disabled and none listed as enabled, "a" is off and "b"
// is on. Names must match exactly.
bool Configuration::isAdapterEnabled(std::string_view harness) const {
    const auto contains = [harness](const std::vector<std::string>& list) {
        return std::find(list.begin(), list.end(), harness) != list.end();
    };
    if (contains(disabledAdapters)) return false;
    return enabledAdapters.empty() || contains(enabledAdapters);
}

// Resolved afresh at each call; throws when no absolute path can be formed.
sys::Url Configuration::stateDirectory() const {
    return fileLocation(absoluteOrThrow(expandingTilde(stateDirectoryPath)));
}

std::optional<std::string> Configuration::stateFolderWithoutHome() const {
    // The default path carries no tilde to show where it came from, so stateDirectoryFromHome()
    // has to confirm it. For a configured path outside these cases, such as "/srv/state", a
    // problem with the home folder is irrelevant and the answer is nullopt.
    const bool fromHome = stateDirectoryPath == "~" || stateDirectoryPath.starts_with("~/") ||
                          (stateDirectoryPath == defaultStateDirectoryPath() && stateDirectoryFromHome());
    return fromHome ? homeFolderProblem() : std::nullopt;
}

sys::Url Configuration::artManifestURL() const {
    return resolvedArtLocation(artManifestPath);
}

sys::Url Configuration::artDirectoryURL() const {
    return resolvedArtLocation(artDirectoryPath);
}

// Hands out a copy, so the caller may keep it after the configuration changes. A harness without
// settings gives an empty map, not an error.
std::map<std::string, std::string> Configuration::settingsForAdapter(const HarnessID& harness) const {
    const auto found = adapterSettings.find(harness.rawValue);
    return found == adapterSettings.end() ? std::map<std::string, std::string>{} : found->second;
}

// The user's patterns are appended to the built-in ones, so configuration can add patterns but
// cannot remove a default.
RiskClassifier Configuration::riskClassifier() const {
    std::vector<std::string> patterns = RiskClassifier::defaultDestructivePatterns();
    patterns.insert(patterns.end(), extraDestructivePatterns.begin(), extraDestructivePatterns.end());
    return RiskClassifier(std::move(patterns), extraDestructivePaths);
}

std::optional<std::string> Configuration::standingInstruction(OwnerStatus status, RequestKind kind) const {
    // A status that declines nothing gives no text, even if the configuration holds one under its
    // name.
    if (!declines(status)) return std::nullopt;
    if (const auto entry = standingInstructions.find(std::string(toString(status)));
        entry != standingInstructions.end()) {
        const auto& text = kind == RequestKind::question ? entry->second.question : entry->second.approval;
        // Only text that is not blank ends the search. An entry that sets just the approval text
        // therefore leaves questions to the built-in wording.
        if (std::optional<std::string> own = nonBlank(text)) return own;
    }
    const std::optional<std::string_view> builtIn = defaultInstruction(status, kind);
    return builtIn ? std::optional<std::string>(*builtIn) : std::nullopt;
}

std::optional<std::string> customStandingInstruction(std::string_view text, OwnerStatus status,
                                                     RequestKind kind) {
    std::string trimmedText = sys::trimmed(text);
    if (trimmedText.empty()) return std::nullopt;
    const std::optional<std::string_view> builtIn = defaultInstruction(status, kind);
    // Text equal to the built-in wording is not treated as custom, so such a setting keeps
    // following the default. Trimming comes first, so stray spaces around the default do not make
    // it look changed.
    if (builtIn && trimmedText == *builtIn) return std::nullopt;
    return trimmedText;
}

void Configuration::setStandingInstruction(std::string_view text, OwnerStatus status, RequestKind kind) {
    // These combinations have no text to store. Returning early keeps the setter from creating
    // entries that validationMessages() would then report.
    if (status == OwnerStatus::available) return;
    if (status == OwnerStatus::busy && kind == RequestKind::question) return;
    const std::string key(toString(status));
    const auto found = standingInstructions.find(key);
    // Starts from a copy of the existing entry so that setting the approval text keeps the
    // question text, and the other way round.
    StandingInstructions entry = found == standingInstructions.end() ? StandingInstructions{} : found->second;
    (kind == RequestKind::question ? entry.question : entry.approval) =
        customStandingInstruction(text, status, kind);
    // Once both texts are back to the built-in wording the key goes too, so toJson() writes no
    // empty entry for the status.
    if (!entry.approval && !entry.question)
        standingInstructions.erase(key);
    else
        standingInstructions[key] = std::move(entry);
}

// The second member of the result tells whether the text is the built-in one: false for the user's
// own, true otherwise. Unlike standingInstruction(), this does not ask whether the status
// declines, and a missing built-in text becomes an empty string.
DisplayedInstruction Configuration::displayedStandingInstruction(OwnerStatus status, RequestKind kind) const {
    if (const auto entry = standingInstructions.find(std::string(toString(status)));
        entry != standingInstructions.end()) {
        const auto& text = kind == RequestKind::question ? entry->second.question : entry->second.approval;
        if (std::optional<std::string> own = nonBlank(text)) return {std::move(*own), false};
    }
    return {std::string(defaultInstruction(status, kind).value_or("")), true};
}

// Gives the user's own text or nothing; unlike standingInstruction(), it does not fall back to the
// built-in wording. The literal key must stay equal to toString(OwnerStatus::busy), under which
// setStandingInstruction() stores the text.
std::optional<std::string> Configuration::busyInstruction(OwnerStatus status) const {
    if (status != OwnerStatus::busy) return std::nullopt;
    const auto entry = standingInstructions.find("busy");
    if (entry == standingInstructions.end()) return std::nullopt;
    return nonBlank(entry->second.approval);
}

// Both flags are needed: with usageStatisticsEnabled true but the disclosure not yet shown, the
// answer is still false.
bool Configuration::usageStatisticsActive() const {
    return reportingDisclosureShown && usageStatisticsEnabled;
}

bool Configuration::crashReportsActive() const {
    return reportingDisclosureShown && crashReportsEnabled;
}

// The stored time can remain after reports are switched off, so it is given out only while they
// are active.
std::optional<Date> Configuration::crashReportsActiveSinceDate() const {
    if (!crashReportsActive() || !crashReportsActiveSince) return std::nullopt;
    return Date::fromUnixSeconds(*crashReportsActiveSince);
}

// Collects the problems without changing any setting, so several can be shown at once; an empty
// list means that none of these checks found one.
std::vector<std::string> Configuration::validationMessages() const {
    std::vector<std::string> messages;
    if (!approvalReminders.hasValidMinutes())
        messages.emplace_back("approvalReminders.minutes must contain positive, increasing whole minutes.");
    if (!circles.isValid())
        messages.emplace_back("circles thresholds are out of range. Checks use the defaults.");
    // A std::map already walks its keys in ascending byte order.
    for (const auto& [key, instructions] : standingInstructions) {
        // The keys are compared as text because the map also keeps names that are no status. A
        // misspelt "awya" has no OwnerStatus value, yet it reaches the last branch and is reported
        // by name.
        if (key == "available") {
            messages.emplace_back(
                "standingInstructions.available: available holds every request, so there is nothing to "
                "tell the agent \u2014 remove it");
        } else if (key == "busy") {
            if (instructions.question)
                messages.emplace_back(
                    "standingInstructions.busy.question: Busy never declines a question and there is no "
                    "by-hand decline \u2014 this text is never read; remove it");
        } else if (key != "away" && key != "off") {
            messages.push_back("standingInstructions." + key +
                               ": not a status \u2014 expected one of available, busy, away, off");
        }
    }
    return messages;
}

// The standard edition returns before the loader is asked, so the shared local configuration is
// fetched only when the local edition is current.
Configuration Configuration::forEdition() const {
    if (currentAppEdition() == AppEdition::standard) return *this;
    return forEdition(AppEdition::local, ConfigurationLoader::sharedLocalConfiguration());
}

Configuration Configuration::forEdition(AppEdition edition,
                                        const std::optional<Configuration>& sharedLocal) const {
    // Without a shared configuration the local edition keeps this one, so the caller receives a
    // usable result either way.
    if (edition == AppEdition::local && sharedLocal) return *sharedLocal;
    return *this;
}

nlohmann::ordered_json toJson(const Configuration& configuration) {
    // An ordered object keeps its keys in order of insertion, so the order of the statements below
    // is the order of the keys in the output.
    nlohmann::ordered_json object = nlohmann::ordered_json::object();
    object["enabledAdapters"] = json::encode(configuration.enabledAdapters);
    object["disabledAdapters"] = json::encode(configuration.disabledAdapters);
    object["repositoryPaths"] = json::encode(configuration.repositoryPaths);
    object["notificationDwellSeconds"] = configuration.notificationDwellSeconds;
    object["approvalReminders"] = toJson(configuration.approvalReminders);
    object["circles"] = toJson(configuration.circles);
    object["knockEscalationSeconds"] = configuration.knockEscalationSeconds;
    object["stallThresholdSeconds"] = configuration.stallThresholdSeconds;
    object["globalHotkey"] = configuration.globalHotkey;
    object["officeHotkey"] = configuration.officeHotkey;
    object["soundEnabled"] = configuration.soundEnabled;
    object["stateDirectoryPath"] = configuration.stateDirectoryPath;
    object["extraDestructivePatterns"] = json::encode(configuration.extraDestructivePatterns);
    object["extraDestructivePaths"] = json::encode(configuration.extraDestructivePaths);
    object["artManifestPath"] = configuration.artManifestPath;
    object["artDirectoryPath"] = configuration.artDirectoryPath;
    object["adapterSettings"] = json::encode(configuration.adapterSettings);
    object["standingInstructions"] = json::encode(configuration.standingInstructions);
    object["explainHarnessOverrides"] = json::encode(configuration.explainHarnessOverrides);
    object["watch"] = toJson(configuration.watch);
    object["reportingDisclosureShown"] = configuration.reportingDisclosureShown;
    object["usageStatisticsEnabled"] = configuration.usageStatisticsEnabled;
    object["crashReportsEnabled"] = configuration.crashReportsEnabled;
    json::setOptional(object, "crashReportsActiveSince", configuration.crashReportsActiveSince);
    object["usageBatchesPendingDeletion"] = configuration.usageBatchesPendingDeletion;
    object["usageBatchesPurgeGeneration"] = configuration.usageBatchesPurgeGeneration;
    return object;
}

void fromJson(const nlohmann::json& json, Configuration& configuration) {
    // Filled apart from the caller's object and moved over at the end. If reading a key throws,
    // the caller's configuration stays as it was; if a key is absent, the result has the default
    // and not the caller's former value.
    Configuration result;
    readKey(json, "enabledAdapters", result.enabledAdapters);
    readKey(json, "disabledAdapters", result.disabledAdapters);
    readKey(json, "repositoryPaths", result.repositoryPaths);
    readKey(json, "notificationDwellSeconds", result.notificationDwellSeconds);
    readKey(json, "approvalReminders", result.approvalReminders);
    readKey(json, "circles", result.circles);
    readKey(json, "knockEscalationSeconds", result.knockEscalationSeconds);
    readKey(json, "stallThresholdSeconds", result.stallThresholdSeconds);
    readKey(json, "globalHotkey", result.globalHotkey);
    readKey(json, "officeHotkey", result.officeHotkey);
    readKey(json, "soundEnabled", result.soundEnabled);
    // An empty path would put the state in whatever folder the program was started from.
    if (auto state = json::optional<std::string>(json, "stateDirectoryPath"); state && !state->empty())
        result.stateDirectoryPath = std::move(*state);
    readKey(json, "extraDestructivePatterns", result.extraDestructivePatterns);
    readKey(json, "extraDestructivePaths", result.extraDestructivePaths);
    readKey(json, "artManifestPath", result.artManifestPath);
    readKey(json, "artDirectoryPath", result.artDirectoryPath);
    readKey(json, "adapterSettings", result.adapterSettings);
    readKey(json, "standingInstructions", result.standingInstructions);
    readKey(json, "explainHarnessOverrides", result.explainHarnessOverrides);
    readKey(json, "watch", result.watch);
    readKey(json, "reportingDisclosureShown", result.reportingDisclosureShown);
    readKey(json, "usageStatisticsEnabled", result.usageStatisticsEnabled);
    readKey(json, "crashReportsEnabled", result.crashReportsEnabled);
    // Assigned directly and not through readKey(): the field is itself optional, so an absent key
    // is stored as absent.
    result.crashReportsActiveSince = json::optional<double>(json, "crashReportsActiveSince");
    readKey(json, "usageBatchesPendingDeletion", result.usageBatchesPendingDeletion);
    readKey(json, "usageBatchesPurgeGeneration", result.usageBatchesPurgeGeneration);
    // Not taken from the JSON and not written by toJson(): a configuration that has been read has
    // this set to true whatever the input contains.
    result.decisionChannelEnabled = true;
    configuration = std::move(result);
}

}  // namespace glim
