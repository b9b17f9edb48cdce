#include "Tinyquarter/Shell/AppDelegate.hpp"

#include "GlimSystem/Log/Log.hpp"

namespace glim::app {
namespace {

const sys::Log log("shell");

const Configuration& defaults() {
    static const Configuration configuration;
    return configuration;
}

}  // namespace

bool AppDelegate::hotkeysPossible() {
    if (desktop::GlobalHotkey::displayAvailable()) return true;
    // Said once: every registration after a pause or a settings change would repeat it.
    if (!hotkeysUnavailableSaid_) log.notice("global hot keys need an X11 display; the HUD and office hot keys are off");
    hotkeysUnavailableSaid_ = true;
    return false;
}

void AppDelegate::toggleHUD() {
    if (!hud_) return;
    if (popover_) popover_->close();
    hud_->toggle();
}

void AppDelegate::registerHUDHotkey(const std::string& text) {
    hotkey_.reset();
    hudHotkeyRefused_ = false;
    if (paused_ || !hotkeysPossible()) return;
    std::optional<desktop::HotkeySpec> spec = desktop::HotkeySpec::parse(text);
    if (!spec) {
        log.notice("cannot parse globalHotkey \"{}\"; using {}", text, defaults().globalHotkey);
        spec = desktop::HotkeySpec::parse(defaults().globalHotkey);
    }
    hotkey_ = desktop::GlobalHotkey::registerKey(*spec, [guard = QPointer<AppDelegate>(this)] {
        if (guard) guard->hotkeyPressed(Shortcut::hud);
    });
    hudHotkeyRefused_ = !hotkey_;
    if (!hotkey_) {
        log.notice("could not register {} — is another app using it? The HUD is unavailable; the panel popover "
                   "still works.",
                   spec->display);
    }
}

void AppDelegate::registerOfficeHotkey(const std::string& text) {
    officeHotkey_.reset();
    officeHotkeyRefused_ = false;
    if (paused_ || !hotkeysPossible()) return;
    std::optional<desktop::HotkeySpec> spec = desktop::HotkeySpec::parse(text);
    if (!spec) spec = desktop::HotkeySpec::parse(defaults().officeHotkey);
    officeHotkey_ = desktop::GlobalHotkey::registerKey(*spec, [guard = QPointer<AppDelegate>(this)] {
        if (guard) guard->hotkeyPressed(Shortcut::office);
    });
    officeHotkeyRefused_ = !officeHotkey_;
    if (!officeHotkey_) log.notice("could not register office hotkey {} — is another shortcut using it?", spec->display);
}

}  // namespace glim::app
