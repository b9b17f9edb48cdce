#pragma once

#include "GlimCore/Adapters/HarnessAdapter.hpp"
#include "GlimCore/Adapters/HarnessIdentity.hpp"
#include "GlimCore/Circles/CirclesThresholds.hpp"
#include "GlimCore/Configuration/Configuration.hpp"
#include "GlimCore/Explain/ExplainProvider.hpp"
#include "GlimCore/Model/OwnerStatus.hpp"
#include "GlimCore/Reminders/ApprovalReminderPreferences.hpp"
#include "GlimCore/Rules/ApprovalRulesSnapshot.hpp"
#include "GlimCore/Watch/WatchPreferences.hpp"
#include "GlimHookTransport/Setup/IntegrationSetup.hpp"
#include "GlimReporting/Consent/ReportingConsentState.hpp"
#include "GlimSystem/Identity/UUID.hpp"
#include "GlimSystem/Time/Clock.hpp"
#include "GlimSystem/Url/Url.hpp"
#include "Tinyquarter/AgentIcon/AgentIconRenderer.hpp"
#include "Tinyquarter/AppIcon/AppIconSelection.hpp"
#include "Tinyquarter/Keys/Shortcut.hpp"
#include "Tinyquarter/Menu/OfficePresentation.hpp"
#include "Tinyquarter/Menu/UpdateStatus.hpp"
#include "Tinyquarter/SettingsStore/IslandPreferences.hpp"
#include "Tinyquarter/SettingsStore/SettingsConfigStore.hpp"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace glim::app {

class PreviewRoom;

// How the office's characters move, as the settings show the "jump" switch.
struct OfficeJumpState {
    bool preference = false;
    // They do not walk: they jump, or cut while the system reduces motion.
    bool effective = false;
    // The preference is off and they still do not walk.
    bool forcedBySystem = false;

    bool operator==(const OfficeJumpState&) const = default;
};

// What the settings window may ask of the shell, filled each time a window is made. The closures
// are called on the GUI thread and answer neutrally once the shell is gone; the asynchronous ones
// answer through their completion, on the GUI thread, and also work while the runtime is stopped.
struct SettingsContext {
    // The configuration file the window reads and writes.
    SettingsConfigStore store;
    // Stamps the reporting consent's changes.
    std::shared_ptr<Clock> clock = Clock::system();
    std::function<OfficePresentation()> layout;
    std::function<void(OfficePresentation)> onSetLayout;
    // False where the floating layouts cannot run: this desktop has no system tray.
    std::function<bool()> floatingLayoutsAvailable;
    std::function<void(OwnerStatus)> onSetOwnerStatus;
    // A new shortcut text, registered at once and kept in the configuration in force.
    std::function<void(const std::string&)> onHotkeyChanged;
    std::function<void(const std::string&)> onOfficeHotkeyChanged;
    // True while the window records a shortcut: both global hot keys are off meanwhile.
    std::function<void(bool)> onHotkeyRecording;
    // False once the stored key could not be registered (another program holds it); absent
    // without an X server.
    std::function<bool(Shortcut)> hotkeyRegistered;
    std::function<void()> onToggleJump;
    std::function<void()> onToggleArrivalSound;
    // None without an office.
    std::function<std::optional<OfficeJumpState>()> jumpState;
    std::function<std::optional<bool>()> arrivalSound;
    std::function<bool()> officeVisible;
    // The window closed.
    std::function<void()> onClose;
    std::function<void(const ApprovalReminderPreferences&)> onApprovalRemindersChanged;
    // The standing instructions the file holds after the window saved them, in force at once.
    std::function<void(const std::map<std::string, StandingInstructions>&)> onStandingInstructionsChanged;
    std::function<void(const CirclesThresholds&)> onCirclesChanged;
    // Whether the answered history is now empty on disk.
    std::function<void(std::function<void(bool)> done)> onClearOutcomeHistory;
    std::function<void(std::function<void(ApprovalRulesSnapshot)> done)> onReadApprovalRules;
    // None when removed, else the sentence saying why not.
    std::function<void(const UUID& rule, std::function<void(std::optional<std::string>)> done)>
        onRemoveApprovalRule;
    // Quota recovery's switches: none, or a no-op, without a configuration; a setter passes its
    // failure on.
    std::function<std::optional<bool>()> recoveryEnabled;
    std::function<void(bool)> onSetRecoveryEnabled;
    std::function<std::optional<bool>()> recoveryKeepAwakeEnabled;
    std::function<void(bool)> onSetRecoveryKeepAwakeEnabled;
    // What recovery covers now, or the sentence saying why that is unknown.
    std::function<std::string()> recoveryStatus;
    // The harnesses with automatic recovery, for the window's explanation.
    std::string recoveryHarnesses;
    // None once the shell is gone.
    std::function<std::optional<UpdateStatus>()> updateStatus;
    // The reporting consent in force after the window changed it.
    std::function<void(const reporting::ReportingConsentState&)> onReportingConsentChanged;
    // Absent in a simulation, which reports nothing.
    std::function<void()> onReportProblem;
    std::function<void(const std::vector<hooks::IntegrationSetup::Outcome>&)> onSetupOutcomes;
    // "Resume Setup…"; absent in a simulation.
    std::function<void()> onOpenSetupGuide;
    std::function<bool()> setupPending;
    // Who explains scripts and for which harnesses; empty without explanations.
    std::vector<ExplainProvider> explainProviders;
    std::vector<HarnessIdentity> explainHarnesses;
    // Watch's adapters and harnesses, empty without Watch.
    bool watchEnabled = false;
    std::function<std::vector<std::shared_ptr<HarnessAdapter>>()> watchAdapters;
    std::function<std::vector<HarnessIdentity>()> watchIdentities;
    // The state folder whose Watch ledger the running program keeps (a simulation's is its own);
    // none, or unset: the one the configuration names.
    std::function<std::optional<std::string>()> watchStateDirectory;
    // None when the office art could not be loaded.
    std::shared_ptr<AgentIconRenderer> iconRenderer;
    // None when the five icons could not all be loaded.
    std::shared_ptr<AppIconSelection> appIcons;
    // The layout preview's small office; without it the preview draws no room.
    std::function<std::unique_ptr<PreviewRoom>()> previewRoom;
    // Seconds a repair may take before the window gives up on it.
    double repairDeadline = 30.0;
    std::function<void(const WatchPreferences&)> onWatchPreferencesChanged;
    // The island's preferences as stored; the save writes them and hands them to the island.
    std::function<IslandPreferences()> islandPreferences;
    std::function<void(const IslandPreferences&)> onSaveIslandPreferences;
    // Whether a live notification can show (a notification server with buttons).
    bool supportsLiveActivities = false;
};

}  // namespace glim::app
