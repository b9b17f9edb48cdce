#include "GlimDesktop/HotKeys/GlobalHotkey.hpp"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include <QAbstractNativeEventFilter>
#include <QByteArray>
#include <QGuiApplication>

#include <xcb/xcb.h>

namespace glim::desktop {

struct GlobalHotkey::Grab {
    xcb_keycode_t keycode = 0;
    std::uint16_t modifiers = 0;
    std::function<void()> onPress;
    // The key is down: the presses auto-repeat sends meanwhile are not new presses.
    bool held = false;
    xcb_timestamp_t lastRelease = 0;
};

namespace {

// Lock and the usual NumLock modifier change no shortcut, so each grab is made in all four forms.
constexpr std::uint16_t numLockMask = XCB_MOD_MASK_2;
constexpr std::uint16_t ignoredMasks = XCB_MOD_MASK_LOCK | numLockMask;
constexpr std::uint16_t lockVariants[] = {0, XCB_MOD_MASK_LOCK, numLockMask, XCB_MOD_MASK_LOCK | numLockMask};

xcb_connection_t* connection() {
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

xcb_window_t rootWindow(xcb_connection_t* connection) {
    return xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
}

std::uint16_t xModifiers(std::uint32_t modifiers) {
    std::uint16_t mask = 0;
    if (modifiers & HotkeySpec::controlMask) mask |= XCB_MOD_MASK_CONTROL;
    if (modifiers & HotkeySpec::optionMask) mask |= XCB_MOD_MASK_1;
    if (modifiers & HotkeySpec::shiftMask) mask |= XCB_MOD_MASK_SHIFT;
    if (modifiers & HotkeySpec::commandMask) mask |= XCB_MOD_MASK_4;
    return mask;
}

// The first key code whose mapping holds the keysym; 0 when the layout has none.
xcb_keycode_t keycodeFor(xcb_connection_t* connection, std::uint32_t keysym) {
    const xcb_setup_t* setup = xcb_get_setup(connection);
    const int count = setup->max_keycode - setup->min_keycode + 1;
    xcb_get_keyboard_mapping_reply_t* reply = xcb_get_keyboard_mapping_reply(
        connection,
        xcb_get_keyboard_mapping(connection, setup->min_keycode, static_cast<std::uint8_t>(count)), nullptr);
    if (!reply) return 0;
    const xcb_keysym_t* keysyms = xcb_get_keyboard_mapping_keysyms(reply);
    const int perKeycode = reply->keysyms_per_keycode;
    xcb_keycode_t found = 0;
    for (int code = 0; code < count && found == 0; ++code) {
        for (int column = 0; column < perKeycode; ++column) {
            if (keysyms[code * perKeycode + column] == keysym) {
                found = static_cast<xcb_keycode_t>(setup->min_keycode + code);
                break;
            }
        }
    }
    std::free(reply);
    return found;
}

void ungrab(xcb_connection_t* connection, const GlobalHotkey::Grab& grab, std::size_t variants) {
    const xcb_window_t root = rootWindow(connection);
    for (std::size_t index = 0; index < variants; ++index) {
        xcb_ungrab_key(connection, grab.keycode, root,
                       static_cast<std::uint16_t>(grab.modifiers | lockVariants[index]));
    }
    xcb_flush(connection);
}

// Sees every event Qt reads from the X connection and hands grabbed key presses to their owner.
class KeyFilter final : public QAbstractNativeEventFilter {
public:
    std::vector<std::weak_ptr<GlobalHotkey::Grab>> grabs;

    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
        if (type != "xcb_generic_event_t") return false;
        auto* event = static_cast<xcb_generic_event_t*>(message);
        const std::uint8_t kind = event->response_type & ~0x80;
        if (kind != XCB_KEY_PRESS && kind != XCB_KEY_RELEASE) return false;
        auto* key = reinterpret_cast<xcb_key_press_event_t*>(event);
        if (kind == XCB_KEY_RELEASE) {
            // The release carries whatever modifiers are still down, so it ends every grab of the
            // key; it is ours to swallow only when one of them was held, not when typing in our windows.
            bool ours = false;
            for (const auto& candidate : grabs) {
                if (const auto live = candidate.lock(); live && live->keycode == key->detail) {
                    ours = ours || live->held;
                    live->held = false;
                    live->lastRelease = key->time;
                }
            }
            return ours;
        }
        const std::uint16_t modifiers = key->state & ~ignoredMasks & 0xff;
        std::shared_ptr<GlobalHotkey::Grab> grab;
        for (const auto& candidate : grabs) {
            auto live = candidate.lock();
            if (live && live->keycode == key->detail && live->modifiers == modifiers) {
                grab = live;
                break;
            }
        }
        if (!grab) return false;
        // Without detectable auto-repeat a held key sends a release and a press of one instant.
        const bool repeat = grab->held || (grab->lastRelease != 0 && key->time == grab->lastRelease);
        grab->held = true;
        if (!repeat && grab->onPress) {
            const auto onPress = grab->onPress;
            onPress();
        }
        return true;
    }
};

KeyFilter& keyFilter() {
    static KeyFilter* filter = [] {
        auto* made = new KeyFilter;
        qGuiApp->installNativeEventFilter(made);
        return made;
    }();
    return *filter;
}

}  // namespace

bool GlobalHotkey::displayAvailable() {
    return connection() != nullptr;
}

std::unique_ptr<GlobalHotkey> GlobalHotkey::registerKey(const HotkeySpec& spec,
                                                        std::function<void()> onPress) {
    xcb_connection_t* x = connection();
    if (!x) return nullptr;
    auto grab = std::make_shared<Grab>();
    grab->keycode = keycodeFor(x, spec.keysym);
    grab->modifiers = xModifiers(spec.modifiers);
    grab->onPress = std::move(onPress);
    if (grab->keycode == 0) return nullptr;

    KeyFilter& filter = keyFilter();
    std::erase_if(filter.grabs, [](const auto& held) { return held.expired(); });
    for (const auto& held : filter.grabs) {
        const auto live = held.lock();
        if (live->keycode == grab->keycode && live->modifiers == grab->modifiers) return nullptr;
    }

    const xcb_window_t root = rootWindow(x);
    std::vector<xcb_void_cookie_t> cookies;
    for (const std::uint16_t variant : lockVariants) {
        cookies.push_back(xcb_grab_key_checked(x, 1, root,
                                               static_cast<std::uint16_t>(grab->modifiers | variant),
                                               grab->keycode, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
    }
    bool refused = false;
    for (const xcb_void_cookie_t cookie : cookies) {
        if (xcb_generic_error_t* error = xcb_request_check(x, cookie)) {
            refused = true;
            std::free(error);
        }
    }
    if (refused) {
        // A grab another client holds fails only that form; the forms this process made go too.
        ungrab(x, *grab, std::size(lockVariants));
        return nullptr;
    }
    filter.grabs.push_back(grab);
    return std::unique_ptr<GlobalHotkey>(new GlobalHotkey(spec, std::move(grab)));
}

GlobalHotkey::~GlobalHotkey() {
    if (xcb_connection_t* x = connection()) ungrab(x, *grab_, std::size(lockVariants));
}

}  // namespace glim::desktop
