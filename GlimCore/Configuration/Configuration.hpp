#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "GlimCore/Circles/CirclesThresholds.hpp"
#include "GlimCore/Configuration/AppEdition.hpp"
#include "GlimCore/Configuration/StandingInstructions.hpp"
#include "GlimCore/Model/Identifiers.hpp"
#include "GlimCore/Model/OwnerStatus.hpp"
#include "GlimCore/Reminders/ApprovalReminderPreferences.hpp"
#include "GlimCore/Risk/RiskClassifier.hpp"
#include "GlimCore/Watch/WatchPreferences.hpp"
#include "GlimSystem/Time/Date.hpp"
#include "GlimSystem/Url/Url.hpp"

namespace glim {

// The path of the current edition's default state directory: the default of stateDirectoryPath.
std::string defaultStateDirectoryPath();

// What a standing instruction shows: the user's trimmed text, or the built-in one (empty for the
// statuses that answer nothing).
struct DisplayedInstruction {
    std::string text;
    bool isDefault = true;

    bool operator==(const DisplayedInstruction&) const = default;
};

// The text worth storing for `status` and `kind`: trimmed, none when blank or when it is the
// built-in text.
std::optional<std::string> customStandingInstruction(std::string_view text, OwnerStatus status,
                                                     RequestKind kind);

// The decoded config.json. A plain value: every field defaults as a missing key does, and a
// default-constructed configuration is what an empty file gives. Out-of-range values are kept as
// written and named by validationMessages(); each user falls back where it must.
struct Configuration {
    // Harness identifier texts to run; empty runs every harness not disabled.
    std::vector<std::string> enabledAdapters{};
    // Harness identifier texts never to run; wins over enabledAdapters.
    std::vector<std::string> disabledAdapters{};
    std::vector<std::string> repositoryPaths{};
    double notificationDwellSeconds = 45;
    ApprovalReminderPreferences approvalReminders{};
    CirclesThresholds circles{};
    // Wait before a waiting agent's knock escalates.
    double knockEscalationSeconds = 120;
    // Silence after which a working agent counts as stalled.
    double stallThresholdSeconds = 600;
    // Shows the office. Alt+Space alone is the window menu (or the launcher) of most Linux
    // desktops, so both defaults add Ctrl.
    std::string officeHotkey = "ctrl+opt+shift+space";
    // Calls up the HUD.
    std::string globalHotkey = "ctrl+opt+space";
    bool soundEnabled = false;
    // Where state files, spools and sockets live; a leading tilde means the home directory. An
    // empty text in the file counts as no key.
    std::string stateDirectoryPath = defaultStateDirectoryPath();
    // Added after the built-in destructive-command patterns.
    std::vector<std::string> extraDestructivePatterns{};
    // File paths whose writes count as destructive.
    std::vector<std::string> extraDestructivePaths{};
    std::string artManifestPath = "art-manifest.json";
    std::string artDirectoryPath = "art";
    // Harness identifier text → that adapter's own settings.
    std::map<std::string, std::map<std::string, std::string>> adapterSettings{};
    // Owner-status name → the user's texts for it. Any key is kept; validationMessages() names
    // those that are no status or are never read.
    std::map<std::string, StandingInstructions> standingInstructions{};
    // The user's choice of harness and model for script explanations.
    std::map<std::string, std::string> explainHarnessOverrides{};
    WatchPreferences watch{};
    // Whether adapters that answer through a decision socket open one. Never stored: true after
    // every reading.
    bool decisionChannelEnabled = true;
    bool reportingDisclosureShown = false;
    bool usageStatisticsEnabled = true;
    bool crashReportsEnabled = true;
    // Seconds since 1970-01-01 when crash reporting became active.
    std::optional<double> crashReportsActiveSince{};
    // Sent usage batches are still owed a purge.
    bool usageBatchesPendingDeletion = false;
    std::int64_t usageBatchesPurgeGeneration = 0;

    // False when disabledAdapters holds the identifier; else true when enabledAdapters is empty or
    // holds it. Exact texts.
    bool isAdapterEnabled(std::string_view harness) const;

