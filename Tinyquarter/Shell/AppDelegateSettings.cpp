#include "Tinyquarter/Shell/AppDelegate.hpp"

#include "GlimAdapters/Catalogue/AdapterCatalogue.hpp"
#include "GlimCore/Files/FileLocation.hpp"
#include "GlimCore/History/LocalOutcomePersistence.hpp"
#include "GlimCore/Paths/AbbreviateHome.hpp"
#include "GlimCore/Rules/ApprovalRuleStore.hpp"
#include "GlimCore/Rules/LocalApprovalRulePersistence.hpp"
#include "GlimSystem/Log/Log.hpp"
#include "Tinyquarter/Shell/ConfigurationWrites.hpp"

#include <exception>

namespace glim::app {
namespace {

const sys::Log log("shell");

constexpr const char* rulesUnavailable = "Rules unavailable";
constexpr const char* recoveryUnavailable = "Recovery unavailable";

// The settings' own stores while the runtime is stopped: they open the runtime's files.
bool clearHistoryIn(const std::string& directory) {
    AgentStore::Settings settings;
    settings.historyPersistence = std::make_shared<LocalOutcomePersistence>(directory);
    settings.stallThreshold = 600;
    const auto store = AgentStore::make(std::move(settings));
    try {
        store->restoreHistory();
        return store->clearHistory();
    } catch (const std::exception& error) {
        log.warning("cannot clear the answered history: {}", error.what());
        return false;
    }
}

std::shared_ptr<ApprovalRuleStore> ruleStoreIn(const std::string& directory) {
    return std::make_shared<ApprovalRuleStore>(std::make_shared<LocalApprovalRulePersistence>(directory));
}

}  // namespace

void AppDelegate::showSettings() {
    if (firstRunWindow_) {
        firstRunWindow_->show();
        return;
    }
    if (firstRunWaiting_ || !environment_.surfaces.settings) return;
    if (!settingsWindow_) settingsWindow_ = environment_.surfaces.settings(makeSettingsContext());
    if (!settingsWindow_) return;
    settingsWindow_->show();
    if (latestSnapshot_) settingsWindow_->applySnapshot(*latestSnapshot_);
}

void AppDelegate::showIntegrationSetup(const HarnessID& harness, const std::string& text) {
    showSettings();
    if (settingsWindow_) settingsWindow_->setUpIntegration(harness, text);
}

void AppDelegate::auxiliaryWindowClosed() {
    if (explanation_) explanation_->reloadConfiguration();
}

void AppDelegate::toggleOfficeJump() {
    if (office_) office_->setJumpPreference(!office_->jumpPreference());
}

void AppDelegate::toggleOfficeArrivalSound() {
    if (office_) office_->setArrivalSoundPreference(!office_->arrivalSoundPreference());
}

void AppDelegate::turnOffHarness(const std::string& harness) {
    try {
        configurationWrites::turnOffHarness(environment_.configurationURL, harness);
        if (environment_.surfaces.refreshIntegrationWatch) environment_.surfaces.refreshIntegrationWatch();
    } catch (const Error& error) {
        environment_.alerts->inform("The config file could not be saved.",
                                    abbreviateHomeInText(error.description()));
    } catch (const std::exception& error) {
        environment_.alerts->inform("The config file could not be saved.",
                                    abbreviateHomeInText(error.what()));
    }
}

void AppDelegate::setHotkeyRecording(bool recording) {
    if (recording) {
        hotkey_.reset();
        officeHotkey_.reset();
        return;
    }
    if (paused_) return;
    const Configuration& configuration = surfaceContext().configuration;
    registerHUDHotkey(configuration.globalHotkey);
    registerOfficeHotkey(configuration.officeHotkey);
}

std::string AppDelegate::storesDirectory() const {
    const std::string directory = filePath(configuration_->stateDirectory());
    return arguments_.simulate ? directory + "/simulate" : directory;
}

MainTask AppDelegate::clearOutcomeHistory(std::function<void(bool)> done) {
    if (runtime_) {
        auto clearing = offMain(this, [store = runtime_->store()] { return store->clearHistory(); });
        const bool cleared = co_await clearing;
        done(cleared);
        co_return;
    }
    if (!configuration_) {
        done(false);
        co_return;
    }
    auto clearing = offMain(this, [directory = storesDirectory()] { return clearHistoryIn(directory); });
    const bool cleared = co_await clearing;
    done(cleared);
}

MainTask AppDelegate::readApprovalRules(std::function<void(ApprovalRulesSnapshot)> done) {
    if (!configuration_) {
        done({{}, rulesUnavailable});
        co_return;
    }
    auto reading = offMain(this, [rules = runtime_ ? runtime_->approvalRules() : nullptr, directory = storesDirectory()] {
        return (rules ? rules : ruleStoreIn(directory))->snapshot();
    });
    ApprovalRulesSnapshot snapshot = co_await reading;
    done(std::move(snapshot));
}

MainTask AppDelegate::removeApprovalRule(UUID rule, std::function<void(std::optional<std::string>)> done) {
    if (!configuration_) {
        done(rulesUnavailable);
        co_return;
    }
    auto removing = offMain(this, [rules = runtime_ ? runtime_->approvalRules() : nullptr, directory = storesDirectory(),
                                   rule]() -> std::optional<std::string> {
        try {
            (rules ? rules : ruleStoreIn(directory))->removeRule(rule);
            return std::nullopt;
        } catch (const std::exception& error) {
            return error.what();
        }
    });
    std::optional<std::string> failure = co_await removing;
    done(std::move(failure));
}

void AppDelegate::changeStandingInstructions(const std::map<std::string, StandingInstructions>& instructions) {
    if (configuration_) configuration_->standingInstructions = instructions;
    if (runtime_) runtime_->setStandingInstructions(instructions);
    if (ownerStatusController_) ownerStatusController_->setStandingInstructions(instructions);
}

void AppDelegate::changeCircles(const CirclesThresholds& thresholds) {
    if (configuration_) {
        if (configuration_->circles == thresholds) return;
        configuration_->circles = thresholds;
    }
    if (runtime_) runOnWorker([store = runtime_->store(), thresholds] { store->setCirclesThresholds(thresholds); });
}

std::optional<bool> AppDelegate::recoveryFlag(bool (adapters::RecoveryService::*read)() const) const {
    if (!configuration_) return std::nullopt;
    try {
        const adapters::RecoveryService recovery(*configuration_, adapters::AdapterCatalogue::processEnvironment());
        return (recovery.*read)();
    } catch (const std::exception& error) {
        log.warning("cannot read the recovery switches: {}", error.what());
        return std::nullopt;
    }
}

void AppDelegate::setRecoveryFlag(void (adapters::RecoveryService::*write)(bool), bool value) {
    if (!configuration_) return;
    adapters::RecoveryService recovery(*configuration_, adapters::AdapterCatalogue::processEnvironment());
    (recovery.*write)(value);
}

std::string AppDelegate::recoveryStatus() const {
    if (!configuration_) return recoveryUnavailable;
    try {
        return adapters::RecoveryService(*configuration_, adapters::AdapterCatalogue::processEnvironment()).statusText();
    } catch (const Error& error) {
        return "Could not read recovery status: " + error.description();
    } catch (const std::exception& error) {
        return std::string("Could not read recovery status: ") + error.what();
    }
}

SettingsContext AppDelegate::makeSettingsContext() {
    const QPointer<AppDelegate> guard(this);
    SettingsContext context;
    context.store.url = watchDemoDirectory_
                            ? *sys::parseUrl(*sys::fileURL(watchDemoDirectory_->path() + "/config.json"))
                            : environment_.configurationURL;
    context.clock = environment_.clock;
    context.layout = [guard] { return guard ? guard->currentLayout() : OfficePresentation::floatingOffice; };
    context.onSetLayout = [guard](OfficePresentation choice) {
        if (guard) guard->applyLayout(choice);
    };
    context.floatingLayoutsAvailable = [guard] { return guard && guard->environment_.statusItem != nullptr; };
    context.onSetOwnerStatus = [guard](OwnerStatus status) {
        if (guard) guard->setOwnerStatus(status);
    };
    context.onHotkeyChanged = [guard](const std::string& text) {
        if (!guard) return;
        if (guard->configuration_) guard->configuration_->globalHotkey = text;
        guard->registerHUDHotkey(text);
    };
    context.onOfficeHotkeyChanged = [guard](const std::string& text) {
        if (!guard) return;
        if (guard->configuration_) guard->configuration_->officeHotkey = text;
        guard->registerOfficeHotkey(text);
    };
    context.onHotkeyRecording = [guard](bool recording) {
        if (guard) guard->setHotkeyRecording(recording);
    };
    if (desktop::GlobalHotkey::displayAvailable()) {
        context.hotkeyRegistered = [guard](Shortcut which) {
            if (!guard) return true;
            return !(which == Shortcut::hud ? guard->hudHotkeyRefused_ : guard->officeHotkeyRefused_);
        };
    }
    context.onToggleJump = [guard] {
        if (guard) guard->toggleOfficeJump();
    };
    context.onToggleArrivalSound = [guard] {
        if (guard) guard->toggleOfficeArrivalSound();
    };
    context.jumpState = [guard]() -> std::optional<OfficeJumpState> {
        if (!guard || !guard->office_) return std::nullopt;
        const bool preference = guard->office_->jumpPreference();
        const bool effective = guard->office_->sceneMovement() != scene::Movement::walk;
        return OfficeJumpState{preference, effective, !preference && effective};
    };
    context.arrivalSound = [guard]() -> std::optional<bool> {
        if (!guard || !guard->office_) return std::nullopt;
        return guard->office_->arrivalSoundPreference();
    };
    context.officeVisible = [guard] { return guard && guard->office_ && guard->office_->isVisible(); };
    context.onClose = [guard] {
        if (guard) guard->auxiliaryWindowClosed();
    };
    context.onApprovalRemindersChanged = [guard](const ApprovalReminderPreferences& preferences) {
        if (!guard) return;
        if (guard->configuration_) guard->configuration_->approvalReminders = preferences;
        if (guard->notifications_) guard->notifications_->updateReminderPreferences(preferences);
    };
    context.onStandingInstructionsChanged = [guard](const std::map<std::string, StandingInstructions>& instructions) {
        if (guard) guard->changeStandingInstructions(instructions);
    };
    context.onCirclesChanged = [guard](const CirclesThresholds& thresholds) {
        if (guard) guard->changeCircles(thresholds);
    };
    context.onClearOutcomeHistory = [guard](std::function<void(bool)> done) {
        if (guard) guard->clearOutcomeHistory(std::move(done));
        else done(false);
    };
    context.onReadApprovalRules = [guard](std::function<void(ApprovalRulesSnapshot)> done) {
        if (guard) guard->readApprovalRules(std::move(done));
        else done({{}, rulesUnavailable});
    };
    context.onRemoveApprovalRule = [guard](const UUID& rule, std::function<void(std::optional<std::string>)> done) {
        if (guard) guard->removeApprovalRule(rule, std::move(done));
        else done(rulesUnavailable);
    };
    context.recoveryEnabled = [guard] {
        return guard ? guard->recoveryFlag(&adapters::RecoveryService::isEnabled) : std::nullopt;
    };
    context.onSetRecoveryEnabled = [guard](bool enabled) {
        if (guard) guard->setRecoveryFlag(&adapters::RecoveryService::setEnabled, enabled);
    };
    context.recoveryKeepAwakeEnabled = [guard] {
        return guard ? guard->recoveryFlag(&adapters::RecoveryService::isKeepAwakeEnabled) : std::nullopt;
    };
    context.onSetRecoveryKeepAwakeEnabled = [guard](bool enabled) {
        if (guard) guard->setRecoveryFlag(&adapters::RecoveryService::setKeepAwakeEnabled, enabled);
    };
    context.recoveryStatus = [guard] { return guard ? guard->recoveryStatus() : std::string(recoveryUnavailable); };
    context.recoveryHarnesses = adapters::AdapterCatalogue::recoveryHarnessNames();
    context.updateStatus = [guard]() -> std::optional<UpdateStatus> {
        if (!guard) return std::nullopt;
        return guard->updates_.value_or(UpdateStatus{UpdateStatus::Starting{}});
    };
    context.onReportingConsentChanged = [guard](const reporting::ReportingConsentState& consent) {
        if (guard) guard->reportingConsentChanged(consent);
    };
    // The controller may come later; the window opens only once it is there.
    if (!arguments_.simulate && environment_.surfaces.problemReport && !reportingEndpoint().empty()) {
        context.onReportProblem = [guard] {
            if (guard) guard->reportProblem();
        };
    }
    context.onSetupOutcomes = [guard](const std::vector<hooks::IntegrationSetup::Outcome>& outcomes) {
        if (guard) guard->reportSetupOutcomes(outcomes);
    };
    if (!arguments_.simulate) {
        context.onOpenSetupGuide = [guard] {
            if (guard) guard->openSetupGuide();
        };
    }
    context.setupPending = [guard] { return guard && guard->pendingSetup().has_value(); };
    if (explanation_) {
        context.explainProviders = explanation_->providers();
        context.explainHarnesses = explanation_->identities();
    } else if (runtime_) {
        // What an explain controller would hold: every adapter's provider and identity, in order.
        for (const auto& adapter : runtime_->adapters()) {
            if (auto provider = adapter->explainProvider()) context.explainProviders.push_back(std::move(*provider));
            context.explainHarnesses.push_back(adapter->identity());
        }
    }
    // Watch reaches the settings through the HUD's queue surface, which has it whenever both exist.
    context.watchEnabled = watch_ && hud_;
    context.watchAdapters = [guard] {
        return guard && guard->watch_ ? guard->watch_->adapters()
                                      : std::vector<std::shared_ptr<HarnessAdapter>>{};
    };
    context.watchIdentities = [guard] {
        return guard && guard->watch_ ? guard->watch_->identities() : std::vector<HarnessIdentity>{};
    };
    context.watchStateDirectory = [guard]() -> std::optional<std::string> {
        if (!guard) return std::nullopt;
        if (guard->runtime_) return guard->runtime_->stateDirectory();
        if (guard->configuration_) return guard->storesDirectory();
        return std::nullopt;
    };
    context.iconRenderer = iconRenderer_;
    context.appIcons = environment_.appIcons;
    context.onWatchPreferencesChanged = [guard](const WatchPreferences& preferences) {
        if (guard && guard->watch_) guard->watch_->setPreferences(preferences);
    };
    context.islandPreferences = [guard] {
        return guard && guard->environment_.defaults ? IslandPreferences::load(*guard->environment_.defaults)
                                                     : IslandPreferences{};
    };
    context.onSaveIslandPreferences = [guard](const IslandPreferences& preferences) {
        if (!guard) return;
        if (guard->environment_.defaults) preferences.save(*guard->environment_.defaults);
        if (guard->island_) guard->island_->applyPreferences(preferences);
    };
    context.supportsLiveActivities = environment_.supportsLiveActivities && environment_.supportsLiveActivities();
    return context;
}

}  // namespace glim::app
