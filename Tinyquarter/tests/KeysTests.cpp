/*
 * Checks the way from a key press to a command and what becomes of presses that are none. The
 * first two tables give keyForEvent strokes made by hand, and the third starts from Qt events that
 * keyStrokeFor turns into strokes. An empty result means that the stroke is no command. The
 * KeyCatcherView tests then send real events to the widget and watch whether they end at its
 * handler, at its parent or in a text field.
 */
#include "GlimTesting/QtApplication.hpp"
#include "Tinyquarter/Keys/KeyCatcherView.hpp"
#include "Tinyquarter/Keys/KeyForEvent.hpp"
#include "Tinyquarter/Keys/KeyHintText.hpp"
#include "Tinyquarter/Keys/KeyStrokeFromQt.hpp"

#include <QKeyEvent>
#include <QLineEdit>

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace glim::app {
namespace {

using Named = KeyStroke::Named;
using Mods = KeyStroke::Modifiers;

constexpr Mods none{};
constexpr Mods shift{.shift = true};
constexpr Mods ctrl{.ctrl = true};
constexpr Mods alt{.alt = true};
constexpr Mods super{.super = true};
// Designated initialisers must follow the order in which the members are declared, so shift comes
// before ctrl.
constexpr Mods ctrlShift{.shift = true, .ctrl = true};

// Wraps a command in the optional that keyForEvent returns, so that a table row can hold either a
// command or std::nullopt.
std::optional<Key> command(KeyCommand c) {
    return Key::of(c);
}

// Strokes with a named key are decided by that key and the modifiers. Text that comes along does
// not rescue a combination that is refused: a plain left bracket carrying "[" gives nothing.
TEST(KeyForEvent, NamedKeysDecideBeforeTheCharacters) {
    struct Case {
        Named named;
        Mods held;
        std::optional<std::string> characters;
        std::optional<Key> expected;
    };
    // Which modifiers matter differs from key to key. Shift turns Tab round whether Ctrl is held
    // or not, while Escape, Up and Down give their command in these rows despite Alt or Ctrl.
    // Backspace needs Ctrl and is refused once Shift joins it. Left accepts Shift but not Alt, and
    // Right refuses Super. Return and keypad Enter commit when plain and open with Ctrl.
    const std::vector<Case> cases = {
        {Named::tab, none, std::nullopt, command(KeyCommand::nextCharacter)},
        {Named::tab, ctrl, std::nullopt, command(KeyCommand::nextCharacter)},
        {Named::tab, shift, std::nullopt, command(KeyCommand::previousCharacter)},
        {Named::tab, ctrlShift, std::nullopt, command(KeyCommand::previousCharacter)},
        {Named::space, ctrl, " ", command(KeyCommand::toggle)},
        {Named::backspace, ctrl, std::nullopt, command(KeyCommand::clearHandoff)},
        {Named::backspace, ctrlShift, std::nullopt, std::nullopt},
        {Named::backspace, none, "\b", std::nullopt},
        {Named::escape, alt, std::nullopt, command(KeyCommand::close)},
        {Named::left, none, std::nullopt, command(KeyCommand::previousHandoff)},
        {Named::left, shift, std::nullopt, command(KeyCommand::previousHandoff)},
        {Named::left, alt, std::nullopt, std::nullopt},
        {Named::right, super, std::nullopt, std::nullopt},
        {Named::right, none, std::nullopt, command(KeyCommand::nextHandoff)},
        {Named::down, ctrl, std::nullopt, command(KeyCommand::down)},
        {Named::up, alt, std::nullopt, command(KeyCommand::up)},
        {Named::returnKey, ctrl, std::nullopt, command(KeyCommand::open)},
        {Named::returnKey, none, "\r", command(KeyCommand::commit)},
        {Named::keypadEnter, none, "\r", command(KeyCommand::commit)},
        {Named::keypadEnter, ctrlShift, std::nullopt, command(KeyCommand::open)},
        {Named::leftBracket, ctrl, std::nullopt, command(KeyCommand::upLevel)},
        {Named::leftBracket, none, "[", std::nullopt},
    };
    for (const Case& c : cases) {
        // The key is printed as a number and missing characters as "(none)", so that a failing row
        // can be found in the table.
        EXPECT_EQ(keyForEvent({c.named, c.held, c.characters}), c.expected)
            << static_cast<int>(c.named) << " " << c.characters.value_or("(none)");
    }
}

TEST(KeyForEvent, CharactersCompareWholeAndPlainLettersNeedNoModifier) {
    struct Case {
        std::optional<std::string> characters;
        Mods held;
        std::optional<Key> expected;
    };
    // Most letters are commands only when plain: "h" works, and "h" with Ctrl does not. The rows
    // for y and n show approve and deny with Ctrl, Super or Alt held, and c and q are listed with
    // Ctrl. Digits count from one but options from zero, so "1" is option 0, "9" is option 8, and
    // "0" is nothing. "a1" and "yy" begin with a command's letter yet are refused, because the
    // text has to match as a whole.
    const std::vector<Case> cases = {
        {"h", none, command(KeyCommand::handoffs)},
        {"h", ctrl, std::nullopt},
        {"H", shift, std::nullopt},
        {"y", ctrl, command(KeyCommand::approve)},
        {"y", super, command(KeyCommand::approve)},
        {"n", alt, command(KeyCommand::deny)},
        {"a", none, command(KeyCommand::alwaysAllow)},
        {"a", super, std::nullopt},
        {"e", ctrl, std::nullopt},
        {"e", none, command(KeyCommand::explain)},
        {"v", none, command(KeyCommand::readScript)},
        {"r", none, command(KeyCommand::denyWithReason)},
        {"r", alt, std::nullopt},
        {"c", ctrl, command(KeyCommand::copyResume)},
        {"i", none, command(KeyCommand::copyIdentifier)},
        {"o", none, command(KeyCommand::copyOutput)},
        {"p", none, command(KeyCommand::passThrough)},
        {"t", none, command(KeyCommand::togglePassthrough)},
        {"x", none, command(KeyCommand::dismiss)},
        {"l", none, command(KeyCommand::follow)},
        {"m", none, command(KeyCommand::menu)},
        {"w", none, command(KeyCommand::watch)},
        {"z", none, command(KeyCommand::interrupt)},
        {"z", ctrl, std::nullopt},
        {"d", none, command(KeyCommand::diff)},
        {"f", none, command(KeyCommand::nextFile)},
        {"q", ctrl, command(KeyCommand::close)},
        {"j", none, command(KeyCommand::down)},
        {"k", none, command(KeyCommand::up)},
        {"1", none, Key::answerOption(0)},
        {"5", ctrl, Key::answerOption(4)},
        {"9", none, Key::answerOption(8)},
        {"0", none, std::nullopt},
        {"a1", none, std::nullopt},
        {"yy", none, std::nullopt},
        {"", none, std::nullopt},
        {"é", none, std::nullopt},
        {std::nullopt, none, std::nullopt},
    };
    for (const Case& c : cases) {
        // Named::other leaves the decision to the characters.
        EXPECT_EQ(keyForEvent({Named::other, c.held, c.characters}), c.expected)
            << c.characters.value_or("(none)");
    }
}

TEST(KeyStrokeFromQt, ReadsTheEventsTheDesktopSends) {
    glim::testing::qtApplication();
    struct Case {
        const char* what;
        int key;
        Qt::KeyboardModifiers held;
        // The text alone would not be enough. Ctrl+Y arrives as a control character and Ctrl+2
        // with no text at all, yet both must give their command, so the key code has to fill in.
        // Ctrl+[ carries the same character as Escape, and only the key tells them apart.
        QString text;
        // Shift decides the letter's case here, not the text: Y without Shift approves, and
        // Shift+Y does nothing even when Caps Lock makes its text a small y. The Cyrillic row has
        // a key code of its own and no command, so a key's place on the keyboard does not count.
        std::optional<Key> expected;
    };
    // Caps Lock and Shift+Tab as xdotool delivers them to a Qt window under X11: with Caps Lock
    // on, y types "Y" while the key stays Key_Y; Shift+Tab arrives as Key_Backtab.
    const std::vector<Case> cases = {
        {"y", Qt::Key_Y, Qt::NoModifier, "y", command(KeyCommand::approve)},
        {"y under Caps Lock", Qt::Key_Y, Qt::NoModifier, "Y", command(KeyCommand::approve)},
        {"Shift+Y", Qt::Key_Y, Qt::ShiftModifier, "Y", std::nullopt},
        {"Shift+Y under Caps Lock", Qt::Key_Y, Qt::ShiftModifier, "y", std::nullopt},
        {"Shift+Tab", Qt::Key_Backtab, Qt::ShiftModifier, "", command(KeyCommand::previousCharacter)},
        {"Tab", Qt::Key_Tab, Qt::NoModifier, "\t", command(KeyCommand::nextCharacter)},
        {"Ctrl+Y", Qt::Key_Y, Qt::ControlModifier, "\x19", command(KeyCommand::approve)},
        {"Ctrl+E", Qt::Key_E, Qt::ControlModifier, "\x05", std::nullopt},
        {"Super+A", Qt::Key_A, Qt::MetaModifier, "a", std::nullopt},
        {"Alt+R", Qt::Key_R, Qt::AltModifier, "r", std::nullopt},
        {"Ctrl+Return", Qt::Key_Return, Qt::ControlModifier, "\r", command(KeyCommand::open)},
        {"keypad Enter", Qt::Key_Enter, Qt::KeypadModifier, "\r", command(KeyCommand::commit)},
        {"Ctrl+Backspace", Qt::Key_Backspace, Qt::ControlModifier, "\x7f", command(KeyCommand::clearHandoff)},
        {"Backspace", Qt::Key_Backspace, Qt::NoModifier, "\b", std::nullopt},
        {"Alt+Left", Qt::Key_Left, Qt::AltModifier, "", std::nullopt},
        {"Ctrl+[", Qt::Key_BracketLeft, Qt::ControlModifier, "\x1b", command(KeyCommand::upLevel)},
        {"5", Qt::Key_5, Qt::NoModifier, "5", Key::answerOption(4)},
        {"keypad 3", Qt::Key_3, Qt::KeypadModifier, "3", Key::answerOption(2)},
        {"Ctrl+2", Qt::Key_2, Qt::ControlModifier, "", Key::answerOption(1)},
        {"Shift+1 (!)", Qt::Key_Exclam, Qt::ShiftModifier, "!", std::nullopt},
        {"Cyrillic н, the y key", 0x041D, Qt::NoModifier, "н", std::nullopt},
        {"Escape", Qt::Key_Escape, Qt::NoModifier, "\x1b", command(KeyCommand::close)},
        {"Space", Qt::Key_Space, Qt::NoModifier, " ", command(KeyCommand::toggle)},
    };
    for (const Case& c : cases) {
        const QKeyEvent event(QEvent::KeyPress, c.key, c.held, c.text);
        // Runs both steps together, so a failing row may come from reading the event or from
        // choosing the command. The tables above test the second step alone.
        EXPECT_EQ(keyForEvent(keyStrokeFor(event)), c.expected) << c.what;
    }
}

TEST(KeyHintText, WritesTheModifiersAsThisDesktopNamesThem) {
    // Only the modifier sign becomes a word with a plus. The sign for Return stays as it is.
    EXPECT_EQ(keyHintText("\u2318\u23ce open"), "Ctrl+\u23ce open");
    // The sign is replaced in the middle of a text too, and the two spaces before it are kept.
    EXPECT_EQ(keyHintText("Open folder  \u2318\u23ce"), "Open folder  Ctrl+\u23ce");
    EXPECT_EQ(keyHintText("\u2318\u232b Clear\u2026 \u00b7 esc Close"),
              "Ctrl+\u232b Clear\u2026 \u00b7 esc Close");
    // Signs in a row are replaced one by one, each with its own plus: two signs and x become
    // Super+Alt+x.
    EXPECT_EQ(keyHintText("\u2303\u2325x"), "Super+Alt+x");
    // The Tab sign names a key and not a modifier, so this hint comes back unchanged.
    EXPECT_EQ(keyHintText("j/k move \u00b7 \u21e5 inspect"), "j/k move \u00b7 \u21e5 inspect");
}

// Records the presses that reach it after its child let them pass.
class PressRecorder : public QWidget {
public:
    std::vector<int> keys;

protected:
    // The base class is not called, and the event is not ignored, so a recorded press ends here.
    void keyPressEvent(QKeyEvent* event) override { keys.push_back(event->key()); }
};

TEST(KeyCatcherView, HandsCommandsToItsHandlerAndPassesTheRestOn) {
    glim::testing::qtApplication();
    PressRecorder parent;
    // The parent owns the catcher and deletes it when it goes out of scope, so the test must not
    // delete it.
    auto* catcher = new KeyCatcherView(&parent);
    EXPECT_EQ(catcher->focusPolicy(), Qt::StrongFocus);
    // sendEvent delivers before it returns and does not take the event over. The event can
    // therefore live on the stack, and the result can be checked on the next line.
    const auto press = [&](int key, Qt::KeyboardModifiers held, const QString& text) {
        QKeyEvent event(QEvent::KeyPress, key, held, text);
        QApplication::sendEvent(catcher, &event);
    };

    // No handler is set yet. The command y must still stay away from the parent, while b, which is
    // no command, reaches it.
    press(Qt::Key_Y, Qt::NoModifier, "y");
    press(Qt::Key_B, Qt::NoModifier, "b");
    EXPECT_EQ(parent.keys, std::vector<int>{Qt::Key_B});

    std::vector<Key> handled;
    catcher->keyHandler = [&](Key key) { handled.push_back(key); };
    parent.show();
    catcher->setFocus();
    // Qt normally uses Tab and Shift+Tab to move the focus between widgets. Here both must arrive
    // at the handler as commands instead.
    press(Qt::Key_Tab, Qt::NoModifier, "\t");
    press(Qt::Key_Backtab, Qt::ShiftModifier, "");
    press(Qt::Key_E, Qt::ControlModifier, "\x05");
    EXPECT_EQ(handled,
              (std::vector<Key>{Key::of(KeyCommand::nextCharacter), Key::of(KeyCommand::previousCharacter)}));
    // Ctrl+E is no command and follows the earlier B to the parent. The Tab presses are missing
    // because the handler took them.
    EXPECT_EQ(parent.keys, (std::vector<int>{Qt::Key_B, Qt::Key_E}));
}

// While a reason's field is on its way, what is typed waits for it, none of it a command (n would
// deny, j move); it reaches the field in order once the field is there, before what follows.
TEST(KeyCatcherView, HoldsWhatIsTypedForAFieldOnItsWayAndHandsItOverInOrder) {
    glim::testing::qtApplication();
    KeyCatcherView catcher;
    std::vector<Key> handled;
    catcher.keyHandler = [&](Key key) { handled.push_back(key); };
    std::unique_ptr<QLineEdit> field;
    bool onItsWay = true;
    // Both callbacks capture by reference, so the test changes what the catcher sees by changing
    // field and onItsWay. A null field means that there is nowhere to type yet.
    catcher.typingField = [&]() -> QWidget* { return field.get(); };
    catcher.holdsTyping = [&] { return onItsWay; };
    const auto type = [&](const QString& text) {
        for (const QChar character : text) {
            // Each character is a press of its own with an unknown key, so its text is all the
            // catcher can go by.
            QKeyEvent event(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(character));
            QApplication::sendEvent(&catcher, &event);
        }
    };

    // Each of these four characters is a command when pressed plain, the space included, so a
    // single one slipping through would show up in handled.
    type(QStringLiteral("no j"));
    EXPECT_TRUE(handled.empty()) << "a held key was taken as a command";
    field = std::make_unique<QLineEdit>();
    onItsWay = false;
    // The field must exist before the release, since that is where the held text goes.
    catcher.releaseTyping();
    EXPECT_EQ(field->text(), "no j");
    // Nothing is held any more, but while typingField returns a field, typing goes there and is
    // added after the released text.
    type(QStringLiteral(" ok"));
    EXPECT_EQ(field->text(), "no j ok");

    // A field that never came: what was held is dropped, and keys are commands again.
    field.reset();
    onItsWay = true;
    // This x is held like the text above, but this time neither a field nor a call to
    // releaseTyping follows.
    type(QStringLiteral("x"));
    onItsWay = false;
    type(QStringLiteral("j"));
    // Only the j arrives, as down. Had the x been kept and replayed as a command, dismiss would
    // stand before it.
    EXPECT_EQ(handled, std::vector<Key>{Key::of(KeyCommand::down)});
}

}  // namespace
}  // namespace glim::app