    // stateDirectoryPath with a leading tilde expanded, taken from the current directory when
    // relative. Throws sys::SystemError only when the current directory cannot be read.
    sys::Url stateDirectory() const;
    // homeFolderProblem()'s sentence when stateDirectory() is made from the home directory (a
    // leading "~", or the default while stateDirectoryFromHome()) and none is known, so that it
    // would lie under "/"; nullopt otherwise. What writes in the state folder refuses with it.
    std::optional<std::string> stateFolderWithoutHome() const;
    // The art paths with a leading tilde expanded; a relative one is taken from the current
    // directory and standardized. Throw sys::SystemError only when that directory cannot be read.
    sys::Url artManifestURL() const;
    sys::Url artDirectoryURL() const;

    // adapterSettings for the harness, empty when it has none.
    std::map<std::string, std::string> settingsForAdapter(const HarnessID& harness) const;

    // The built-in destructive patterns followed by extraDestructivePatterns, and
    // extraDestructivePaths.
    RiskClassifier riskClassifier() const;

    // The text sent when a request of `kind` is answered for the user under `status`: none for the
    // statuses that hold requests; for away and off the user's trimmed text, else the built-in one.
    std::optional<std::string> standingInstruction(OwnerStatus status, RequestKind kind) const;
    // For busy, the user's trimmed approval text when there is one that is not blank; otherwise
    // none.
    std::optional<std::string> busyInstruction(OwnerStatus status) const;
    // Stores the user's text under the status (customStandingInstruction), keeping the other kind's
    // text; an entry left with neither is removed. Nothing is stored for available, nor for a busy
    // question, which no status ever sends.
    void setStandingInstruction(std::string_view text, OwnerStatus status, RequestKind kind);
    DisplayedInstruction displayedStandingInstruction(OwnerStatus status, RequestKind kind) const;

    bool usageStatisticsActive() const;
    bool crashReportsActive() const;
    // When crash reporting became active, while it is active and the moment is known.
    std::optional<Date> crashReportsActiveSinceDate() const;

    // One sentence per setting out of range, naming its key in config.json: the reminder minutes,
    // the circles thresholds, then the standingInstructions keys in ascending order. Empty for the
    // defaults.
    std::vector<std::string> validationMessages() const;

    // What this process's adapters build themselves from. Itself in the standard edition; in the
    // local edition the installed build's state directory and transport settings when they are
    // shared (ConfigurationLoader::sharedLocalConfiguration), so that one set of hooks serves both.
    Configuration forEdition() const;
    // The same rule for a given edition and shared configuration.
    Configuration forEdition(AppEdition edition, const std::optional<Configuration>& sharedLocal) const;

    bool operator==(const Configuration&) const = default;
};

// The keys of config.json, in the order they are read. decisionChannelEnabled has none.
inline constexpr std::array<std::string_view, 26> configurationKeys = {"enabledAdapters",
                                                                       "disabledAdapters",
                                                                       "repositoryPaths",
                                                                       "notificationDwellSeconds",
                                                                       "approvalReminders",
                                                                       "circles",
                                                                       "knockEscalationSeconds",
                                                                       "stallThresholdSeconds",
                                                                       "globalHotkey",
                                                                       "officeHotkey",
                                                                       "soundEnabled",
                                                                       "stateDirectoryPath",
                                                                       "extraDestructivePatterns",
                                                                       "extraDestructivePaths",
                                                                       "artManifestPath",
                                                                       "artDirectoryPath",
                                                                       "adapterSettings",
                                                                       "standingInstructions",
                                                                       "explainHarnessOverrides",
                                                                       "watch",
                                                                       "reportingDisclosureShown",
                                                                       "usageStatisticsEnabled",
                                                                       "crashReportsEnabled",
                                                                       "crashReportsActiveSince",
                                                                       "usageBatchesPendingDeletion",
                                                                       "usageBatchesPurgeGeneration"};

// Writes every key but crashReportsActiveSince when it is absent, empty lists and maps included.
nlohmann::ordered_json toJson(const Configuration& configuration);
// Key by key: a missing or null key keeps its default and unknown keys are ignored; a value of the
// wrong type, or a nested object its reader refuses, throws DecodingError.
void fromJson(const nlohmann::json& json, Configuration& configuration);

}  // namespace glim
