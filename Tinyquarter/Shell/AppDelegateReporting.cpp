/*
 * Runs usage and error reporting for the shell and keeps its consent in step with the
 * configuration. startReporting builds one controller from the stored settings, and the later
 * methods pass consent, events and shutdown to it, doing nothing to it when it does not exist.
 * Consent answers are written to the configuration before they are applied. News of a finished
 * purge travels the other way, from the controller back to the configuration.
 */
#include "Tinyquarter/Shell/AppDelegate.hpp"

#include "GlimCore/Configuration/ConfigurationLocations.hpp"
#include "GlimCore/Files/FileLocation.hpp"
#include "GlimHookTransport/Relay/RelayExecutable.hpp"
#include "GlimReporting/Consent/ReportingBuildContext.hpp"
#include "GlimReporting/Consent/ReportingConfiguration.hpp"
#include "GlimReporting/Consent/ReportingConsent.hpp"
#include "Tinyquarter/SettingsStore/ConfigurationWrites.hpp"

#include <algorithm>
#include <filesystem>

namespace glim::app {
void AppDelegate::startReporting() {
    // A second call keeps the running controller, and a simulated run has none.
    if (reporting_ || arguments_.simulate) return;
    const Date now = environment_.clock->now();
    // If the configuration was not loaded, its file is not read here either; defaults supply the
    // consent and the state folder.
    const Configuration settings =
        configurationLoaded_ ? reporting::loadReportingConfiguration(environment_.configurationURL, now)
                             : Configuration{};
    // Its batches and crash reports would lie under "/".
    if (settings.stateFolderWithoutHome()) return;
    const auto launch = hooks::RelayExecutable::current(hooks::RelayExecutable::Role::application);
    const auto helper = launch.expectedHelper();
    // The install entry is the folder of this file: /a/b/settings.json gives /a/b.
    const std::string configurationFile = filePath(environment_.configurationURL);
    const QPointer<AppDelegate> guard(this);
    reporting::ReportingController::Environment reportingEnvironment{
        .endpoint = reportingEndpoint(),
        .stateDirectory = filePath(settings.stateDirectory()),
        .install = {std::filesystem::path(configurationFile).parent_path().string()},
        .context = reporting::buildReportingContext,
        .crashDirectory = filePath(defaultStateDirectory()) + "/crashes",
        .appIdentifier = std::string(toString(environment_.edition)),
        .helperPath = helper ? std::optional(filePath(*helper)) : std::nullopt,
        .appExecutablePath = filePath(launch.executable),
        .home = filePath(homeDirectoryURL()),
        .allowInsecureLoopback = environment_.reportingOverLoopback,
        .clock = environment_.clock,
        .purgeOwed = settings.usageBatchesPendingDeletion,
        // Arrives on the reporting queue, which may outlive the shell by its bounded close: the guard
        // is only read on the GUI thread, where the configuration is touched.
        .onPurged =
            [guard](std::int64_t generation) {
                postToMain([guard, generation] {
                    if (guard) guard->usageBatchesPurged(generation);
                });
            },
    };
    reporting_ = std::make_shared<reporting::ReportingController>(
        reporting::ReportingConsentState::from(settings), std::move(reportingEnvironment));
    // The tap is joined to the controller before it starts, so that events from the start onwards
    // have somewhere to go.
    reportingTap_->attach(reporting_);
    reporting_->start();
    // The missing renderer can be recorded here at the earliest, because before this point there
    // was no controller to take the error.
    if (!iconRenderer_) reporting_->record({ReportingErrorCode::artUnavailable});
}

std::string AppDelegate::reportingEndpoint() const {
    // An override wins even when it is empty, and an empty endpoint makes problemReportAvailable
    // return false.
    return environment_.reportingEndpoint.value_or(
        reporting::ReportingConsent::endpoint(environment_.edition));
}

bool AppDelegate::problemReportAvailable() const {
    // Without a service Send could only ever fail, so nothing offers the window.
    return reporting_ && environment_.surfaces.problemReport && !reportingEndpoint().empty();
}

void AppDelegate::applyReportingConsent(const Configuration& configuration) {
    // Without a controller nothing is lost: a later startReporting takes its consent from the
    // settings it loads.
    if (reporting_) reporting_->applyConsent(reporting::ReportingConsentState::from(configuration));
}

void AppDelegate::reportProblem() {
    if (!problemReportAvailable()) return;
    // The window is built once and kept, so asking again while it is open just shows it.
    if (!problemWindow_) {
        const auto helper =
            hooks::RelayExecutable::current(hooks::RelayExecutable::Role::application).expectedHelper();
        problemWindow_ = environment_.surfaces.problemReport(
            *reporting_, helper ? std::optional(filePath(*helper)) : std::nullopt);
        if (!problemWindow_) return;
        // The window owns this closure: it goes once the closure has returned.
        problemWindow_->onClose = [guard = QPointer<AppDelegate>(this)] {
            if (!guard) return;
            // The shell is reached through a local reference, so nothing after the handover
            // depends on the closure's own captures. The window is given up before
            // auxiliaryWindowClosed runs.
            AppDelegate& shell = *guard;
            shell.releaseAfterReturn(std::move(shell.problemWindow_));
            shell.auxiliaryWindowClosed();
        };
    }
    problemWindow_->show();
}

void AppDelegate::reportingDisclosureShown() {
    if (!configurationLoaded_) return;
    const auto configuration =
        configurationWrites::markDisclosureShown(environment_.configurationURL, environment_.clock->now());
    // Consent is applied just when the write returned a configuration, so a failed write leaves
    // the running controller unchanged.
    if (configuration) applyReportingConsent(*configuration);
}

void AppDelegate::storeReportingAnswer(bool answer) {
    if (!configurationLoaded_) return;
    // The answer is stored even when no controller is running, and then applied if there is one.
    const auto consent = configurationWrites::storeReportingAnswer(environment_.configurationURL, answer,
                                                                   environment_.clock->now());
    if (consent && reporting_) reporting_->applyConsent(*consent);
}

void AppDelegate::reportingConsentChanged(const reporting::ReportingConsentState& consent) {
    if (reporting_) reporting_->applyConsent(consent);
}

// Records whether kinds of outcome occurred, not how many. Two successes and one failure give one
// SetupCompleted and one integrationSetupFailed; an empty list gives neither.
void AppDelegate::reportSetupOutcomes(const std::vector<hooks::IntegrationSetup::Outcome>& outcomes) {
    if (!reporting_) return;
    const auto failed = [](const hooks::IntegrationSetup::Outcome& outcome) { return !outcome.succeeded(); };
    if (std::any_of(outcomes.begin(), outcomes.end(),
                    std::mem_fn(&hooks::IntegrationSetup::Outcome::succeeded))) {
        reporting_->record({ReportingEvent::SetupCompleted{}});
    }
    if (std::any_of(outcomes.begin(), outcomes.end(), failed)) {
        reporting_->record({ReportingErrorCode::integrationSetupFailed});
    }
}

void AppDelegate::usageBatchesPurged(std::int64_t generation) {
    // The generation is passed along so that the configuration can tell which deletion has been
    // completed.
    configurationWrites::usageBatchesPurged(environment_.configurationURL, generation);
}

// The controller stays in reporting_ after shutdown, so a later startReporting returns at once
// instead of building another.
void AppDelegate::stopReporting() {
    // Bounded: a queue held up by a slow upload must not hold up the quit.
    if (reporting_) reporting_->shutdown(0.5);
}

}  // namespace glim::app
