#pragma once

#include "GlimDesktop/HotKeys/HotkeySpec.hpp"

#include <functional>
#include <memory>

namespace glim::desktop {

// One system-wide shortcut, grabbed on the X root window for as long as the object lives. A
// press runs `onPress` on the GUI thread, once however long the key is held. GUI thread only.
class GlobalHotkey {
public:
    // Whether this process talks to an X server at all (not so offscreen or under Wayland alone).
    static bool displayAvailable();

    // None without an X server, when the key has no key code in the current layout, when this
    // process holds the combination already, or when the server refuses any of its grabs (another
    // client holds it); then nothing stays grabbed.
    static std::unique_ptr<GlobalHotkey> registerKey(const HotkeySpec& spec, std::function<void()> onPress);

    ~GlobalHotkey();
    GlobalHotkey(const GlobalHotkey&) = delete;
    GlobalHotkey& operator=(const GlobalHotkey&) = delete;

    const HotkeySpec& spec() const { return spec_; }

    struct Grab;

private:
    GlobalHotkey(HotkeySpec spec, std::shared_ptr<Grab> grab)
        : spec_(std::move(spec)), grab_(std::move(grab)) {}

    HotkeySpec spec_;
    std::shared_ptr<Grab> grab_;
};

}  // namespace glim::desktop
