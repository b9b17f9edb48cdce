#include "Tinyquarter/Shell/AppDelegate.hpp"

#include "GlimCore/Paths/AbbreviateHome.hpp"
#include "Tinyquarter/Settings/Store/ConfigurationWrites.hpp"
#include "Tinyquarter/Shell/SettingsContextFactory.hpp"

namespace glim::app {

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
        hotkeys_.releaseBoth();
        return;
    }
    if (paused_) return;
    const Configuration& configuration = surfaceContext().configuration;
    registerHUDHotkey(configuration.globalHotkey);
    registerOfficeHotkey(configuration.officeHotkey);
}

SettingsContext AppDelegate::makeSettingsContext() {
    return SettingsContextFactory(*this).make();
}

}  // namespace glim::app
