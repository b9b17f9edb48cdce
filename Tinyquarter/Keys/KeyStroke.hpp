#pragma once

#include <optional>
#include <string>

namespace glim::app {

// A key press as the key vocabulary reads it, free of the toolkit's event. The desktop's
// modifiers keep their own names here; `keyForEvent` reads Ctrl as the vocabulary's Command,
// Super as Control and Alt as Option.
struct KeyStroke {
    // The keys recognised by what they are rather than by what they type. Shift+Tab is `tab`
    // with Shift, whatever the toolkit calls it.
    enum class Named {
        tab,
        space,
        backspace,
        escape,
        left,
        right,
        down,
        up,
        returnKey,
        keypadEnter,
        leftBracket,
        other
    };

    struct Modifiers {
        bool shift = false;
        bool ctrl = false;
        bool alt = false;
        bool super = false;
        bool operator==(const Modifiers&) const = default;
    };

    Named named = Named::other;
    Modifiers modifiers{};
    // What the key types, Ctrl, Alt and Super set aside; none when it types nothing that counts.
    std::optional<std::string> characters{};

    bool operator==(const KeyStroke&) const = default;
};

}  // namespace glim::app
