/*
 * Fills the settings window's context in one pass. Plain values are copied while the context is
 * made, and whatever may change later is left as a closure that looks it up when called. The
 * closures hold a QPointer to the shell and test it first, so they may outlive it. A change goes
 * to the configuration in memory and to whichever live objects exist. History and rule work leaves
 * the GUI thread through coroutines, uses the running runtime's store or else a temporary one on
 * the same directory, and reports through a `done` callback.
 */
#include "Tinyquarter/Shell/SettingsContextFactory.hpp"

#include "GlimAdapters/Catalogue/AdapterCatalogue.hpp"
#include "GlimCore/Files/FileLocation.hpp"
#include "GlimCore/History/LocalOutcomePersistence.hpp"
#include "GlimCore/Rules/ApprovalRuleStore.hpp"
#include "GlimCore/Rules/LocalApprovalRulePersistence.hpp"
#include "GlimSystem/Log/Log.hpp"

#include <exception>

namespace glim::app {
namespace {

const sys::Log log("shell");

// Given as the reason in a rules snapshot and as the failure of a removal, when the shell is gone
// or has no configuration.
constexpr const char* rulesUnavailable = "Rules unavailable";
// Takes the place of the status text when the shell is gone or has no configuration.
constexpr const char* recoveryUnavailable = "Recovery unavailable";

// The settings' own stores while the runtime is stopped: they open the runtime's files.
bool clearHistoryIn(const std::string& directory) {
    AgentStore::Settings settings;
    // The persistence is bound to the directory, while the store itself lives only for this call.
    settings.historyPersistence = std::make_shared<LocalOutcomePersistence>(directory);
    settings.stallThreshold = 600;
    const auto store = AgentStore::make(std::move(settings));
    try {
        // Both calls share the try: if the history cannot be restored, clearing is not attempted
        // and the answer is false.
        store->restoreHistory();
        return store->clearHistory();
    } catch (const std::exception& error) {
        log.warning("cannot clear the answered history: {}", error.what());
        return false;
    }
}

// Makes a fresh store at each call. The caller uses the returned pointer within a single
// expression, and that temporary keeps the store alive until the expression ends.
std::shared_ptr<ApprovalRuleStore> ruleStoreIn(const std::string& directory) {
    return std::make_shared<ApprovalRuleStore>(std::make_shared<LocalApprovalRulePersistence>(directory));
}

}  // namespace

// Each step fills its own fields of a new context. Values copied here do not follow the shell
// afterwards, so a context already handed out changes only through its closures.
SettingsContext AppDelegate::SettingsContextFactory::make() const {
    SettingsContext context;
    addPresentation(context);
    addHotkeys(context);
    addOffice(context);
    addApprovals(context);
    addRecovery(context);
    addReportingAndSetup(context);
    addExplainAndWatch(context);
    addIconsAndIsland(context);
    return context;
}

void AppDelegate::SettingsContextFactory::addPresentation(SettingsContext& context) const {
    const QPointer<AppDelegate> guard(&shell_);
    // With a Watch demo directory the settings work on the config.json inside it, which leaves the
    // environment's configuration file out of the demo.
    context.store.url =
        shell_.watchDemoDirectory_
            ? *sys::parseUrl(*sys::fileURL(shell_.watchDemoDirectory_->path() + "/config.json"))
            : shell_.environment_.configurationURL;
    context.clock = shell_.environment_.clock;
    // The layout is asked for at each call, since it can change while the window is open. A gone
    // shell answers with the floating office.
    context.layout = [guard] { return guard ? guard->currentLayout() : OfficePresentation::floatingOffice; };
    context.onSetLayout = [guard](OfficePresentation choice) {
        if (guard) guard->applyLayout(choice);
    };
    // Floating layouts depend on the status item, so without one they are reported as unavailable.
    context.floatingLayoutsAvailable = [guard] { return guard && guard->environment_.statusItem != nullptr; };
    context.onSetOwnerStatus = [guard](OwnerStatus status) {
        if (guard) guard->setOwnerStatus(status);
    };
}

void AppDelegate::SettingsContextFactory::addHotkeys(SettingsContext& context) const {
    const QPointer<AppDelegate> guard(&shell_);
    // The text is stored as given, with no check here, and then handed on for registration.
    // Without a configuration only the registration happens.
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
    // Without a display the closure stays empty, so code that reads the context has to test it
    // before calling it.
    if (desktop::GlobalHotkey::displayAvailable()) {
        context.hotkeyRegistered = [guard](Shortcut which) {
            // A gone shell counts as registered, so no key is reported as refused on its account.
            if (!guard) return true;
            // True means "not refused", which is wider than "held now": a key that was released on
            // purpose also answers true.
            return !guard->hotkeys_.refused(which);
        };
    }
}

void AppDelegate::SettingsContextFactory::addOffice(SettingsContext& context) const {
    const QPointer<AppDelegate> guard(&shell_);
    context.onToggleJump = [guard] {
        if (guard) guard->toggleOfficeJump();
    };
    context.onToggleArrivalSound = [guard] {
        if (guard) guard->toggleOfficeArrivalSound();
    };
    // None means there is no office to ask, which differs from an office whose jump is off.
    context.jumpState = [guard]() -> std::optional<OfficeJumpState> {
        if (!guard || !guard->live_.office) return std::nullopt;
        const bool preference = guard->live_.office->jumpPreference();
        const bool effective = guard->live_.office->sceneMovement() != scene::Movement::walk;
        // The effective value comes from the scene, where any movement but walking counts as a
        // jump. With the preference off and a scene that does not walk, the result is {false,
        // true, true}: the last field marks a jump the preference did not ask for. With the
        // preference on it is {true, true, false}.
        return OfficeJumpState{preference, effective, !preference && effective};
    };
    // None again stands for a missing office, and false for a sound that is switched off.
    context.arrivalSound = [guard]() -> std::optional<bool> {
        if (!guard || !guard->live_.office) return std::nullopt;
        return guard->live_.office->arrivalSoundPreference();
    };
    context.officeVisible = [guard] {
        return guard && guard->live_.office && guard->live_.office->isVisible();
    };
    context.onClose = [guard] {
        if (guard) guard->auxiliaryWindowClosed();
    };
}

void AppDelegate::SettingsContextFactory::addApprovals(SettingsContext& context) const {
    const QPointer<AppDelegate> guard(&shell_);
    // The configuration and the live notifications are updated independently, because either may
    // be absent.
    context.onApprovalRemindersChanged = [guard](const ApprovalReminderPreferences& preferences) {
        if (!guard) return;
        if (guard->configuration_) guard->configuration_->approvalReminders = preferences;
        if (guard->live_.notifications) guard->live_.notifications->updateReminderPreferences(preferences);
    };
    context.onStandingInstructionsChanged =
        [guard](const std::map<std::string, StandingInstructions>& instructions) {
            if (guard) changeStandingInstructions(*guard, instructions);
        };
    context.onCirclesChanged = [guard](const CirclesThresholds& thresholds) {
        if (guard) changeCircles(*guard, thresholds);
    };
    // `done` is called with the shell gone as well, so a caller waiting for the outcome still gets
    // one. In that case it runs before this closure returns.
    context.onClearOutcomeHistory = [guard](std::function<void(bool)> done) {
        if (guard)
            clearOutcomeHistory(*guard, std::move(done));
        else
            done(false);
    };
    context.onReadApprovalRules = [guard](std::function<void(ApprovalRulesSnapshot)> done) {
        if (guard)
            readApprovalRules(*guard, std::move(done));
        else
            done({{}, rulesUnavailable});
    };
    context.onRemoveApprovalRule = [guard](const UUID& rule,
                                           std::function<void(std::optional<std::string>)> done) {
        if (guard)
            removeApprovalRule(*guard, rule, std::move(done));
        else
            done(rulesUnavailable);
    };
}

// The switches are read anew at each call. The closures pass a pointer to the getter or setter, so
// one helper serves both switches and holds the handling of a missing configuration.
void AppDelegate::SettingsContextFactory::addRecovery(SettingsContext& context) const {
    const QPointer<AppDelegate> guard(&shell_);
    context.recoveryEnabled = [guard] {
        return guard ? recoveryFlag(*guard, &adapters::RecoveryService::isEnabled) : std::nullopt;
    };
    context.onSetRecoveryEnabled = [guard](bool enabled) {
        if (guard) setRecoveryFlag(*guard, &adapters::RecoveryService::setEnabled, enabled);
    };
    context.recoveryKeepAwakeEnabled = [guard] {
        return guard ? recoveryFlag(*guard, &adapters::RecoveryService::isKeepAwakeEnabled) : std::nullopt;
    };
    context.onSetRecoveryKeepAwakeEnabled = [guard](bool enabled) {
        if (guard) setRecoveryFlag(*guard, &adapters::RecoveryService::setKeepAwakeEnabled, enabled);
    };
    context.recoveryStatus = [guard] {
        return guard ? recoveryStatus(*guard) : std::string(recoveryUnavailable);
    };
    // The names come from the catalogue and not from the shell, so they are copied once and need
    // no guard.
    context.recoveryHarnesses = adapters::AdapterCatalogue::recoveryHarnessNames();
}

void AppDelegate::SettingsContextFactory::addReportingAndSetup(SettingsContext& context) const {
    const QPointer<AppDelegate> guard(&shell_);
    context.updateStatus = [guard]() -> std::optional<UpdateStatus> {
        if (!guard) return std::nullopt;
        // An update state that is not known yet reads as Starting, which leaves none to mean only
        // that the shell is gone.
        return guard->updates_.value_or(UpdateStatus{UpdateStatus::Starting{}});
    };
    context.onReportingConsentChanged = [guard](const reporting::ReportingConsentState& consent) {
        if (guard) guard->reportingConsentChanged(consent);
    };
    // The controller may come later; the window opens only once it is there.
    if (!shell_.arguments_.simulate && shell_.environment_.surfaces.problemReport &&
        !shell_.reportingEndpoint().empty()) {
        // Left unset in a simulation, without a problem report surface or with an empty reporting
        // endpoint. These are judged once, when the context is made.
        context.onReportProblem = [guard] {
            if (guard) guard->reportProblem();
        };
    }
    context.onSetupOutcomes = [guard](const std::vector<hooks::IntegrationSetup::Outcome>& outcomes) {
        if (guard) guard->reportSetupOutcomes(outcomes);
    };
    // A simulation leaves this closure empty, so it offers no way into the setup guide.
    if (!shell_.arguments_.simulate) {
        context.onOpenSetupGuide = [guard] {
            if (guard) guard->openSetupGuide();
        };
    }
    context.setupPending = [guard] { return guard && guard->pendingSetup().has_value(); };
}

void AppDelegate::SettingsContextFactory::addExplainAndWatch(SettingsContext& context) const {
    const QPointer<AppDelegate> guard(&shell_);
    // A live explanation controller is the first source and the runtime's adapters the second.
    // With neither, both lists stay empty.
    if (shell_.live_.explanation) {
        context.explainProviders = shell_.live_.explanation->providers();
        context.explainHarnesses = shell_.live_.explanation->identities();
    } else if (shell_.runtime_) {
        // What an explain controller would hold: every adapter's provider and identity, in order.
        for (const auto& adapter : shell_.runtime_->adapters()) {
            // An adapter without a provider still adds its identity, so the lists must not be
            // paired by index: three adapters of which one has no provider give two providers and
            // three identities.
            if (auto provider = adapter->explainProvider())
                context.explainProviders.push_back(std::move(*provider));
            context.explainHarnesses.push_back(adapter->identity());
        }
    }
    // Watch reaches the settings through the HUD's queue surface, which has it whenever both exist.
    context.watchEnabled = shell_.live_.watch && shell_.live_.hud;
    context.watchAdapters = [guard] {
        return guard && guard->live_.watch ? guard->live_.watch->adapters()
                                           : std::vector<std::shared_ptr<HarnessAdapter>>{};
    };
    context.watchIdentities = [guard] {
        return guard && guard->live_.watch ? guard->live_.watch->identities()
                                           : std::vector<HarnessIdentity>{};
    };
    context.watchStateDirectory = [guard]() -> std::optional<std::string> {
        if (!guard) return std::nullopt;
        // A running runtime names its own directory. Only without one is the path worked out from
        // the configuration, which has to be tested first because storesDirectory dereferences it.
        if (guard->runtime_) return guard->runtime_->stateDirectory();
        if (guard->configuration_) return storesDirectory(*guard);
        return std::nullopt;
    };
    context.onWatchPreferencesChanged = [guard](const WatchPreferences& preferences) {
        if (guard && guard->live_.watch) guard->live_.watch->setPreferences(preferences);
    };
}

void AppDelegate::SettingsContextFactory::addIconsAndIsland(SettingsContext& context) const {
    const QPointer<AppDelegate> guard(&shell_);
    context.iconRenderer = shell_.iconRenderer_;
    context.appIcons = shell_.environment_.appIcons;
    // Loaded from the defaults at each call, so a saved change shows up the next time. Without
    // defaults the built-in preferences are returned.
    context.islandPreferences = [guard] {
        return guard && guard->environment_.defaults ? IslandPreferences::load(*guard->environment_.defaults)
                                                     : IslandPreferences{};
    };
    // Saving and applying do not depend on each other: without defaults a live island still takes
    // the change, and without an island it is still saved.
    context.onSaveIslandPreferences = [guard](const IslandPreferences& preferences) {
        if (!guard) return;
        if (guard->environment_.defaults) preferences.save(*guard->environment_.defaults);
        if (guard->live_.island) guard->live_.island->applyPreferences(preferences);
    };
    // The callable may be unset, so it is tested before the call. Its answer is taken once, when
    // the context is made.
    context.supportsLiveActivities =
        shell_.environment_.supportsLiveActivities && shell_.environment_.supportsLiveActivities();
}

// A state directory of /data/state becomes /data/state/simulate in a simulation, which keeps
// simulated history and rules apart from the real ones. The configuration is dereferenced without
// a test, so each caller checks it first.
std::string AppDelegate::SettingsContextFactory::storesDirectory(const AppDelegate& shell) {
    const std::string directory = filePath(shell.configuration_->stateDirectory());
    return shell.arguments_.simulate ? directory + "/simulate" : directory;
}

// Takes one of two ways: the running runtime's own store, or a temporary store on the directory
// when the runtime is stopped. Each path calls `done` exactly once if the awaited work returns
// normally.
MainTask AppDelegate::SettingsContextFactory::clearOutcomeHistory(AppDelegate& shell,
                                                                  std::function<void(bool)> done) {
    if (shell.runtime_) {
        // The store is fetched before the work is handed over and captured by the lambda, so the
        // background work does not reach into the shell.
        auto clearing = offMain(&shell, [store = shell.runtime_->store()] { return store->clearHistory(); });
        const bool cleared = co_await clearing;
        done(cleared);
        co_return;
    }
    // A value from stateFolderWithoutHome is a reason to leave the folder alone. This callback
    // carries no text, so the reason becomes a plain false; removeApprovalRule passes the text on.
    if (!shell.configuration_ || shell.configuration_->stateFolderWithoutHome()) {
        done(false);
        co_return;
    }
    // The capture works out the directory here, before the hand-over. clearHistoryIn turns
    // standard exceptions into false, so they do not reach the await.
    auto clearing =
        offMain(&shell, [directory = storesDirectory(shell)] { return clearHistoryIn(directory); });
    const bool cleared = co_await clearing;
    done(cleared);
}

MainTask AppDelegate::SettingsContextFactory::readApprovalRules(
    AppDelegate& shell, std::function<void(ApprovalRulesSnapshot)> done) {
    // The configuration is required even while a runtime is there, because the capture below
    // evaluates storesDirectory whether or not its result is used.
    if (!shell.configuration_) {
        done({{}, rulesUnavailable});
        co_return;
    }
    auto reading = offMain(&shell, [rules = shell.runtime_ ? shell.runtime_->approvalRules() : nullptr,
                                    directory = storesDirectory(shell)] {
        // A null `rules` selects a temporary store on the directory. Using the runtime's store
        // where there is one means the snapshot shows the rules as that store has them.
        return (rules ? rules : ruleStoreIn(directory))->snapshot();
    });
    ApprovalRulesSnapshot snapshot = co_await reading;
    done(std::move(snapshot));
}

// The rule and the callback are taken by value, so the coroutine's frame owns them. A reference to
// the caller's rule could dangle once the coroutine suspends.
MainTask AppDelegate::SettingsContextFactory::removeApprovalRule(
    AppDelegate& shell, UUID rule, std::function<void(std::optional<std::string>)> done) {
    if (!shell.configuration_) {
        done(rulesUnavailable);
        co_return;
    }
    // The reason is handed to the caller as the failure text, before a store is opened.
    if (std::optional<std::string> withoutHome = shell.configuration_->stateFolderWithoutHome()) {
        done(std::move(withoutHome));
        co_return;
    }
    auto removing = offMain(&shell,
                            [rules = shell.runtime_ ? shell.runtime_->approvalRules() : nullptr,
                             directory = storesDirectory(shell), rule]() -> std::optional<std::string> {
                                // The exception is turned into text on the worker, so what comes
                                // back is either none for success or the message to show.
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

// Tells each holder that exists. One left out would go on working with the old instructions until
// it was told again.
void AppDelegate::SettingsContextFactory::changeStandingInstructions(
    AppDelegate& shell, const std::map<std::string, StandingInstructions>& instructions) {
    if (shell.configuration_) shell.configuration_->standingInstructions = instructions;
    if (shell.runtime_) shell.runtime_->setStandingInstructions(instructions);
    if (shell.ownerStatusController_) shell.ownerStatusController_->setStandingInstructions(instructions);
}

void AppDelegate::SettingsContextFactory::changeCircles(AppDelegate& shell,
                                                        const CirclesThresholds& thresholds) {
    if (shell.configuration_) {
        // Thresholds equal to the configured ones stop here and cause no store work. The
        // comparison needs a configuration; without one, each call goes on to the runtime.
        if (shell.configuration_->circles == thresholds) return;
        shell.configuration_->circles = thresholds;
    }
    // The store is updated on a worker and nothing waits for it, so this returns before the new
    // thresholds are necessarily in force.
    if (shell.runtime_)
        runOnWorker(
            [store = shell.runtime_->store(), thresholds] { store->setCirclesThresholds(thresholds); });
}

// None means the switch could not be read, for want of a configuration or because of an exception,
// and must not be taken for "off".
std::optional<bool> AppDelegate::SettingsContextFactory::recoveryFlag(
    const AppDelegate& shell, bool (adapters::RecoveryService::*read)() const) {
    if (!shell.configuration_) return std::nullopt;
    try {
        // A service is made for each read, so the answer follows the configuration as it stands at
        // that moment.
        const adapters::RecoveryService recovery(*shell.configuration_,
                                                 adapters::AdapterCatalogue::processEnvironment());
        return (recovery.*read)();
    } catch (const std::exception& error) {
        log.warning("cannot read the recovery switches: {}", error.what());
        return std::nullopt;
    }
}

void AppDelegate::SettingsContextFactory::setRecoveryFlag(const AppDelegate& shell,
                                                          void (adapters::RecoveryService::*write)(bool),
                                                          bool value) {
    // Without a configuration the change is dropped silently. An exception from the write is not
    // caught here and travels on to the closure's caller.
    if (!shell.configuration_) return;
    adapters::RecoveryService recovery(*shell.configuration_,
                                       adapters::AdapterCatalogue::processEnvironment());
    (recovery.*write)(value);
}

// A failure is returned as the status text itself, so the caller gets something to display in
// either case.
std::string AppDelegate::SettingsContextFactory::recoveryStatus(const AppDelegate& shell) {
    if (!shell.configuration_) return recoveryUnavailable;
    try {
        return adapters::RecoveryService(*shell.configuration_,
                                         adapters::AdapterCatalogue::processEnvironment())
            .statusText();
    } catch (const Error& error) {
        // Error has its own branch because its text comes from description() and not from what().
        return "Could not read recovery status: " + error.description();
    } catch (const std::exception& error) {
        return std::string("Could not read recovery status: ") + error.what();
    }
}

}  // namespace glim::app
