/*
 * Toggles the HUD, closing the popover first, and rebinds two shortcuts; each shortcut is released
 * before it is grabbed again and stays released while the app is paused.
 */
#include "Tinyquarter/Shell/AppDelegate.hpp"

namespace glim::app {

void AppDelegate::toggleHUD() {
    if (!live_.hud) return;
    if (live_.popover) live_.popover->close();
    live_.hud->toggle();
}

void AppDelegate::registerHUDHotkey(const std::string& text) {
    hotkeys_.release(Shortcut::hud);
    if (!paused_) hotkeys_.grab(Shortcut::hud, text);
}

void AppDelegate::registerOfficeHotkey(const std::string& text) {
    hotkeys_.release(Shortcut::office);
    if (!paused_) hotkeys_.grab(Shortcut::office, text);
}

}  // namespace glim::app
