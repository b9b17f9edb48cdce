/*
 * Decides at start whether the first-run window is needed, holds the presentation back until that
 * is settled, and opens the same window again on request. The path runs from checkFirstRun through
 * the gathering of facts to openFirstRunWindow, and ends in finishFirstRun when the window closes.
 * While firstRunWaiting_ is set the installation rests in pendingPresentation_, so a path that
 * ends without a window has to call releasePresentation itself. Closures that may run later hold a
 * QPointer and do nothing once the shell is gone.
 */
#include "Tinyquarter/Shell/AppDelegate.hpp"

#include "GlimCore/Configuration/ConfigurationLoader.hpp"
#include "GlimCore/Files/FileLocation.hpp"
#include "GlimReporting/Consent/ReportingConsent.hpp"
#include "Tinyquarter/Shell/FirstRunFiles.hpp"

#include <exception>
#include <filesystem>

namespace glim::app {

bool AppDelegate::firstRunBuilt() const {
    // Both are needed: one makes the window, the other gathers the facts it is made from. Lacking
    // one, the shell skips first run altogether.
    return environment_.surfaces.firstRun && environment_.surfaces.gatherSetupFacts;
}

std::string AppDelegate::configurationDirectory() const {
    return std::filesystem::path(filePath(environment_.configurationURL)).parent_path().string();
}

FirstRunProgress& AppDelegate::firstRunProgress() {
    // Made on first use and then kept, so reading and saving go through the same object.
    if (!firstRunProgress_) firstRunProgress_.emplace(configurationDirectory());
    return *firstRunProgress_;
}

std::optional<std::string> AppDelegate::reportingDisclosure() const {
    if (environment_.reportingDisclosure) return environment_.reportingDisclosure;
    return reporting::ReportingConsent::disclosure(environment_.edition);
}

void AppDelegate::checkFirstRun() {
    if (!firstRunBuilt()) return;
    const bool marker = firstRunFiles::markerExists(configurationDirectory());
    // Read before the facts are gathered: without a marker, a saved choice makes firstRunTask open
    // the window without asking isFirstRunNeeded.
    savedSetup_ = firstRunProgress().read();
    const Configuration& configuration = surfaceContext().configuration;
    // Without a reporting service there is nothing to consent to, so nothing is asked.
    const bool questionOwed = reportingDisclosure() && !configuration.reportingDisclosureShown;
    bool askReporting = false;
    // With a loaded file, a marker and no question owed end here; a marker with a question owed
    // runs the task but holds nothing back; no marker holds the presentation. With an unreadable
    // file only the marker counts, and the reporting question is left out.
    if (configurationLoaded_) {
        if (marker && !questionOwed) return;
        if (!marker) firstRunWaiting_ = true;
        askReporting = questionOwed;
    } else {
        if (marker) return;
        firstRunWaiting_ = true;
    }
    firstRunTask(configuration, marker, askReporting);
}

void AppDelegate::firstRunTask(const Configuration& configuration, bool markerExisted, bool askReporting) {
    // While this is set openSetupGuide returns at once, so a second gathering cannot lead to a
    // second window.
    gatheringSetup_ = true;
    const QPointer<AppDelegate> guard(this);
    environment_.surfaces.gatherSetupFacts(
        configuration, [guard, configuration, markerExisted, askReporting](SettingsDiagnostics::Facts facts) {
            if (!guard) return;
            guard->gatheringSetup_ = false;
            guard->factsUntrusted_ = firstRunFiles::untrustedHarnesses(facts);
            if (guard->environment_.surfaces.integrationFacts)
                guard->environment_.surfaces.integrationFacts(facts);
            const std::string marker = guard->configurationDirectory() + "/" + firstRunFiles::markerName;
            // An existing marker leaves at most the reporting question. Without one, set-up is
            // skipped only when no choice was saved and the facts show no need for it.
            if (markerExisted || (!guard->savedSetup_ && !firstRunFiles::isFirstRunNeeded(marker, facts))) {
                firstRunFiles::writeMarker(guard->configurationDirectory());
                // Released before the reporting question opens, so the question alone does not
                // hold the office back.
                guard->releasePresentation();
                if (askReporting) guard->openFirstRunWindow(configuration, facts, true);
                return;
            }
            // Nothing is released here: the presentation waits for this window's close, which runs
            // finishFirstRun.
            guard->openFirstRunWindow(configuration, facts, false);
        });
}

void AppDelegate::openSetupGuide() {
    if (firstRunWindow_) {
        firstRunWindow_->show();
        return;
    }
    if (gatheringSetup_ || !firstRunBuilt()) return;
    // Read afresh from the file, so the guide starts from what is saved now. A file that cannot be
    // read ends in an alert and no window, whereas at start the window opens on the defaults.
    Configuration configuration;
    try {
        configuration = ConfigurationLoader::load(environment_.configurationURL).configuration;
    } catch (const std::exception&) {
        environment_.alerts->inform("Couldn’t open the setup guide",
                                    "Check that Glimagents can read its configuration file and try again.");
        return;
    }
    gatheringSetup_ = true;
    const QPointer<AppDelegate> guard(this);
    environment_.surfaces.gatherSetupFacts(
        configuration, [guard, configuration](SettingsDiagnostics::Facts facts) {
            if (!guard) return;
            guard->gatheringSetup_ = false;
            guard->factsUntrusted_ = firstRunFiles::untrustedHarnesses(facts);
            if (guard->environment_.surfaces.integrationFacts)
                guard->environment_.surfaces.integrationFacts(facts);
            guard->openFirstRunWindow(configuration, facts, false);
        });
}

std::optional<std::set<HarnessID>> AppDelegate::pendingSetup() const {
    // The user's saved choice comes first, then the integration watch's set, then the last
    // gathered facts. An empty set is an answer too: only none passes on to the next.
    if (savedSetup_) return savedSetup_;
    if (untrusted_) return untrusted_;
    return factsUntrusted_;
}

void AppDelegate::integrationFactsChanged(const SettingsDiagnostics::Facts& facts) {
    if (firstRunWindow_) firstRunWindow_->applyFacts(facts);
}

void AppDelegate::openFirstRunWindow(const Configuration& configuration,
                                     const SettingsDiagnostics::Facts& facts, bool reportingOnly) {
    std::optional<std::string> configurationProblem;
    if (!configurationLoaded_ && configurationProblem_) {
        configurationProblem = "Glimagents could not read " + filePath(environment_.configurationURL) + ": " +
                               *configurationProblem_ +
                               ". Setup uses the defaults and leaves that file as it is.";
    }
    // A reporting-only window is offered no harnesses. The disclosure goes along only with a
    // loaded configuration, as in checkFirstRun.
    const FirstRunRequest request{.configuration = configuration,
                                  .facts = facts,
                                  .reportingOnly = reportingOnly,
                                  .pending = reportingOnly ? std::nullopt : pendingSetup(),
                                  .disclosure = configurationLoaded_ ? reportingDisclosure() : std::nullopt,
                                  .configurationProblem = configurationProblem,
                                  .configurationDirectory = configurationDirectory()};
    std::shared_ptr<FirstRunSurface> window = environment_.surfaces.firstRun(request);
    if (!window) {
        // Without a window no close will come to release the presentation, so it is released here.
        releasePresentation();
        return;
    }
    const QPointer<AppDelegate> guard(this);
    window->alreadyRegistered = [guard](Shortcut shortcut) {
        if (!guard) return false;
        return guard->hotkeys_.held(shortcut) != nullptr;
    };
    window->onFacts = [guard](const SettingsDiagnostics::Facts& fresh) {
        if (guard && guard->environment_.surfaces.integrationFacts)
            guard->environment_.surfaces.integrationFacts(fresh);
    };
    window->onReportingShown = [guard] {
        if (guard) guard->reportingDisclosureShown();
    };
    window->onReportingAnswer = [guard](bool answer) {
        if (guard) guard->storeReportingAnswer(answer);
    };
    window->onSetupOutcomes = [guard](const std::vector<hooks::IntegrationSetup::Outcome>& outcomes) {
        if (guard) guard->reportSetupOutcomes(outcomes);
    };
    // A reporting-only window has no harness choice to save, so it gets no way to overwrite the
    // set-up progress.
    if (!reportingOnly) {
        window->onProgress =
            [guard](const std::optional<std::set<HarnessID>>& chosen) -> std::optional<std::string> {
            if (!guard) return std::nullopt;
            // Kept in memory as well, so pendingSetup sees the choice in this run whatever save
            // returns.
            guard->savedSetup_ = chosen;
            return guard->firstRunProgress().save(chosen);
        };
    }
    window->onClose = [guard] {
        if (guard) guard->finishFirstRun();
    };
    // Stored before it is shown, so that anything show() sets off already finds it here.
    firstRunWindow_ = std::move(window);
    firstRunWindow_->show();
}

void AppDelegate::finishFirstRun() {
    // Closing is enough, whatever was answered: the marker keeps the next start from holding the
    // presentation again.
    firstRunFiles::writeMarker(configurationDirectory());
    // Called from the window's own close: it goes once that has returned.
    releaseAfterReturn(std::move(firstRunWindow_));
    releasePresentation();
    // The reporting answers may have changed what an open settings window shows.
    if (live_.settings && live_.settings->isVisible())
        live_.settings->refreshPrivacy();
    else
        auxiliaryWindowClosed();
}

void AppDelegate::releasePresentation() {
    firstRunWaiting_ = false;
    // The slot is emptied before the call, so a second release runs nothing, and the closure stays
    // alive while it runs even if a new one is stored. With nothing pending, as after a guide
    // opened later, only the flag is cleared.
    if (auto pending = std::exchange(pendingPresentation_, nullptr)) pending();
}

void AppDelegate::presentWhenReady(bool watchDemonstration) {
    const QPointer<AppDelegate> guard(this);
    // Held weakly, so a waiting installation does not keep an old office alive.
    const std::weak_ptr<OfficeSurface> office = live_.office;
    pendingPresentation_ = [guard, office, watchDemonstration] {
        if (!guard || guard->paused_) return;
        const auto current = office.lock();
        // A pause or a new start may have replaced the office meanwhile; an installation meant for
        // the old one is dropped.
        if (!current || current != guard->live_.office) return;
        guard->installPresentation(watchDemonstration);
    };
}

bool AppDelegate::firstRunInFront() {
    if (!firstRunWaiting_) return false;
    // While the facts are still being gathered there is no window yet, but the click is swallowed
    // all the same.
    if (firstRunWindow_) firstRunWindow_->show();
    return true;
}

void AppDelegate::hotkeyPressed(Shortcut shortcut) {
    // The tour takes the key instead of the surface; a first-run window whose tour is not running
    // leaves the keys their usual work.
    if (firstRunWindow_ && firstRunWindow_->tourRunning()) {
        firstRunWindow_->tourShortcutPressed(shortcut);
        return;
    }
    if (shortcut == Shortcut::hud)
        toggleHUD();
    else
        toggleOffice();
}

}  // namespace glim::app
