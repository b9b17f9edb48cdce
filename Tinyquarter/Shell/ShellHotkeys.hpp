#pragma once

#include "GlimDesktop/HotKeys/GlobalHotkey.hpp"
#include "Tinyquarter/Keys/Shortcut.hpp"

#include <functional>
#include <memory>
#include <string>

namespace glim::app {

// The shell's two global hot keys, the HUD's and the office's, each grabbed from its configured
// text. A grab another program holds is logged and leaves that key refused until it is registered
// again. Without an X11 display nothing is grabbed, and that is said once. GUI thread only.
class ShellHotkeys {
public:
    // `pressed` runs for every press of either key while it is grabbed.
    explicit ShellHotkeys(std::function<void(Shortcut)> pressed);

    // Drops the key in force and grabs the one the text names; a text that does not parse takes the
    // default (logged for the HUD's).
    void grab(Shortcut which, const std::string& text);
    // Drops the key in force; it no longer counts as refused.
    void release(Shortcut which);
    // Drops both keys; a refused one still counts as refused.
    void releaseBoth();

    // None while the key is not grabbed.
    const desktop::GlobalHotkey* held(Shortcut which) const;
    bool refused(Shortcut which) const;

private:
    struct Key {
        std::unique_ptr<desktop::GlobalHotkey> hotkey;
        bool refused = false;
    };

    Key& key(Shortcut which) { return which == Shortcut::hud ? hud_ : office_; }
    const Key& key(Shortcut which) const { return which == Shortcut::hud ? hud_ : office_; }
    bool possible();

    std::function<void(Shortcut)> pressed_;
    Key hud_;
    Key office_;
    bool unavailableSaid_ = false;
};

}  // namespace glim::app
