/*
 * Keeps one slot for each of the two global hot keys and fills it from a text. A grab empties the
 * slot first, then checks for a display, settles which key the text means and registers it. The
 * slot ends up with either a held key or a refusal, never both.
 */
#include "Tinyquarter/Shell/ShellHotkeys.hpp"

#include "GlimCore/Configuration/Configuration.hpp"
#include "GlimSystem/Log/Log.hpp"

#include <optional>
#include <utility>

namespace glim::app {
namespace {

const sys::Log log("shell");

// Made on first use and kept for the life of the process, because grab() holds references into it.
const Configuration& defaults() {
    static const Configuration configuration;
    return configuration;
}

}  // namespace

ShellHotkeys::ShellHotkeys(std::function<void(Shortcut)> pressed) : pressed_(std::move(pressed)) {}

void ShellHotkeys::grab(Shortcut which, const std::string& text) {
    // Comes before the early return, so without a display the old key and an old refusal are
    // cleared too.
    release(which);
    if (!possible()) return;
    const bool hud = which == Shortcut::hud;
    std::optional<desktop::HotkeySpec> spec = desktop::HotkeySpec::parse(text);
    if (!spec) {
        const std::string& fallback = hud ? defaults().globalHotkey : defaults().officeHotkey;
        if (hud) log.notice("cannot parse globalHotkey \"{}\"; using {}", text, fallback);
        // The default texts have to parse, since `spec` is dereferenced below without another
        // test.
        spec = desktop::HotkeySpec::parse(fallback);
    }
    Key& grabbed = key(which);
    // The callback carries its own copies of `pressed_` and `which`, so a key press does not read
    // this object.
    grabbed.hotkey =
        desktop::GlobalHotkey::registerKey(*spec, [pressed = pressed_, which] { pressed(which); });
    grabbed.refused = !grabbed.hotkey;
    if (grabbed.hotkey) return;
    if (hud) {
        log.notice(
            "could not register {} — is another app using it? The HUD is unavailable; the panel popover "
            "still works.",
            spec->display);
    } else {
        log.notice("could not register office hotkey {} — is another shortcut using it?", spec->display);
    }
}

void ShellHotkeys::release(Shortcut which) {
    Key& released = key(which);
    released.hotkey.reset();
    released.refused = false;
}

void ShellHotkeys::releaseBoth() {
    hud_.hotkey.reset();
    office_.hotkey.reset();
}

const desktop::GlobalHotkey* ShellHotkeys::held(Shortcut which) const {
    return key(which).hotkey.get();
}

bool ShellHotkeys::refused(Shortcut which) const {
    return key(which).refused;
}

bool ShellHotkeys::possible() {
    if (desktop::GlobalHotkey::displayAvailable()) return true;
    // Said once: every registration after a pause or a settings change would repeat it.
    if (!unavailableSaid_)
        log.notice("global hot keys need an X11 display; the HUD and office hot keys are off");
    unavailableSaid_ = true;
    return false;
}

}  // namespace glim::app
