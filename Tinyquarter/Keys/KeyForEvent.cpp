/*
 * Maps a key stroke to a command without keeping state. Named keys are decided first by a switch;
 * those it does not settle, for want of the right modifiers, go on to the character table and then
 * the digits. An empty result means the stroke is no command.
 */
#include "Tinyquarter/Keys/KeyForEvent.hpp"

#include <array>
#include <string_view>

namespace glim::app {
namespace {

// Plain means without Ctrl, Alt or Super; Shift does not count against it.
enum class Needs { plain, any };

struct LetterCommand {
    std::string_view characters;
    Needs needs;
    KeyCommand command;
};

constexpr std::array<LetterCommand, 22> letterCommands = {{
    {"h", Needs::plain, KeyCommand::handoffs},
    {"j", Needs::any, KeyCommand::down},
    {"k", Needs::any, KeyCommand::up},
    {"y", Needs::any, KeyCommand::approve},
    {"n", Needs::any, KeyCommand::deny},
    {"a", Needs::plain, KeyCommand::alwaysAllow},
    {"e", Needs::plain, KeyCommand::explain},
    {"v", Needs::plain, KeyCommand::readScript},
    {"r", Needs::plain, KeyCommand::denyWithReason},
    {"c", Needs::any, KeyCommand::copyResume},
    {"i", Needs::any, KeyCommand::copyIdentifier},
    {"o", Needs::any, KeyCommand::copyOutput},
    {"p", Needs::any, KeyCommand::passThrough},
    {"t", Needs::any, KeyCommand::togglePassthrough},
    {"x", Needs::any, KeyCommand::dismiss},
    {"l", Needs::plain, KeyCommand::follow},
    {"m", Needs::plain, KeyCommand::menu},
    {"w", Needs::plain, KeyCommand::watch},
    {"z", Needs::plain, KeyCommand::interrupt},
    {"d", Needs::any, KeyCommand::diff},
    {"f", Needs::any, KeyCommand::nextFile},
    {"q", Needs::any, KeyCommand::close},
}};

std::optional<Key> keyForCharacters(const std::optional<std::string>& characters, bool plain) {
    if (!characters) return std::nullopt;
    for (const LetterCommand& letter : letterCommands) {
        // The whole string has to match exactly, so the order of the rows does not matter while
        // their characters are distinct.
        if (*characters == letter.characters) {
            // The letter is known but a modifier is held, so the stroke is left unclaimed: Ctrl+A
            // does not become alwaysAllow.
            if (letter.needs == Needs::plain && !plain) return std::nullopt;
            return Key::of(letter.command);
        }
    }
    // Options are 0-based: "3" gives option 2, while "0" and "12" give nothing. Modifiers are not
    // looked at here.
    if (characters->size() == 1 && (*characters)[0] >= '1' && (*characters)[0] <= '9') {
        return Key::answerOption((*characters)[0] - '1');
    }
    return std::nullopt;
}

}  // namespace

std::optional<Key> keyForEvent(const KeyStroke& stroke) {
    const KeyStroke::Modifiers& held = stroke.modifiers;
    const bool plain = !held.ctrl && !held.alt && !held.super;
    switch (stroke.named) {
        case KeyStroke::Named::tab:
            return Key::of(held.shift ? KeyCommand::previousCharacter : KeyCommand::nextCharacter);
        case KeyStroke::Named::space:
            return Key::of(KeyCommand::toggle);
        case KeyStroke::Named::backspace:
            // The whole modifier set is compared, so Ctrl+Shift+Backspace does not clear the
            // handoff.
            if (held == KeyStroke::Modifiers{.ctrl = true}) return Key::of(KeyCommand::clearHandoff);
            break;
        case KeyStroke::Named::escape:
            return Key::of(KeyCommand::close);
        case KeyStroke::Named::left:
            // With Ctrl, Alt or Super held, the arrow is not a handoff command and falls to the
            // character lookup.
            if (plain) return Key::of(KeyCommand::previousHandoff);
            break;
        case KeyStroke::Named::right:
            if (plain) return Key::of(KeyCommand::nextHandoff);
            break;
        case KeyStroke::Named::down:
            return Key::of(KeyCommand::down);
        case KeyStroke::Named::up:
            return Key::of(KeyCommand::up);
        case KeyStroke::Named::returnKey:
        case KeyStroke::Named::keypadEnter:
            // Ctrl decides alone here: Ctrl+Shift+Return still opens, and Shift+Return commits.
            return Key::of(held.ctrl ? KeyCommand::open : KeyCommand::commit);
        case KeyStroke::Named::leftBracket:
            if (held.ctrl) return Key::of(KeyCommand::upLevel);
            break;
        case KeyStroke::Named::other:
            break;
    }
    return keyForCharacters(stroke.characters, plain);
}

}  // namespace glim::app
