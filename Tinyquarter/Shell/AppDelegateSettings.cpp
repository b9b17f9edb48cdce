/*
 * Opens the settings window and applies changes made there or from the menus to the office, the
 * configuration file and the hotkeys. The window is made at its first showing and kept in live_,
 * and first-run set-up takes its place while that is under way.
 */
#include "Tinyquarter/Shell/AppDelegate.hpp"

#include "GlimCore/Paths/AbbreviateHome.hpp"
#include "Tinyquarter/SettingsStore/ConfigurationWrites.hpp"
#include "Tinyquarter/Shell/SettingsContextFactory.hpp"

namespace glim::app {

void AppDelegate::showSettings() {
    if (firstRunWindow_) {
        firstRunWindow_->show();
        return;
    }
    // First run is pending but has no window yet, so settings stay closed.
    if (firstRunWaiting_ || !environment_.surfaces.settings) return;
    if (!live_.settings) live_.settings = environment_.surfaces.settings(makeSettingsContext());
    if (!live_.settings) return;
    live_.settings->show();
    // Fills the window at once; otherwise it would wait for the next change.
    if (latestSnapshot()) live_.settings->applySnapshot(*latestSnapshot());
}

void AppDelegate::showIntegrationSetup(const HarnessID& harness, const std::string& text) {
    showSettings();
    // Tested again because showSettings may have shown the first-run window or nothing.
    if (live_.settings) live_.settings->setUpIntegration(harness, text);
}

void AppDelegate::auxiliaryWindowClosed() {
    if (live_.explanation) live_.explanation->reloadConfiguration();
}

void AppDelegate::toggleOfficeJump() {
    if (live_.office) live_.office->setJumpPreference(!live_.office->jumpPreference());
}

void AppDelegate::toggleOfficeArrivalSound() {
    if (live_.office) live_.office->setArrivalSoundPreference(!live_.office->arrivalSoundPreference());
}

void AppDelegate::turnOffHarness(const std::string& harness) {
    try {
        configurationWrites::turnOffHarness(environment_.configurationURL, harness);
        // Reached only after a successful save, since a failed one throws past it.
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
    // Both hotkeys are let go while a shortcut is recorded, so that pressing a current one can be
    // recorded instead of triggering it.
    if (recording) {
        hotkeys_.releaseBoth();
        return;
    }
    // Ending a recording during a pause registers neither hotkey.
    if (paused_) return;
    const Configuration& configuration = surfaceContext().configuration;
    registerHUDHotkey(configuration.globalHotkey);
    registerOfficeHotkey(configuration.officeHotkey);
}

SettingsContext AppDelegate::makeSettingsContext() {
    return SettingsContextFactory(*this).make();
}

}  // namespace glim::app
