/*
 * Sends synthetic key and mouse events to AnswerEditorView and checks what comes back: its text,
 * the commands it reports, its height and the pixels it renders. The key helpers deliver events
 * synchronously, so a test reads the result on the next line without running an event loop. The
 * fixture creates the application before a test body builds a widget and holds the caret still,
 * which the pixel counts depend on. Editing mode is tested for typing, finishing keys, growth and
 * undo; display mode for growth, clicks and refusing text. The last test writes pictures and
 * asserts nothing.
 */
#include "GlimTesting/QtApplication.hpp"
#include "Tinyquarter/Palette/Palette.hpp"
#include "Tinyquarter/SessionPane/AnswerEditorView.hpp"
#include "Tinyquarter/tests/QueuePictures.hpp"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTextBlock>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace glim::app {
namespace {

using Mode = AnswerEditorView::Mode;
using Command = AnswerEditorView::Command;

// The event goes straight to the widget, so it needs neither focus nor a visible window. Key and
// text are separate: a key that should insert something must also be given its text, such as "\r"
// for Return.
void press(QWidget& widget, int key, Qt::KeyboardModifiers held = Qt::NoModifier, const QString& text = {}) {
    QKeyEvent down(QEvent::KeyPress, key, held, text);
    QApplication::sendEvent(&widget, &down);
    QKeyEvent up(QEvent::KeyRelease, key, held, text);
    QApplication::sendEvent(&widget, &up);
}

// Qt's codes for letters and digits are those of the upper-case characters, so "x" is sent as the
// key for X with the text "x". No Shift is reported, even for a capital.
void type(QWidget& widget, const QString& text) {
    for (const QChar character : text)
        press(widget, character.toUpper().unicode(), Qt::NoModifier, character);
}

// Shift is needed because a plain Return finishes the answer and adds no line.
void newLine(QWidget& widget) {
    press(widget, Qt::Key_Return, Qt::ShiftModifier, "\r");
}

// How many pixels of the editor's text area differ from its plain background.
int inkedPixels(AnswerEditorView& editor) {
    QImage image(editor.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    editor.render(&image);
    // The reference colour comes from a point beyond the counted columns. In an editor 240 wide
    // the loop covers columns 6 to 227 and this reads column 232, so text that reached that far
    // right would spoil the count.
    const QRgb background = image.pixel(editor.width() - 8, editor.height() / 2);
    int inked = 0;
    for (int y = 4; y < image.height() - 4; ++y)
        for (int x = 6; x < image.width() - 12; ++x) inked += image.pixel(x, y) != background;
    return inked;
}

class AnswerEditorViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Qt requires an application object before the first widget, and the editors are made in
        // the test bodies, after SetUp.
        glim::testing::qtApplication();
        // A steady caret, so two pictures of the same state are the same.
        QApplication::setCursorFlashTime(0);
    }

    static void showAt(AnswerEditorView& editor, int width) {
        // The height argument is worked out before the resize, at the width the editor had until
        // then. For text that wraps at the new width, read the height after the events below have
        // run.
        editor.resize(width, editor.desiredHeight());
        editor.show();
        QApplication::processEvents();
    }
};

TEST_F(AnswerEditorViewTest, AnEmptyEditorShowsThePlaceholderUntilSomethingIsTyped) {
    AnswerEditorView editor(Mode::editing, "");
    showAt(editor, 240);
    EXPECT_EQ(editor.placeholderText(), QString::fromUtf8("Type your answer…"));
    EXPECT_EQ(editor.palette().color(QPalette::PlaceholderText), palette::tertiaryLabel().in(&editor));
    const int withPlaceholder = inkedPixels(editor);
    ASSERT_GT(withPlaceholder, 0);

    type(editor, "x");
    EXPECT_EQ(editor.answerText(), "x");
    const int withOneCharacter = inkedPixels(editor);
    // Had the placeholder stayed behind the letter, the count would be near its old value. Less
    // than a quarter of it shows that the placeholder went away.
    EXPECT_LT(withOneCharacter * 4, withPlaceholder);

    press(editor, Qt::Key_Backspace, Qt::NoModifier, "\b");
    EXPECT_EQ(editor.answerText(), "");
    // An exact match is possible because the caret does not blink between the two renderings.
    EXPECT_EQ(inkedPixels(editor), withPlaceholder);
}

TEST_F(AnswerEditorViewTest, FinishingKeysSendTheirCommandAndKeepTheText) {
    struct Case {
        const char* what;
        int key;
        Qt::KeyboardModifiers held;
        QString text;
        std::vector<Command> commands;
        std::string after;
    };
    const std::vector<Case> cases{
        {"Return", Qt::Key_Return, Qt::NoModifier, "\r", {Command::done}, "ok"},
        {"keypad Enter", Qt::Key_Enter, Qt::KeypadModifier, "\r", {Command::done}, "ok"},
        {"Shift+Return", Qt::Key_Return, Qt::ShiftModifier, "\r", {}, "ok\n"},
        {"Tab", Qt::Key_Tab, Qt::NoModifier, "\t", {Command::next}, "ok"},
        {"Esc", Qt::Key_Escape, Qt::NoModifier, "\x1b", {Command::done}, "ok"},
        {"a letter", Qt::Key_A, Qt::NoModifier, "a", {}, "oka"},
    };
    // A new editor for each case keeps one key's text and commands out of the next. The caret
    // stands after "ok", so whatever a key inserts shows up at the end, as in "oka".
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        AnswerEditorView editor(Mode::editing, "ok");
        editor.setCaret(2);
        std::vector<Command> commands;
        editor.onCommand = [&](Command command) { commands.push_back(command); };
        press(editor, c.key, c.held, c.text);
        EXPECT_EQ(commands, c.commands);
        EXPECT_EQ(editor.answerText(), c.after);
    }

    // With no onCommand set, the finishing key must cope with an empty callback and still add no
    // line.
    AnswerEditorView unwatched(Mode::editing, "ok");
    unwatched.setCaret(2);
    press(unwatched, Qt::Key_Return, Qt::NoModifier, "\r");
    EXPECT_EQ(unwatched.answerText(), "ok") << "a finishing key without a callback still types nothing";
}

TEST_F(AnswerEditorViewTest, EditingGrowsToFiveLinesThenScrollsWhileDisplayGrowsWithAllItsText) {
    AnswerEditorView editor(Mode::editing, "");
    showAt(editor, 240);
    // Entry n holds the height at n + 1 lines: heights[0] is the empty editor, heights[4] is five
    // lines and heights[6] is seven.
    std::vector<int> heights{editor.height()};
    for (int line = 2; line <= 7; ++line) {
        newLine(editor);
        type(editor, QString::number(line));
        QApplication::processEvents();
        heights.push_back(editor.height());
    }
    for (std::size_t lines = 2; lines <= 5; ++lines)
        EXPECT_GT(heights[lines - 1], heights[lines - 2]) << lines;
    EXPECT_EQ(heights[5], heights[4]) << "a sixth line does not grow the editor";
    EXPECT_EQ(heights[6], heights[4]);
    // One pixel of tolerance leaves room for a line height that is not a whole number. The fixed
    // extra differs by mode: 9 here, 3 for the display editor below.
    EXPECT_NEAR(heights[4], 5 * editor.lineHeight() + 9, 1);
    EXPECT_GT(editor.verticalScrollBar()->maximum(), 0);
    EXPECT_TRUE(editor.verticalScrollBar()->isVisibleTo(&editor));

    AnswerEditorView display(Mode::display, "1\n2\n3\n4\n5\n6\n7\n8");
    showAt(display, 240);
    EXPECT_NEAR(display.height(), 8 * display.lineHeight() + 3, 1);
    EXPECT_GT(display.height(), heights[4]);
    EXPECT_FALSE(display.verticalScrollBar()->isVisibleTo(&display));

    // The text has no line break and two words far wider than 120 pixels, so a height above two
    // lines can come only from wrapping inside the words.
    AnswerEditorView wrapped(Mode::display, std::string(60, 'w') + " " + std::string(60, 'w'));
    showAt(wrapped, 120);
    EXPECT_GT(wrapped.height(), 2 * wrapped.lineHeight()) << "wrapped lines count as lines";
}

TEST_F(AnswerEditorViewTest, UndoStaysInsideItsOwnEditor) {
    AnswerEditorView first(Mode::editing, "kept draft");
    AnswerEditorView second(Mode::editing, "");
    first.setCaret(10);
    type(first, "abc");
    type(second, "xyz");
    // One undo takes back the whole run "xyz", not just its last letter, and leaves the other
    // editor's typing alone.
    press(second, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(second.answerText(), "");
    EXPECT_EQ(first.answerText(), "kept draftabc");

    press(first, Qt::Key_Z, Qt::ControlModifier);
    // The first undo removes "abc". This second one finds nothing left, because the constructor's
    // text is not an undo step.
    press(first, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(first.answerText(), "kept draft") << "the text it was made with is not undone";
}

TEST_F(AnswerEditorViewTest, ADisplayEditorIsOneReadOnlyTargetReportingTheClickedPosition) {
    QWidget host;
    auto* column = new QVBoxLayout(&host);
    // The layout makes the editor a child of the host, which deletes it. The text mixes markup
    // with a right-to-left override, so the comparison below fails if either is interpreted or
    // dropped.
    auto* editor = new AnswerEditorView(Mode::display, "<b>x</b> \u202e reversed");
    column->addWidget(editor);
    host.resize(300, 60);
    host.show();
    QApplication::processEvents();
    std::vector<int> activated;
    editor->onActivate = [&](int position) { activated.push_back(position); };

    EXPECT_EQ(editor->toPlainText(), QString::fromUtf8("<b>x</b> \u202e reversed")) << "shown as plain text";
    EXPECT_TRUE(editor->isReadOnly());
    EXPECT_EQ(editor->focusPolicy(), Qt::NoFocus);
    EXPECT_EQ(editor->viewport()->cursor().shape(), Qt::IBeamCursor);
    EXPECT_EQ(editor->cursor().shape(), Qt::IBeamCursor);

    QTextCursor at = editor->textCursor();
    // Position 0 is the start, 3 is the letter x and 8 is the space after the closing tag. All
    // three lie before the override at position 9.
    for (const int position : {0, 3, 8}) {
        at.setPosition(position);
        // cursorRect is in viewport coordinates, hence the event goes to the viewport. One pixel
        // to the right of the caret puts the click on the character that follows the position.
        const QPoint point = editor->cursorRect(at).center() + QPoint(1, 0);
        QMouseEvent down(QEvent::MouseButtonPress, point, editor->viewport()->mapToGlobal(point),
                         Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(editor->viewport(), &down);
    }
    // This press goes to the editor itself, outside the viewport's own handling. It must activate
    // too and reports position 0, the last entry expected below.
    const QPoint corner(0, 0);
    QMouseEvent onEdge(QEvent::MouseButtonPress, corner, editor->mapToGlobal(corner), Qt::LeftButton,
                       Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(editor, &onEdge);
    EXPECT_EQ(activated, (std::vector<int>{0, 3, 8, 0}));

    // Sent directly, the key arrives even though the editor takes no focus, so it is the read-only
    // state that has to reject it.
    type(*editor, "q");
    EXPECT_EQ(editor->toPlainText(), QString::fromUtf8("<b>x</b> \u202e reversed"))
        << "typing changes nothing";
}

TEST_F(AnswerEditorViewTest, PicturesForAPerson) {
    // The widgets are built anew for each appearance, so nothing coloured for light carries over
    // into the dark picture.
    for (const bool dark : {false, true}) {
        QWidget sheet;
        auto* column = new QVBoxLayout(&sheet);
        column->addWidget(new AnswerEditorView(Mode::editing, ""));
        auto* typed = new AnswerEditorView(Mode::editing, "Use the staging database\nand keep the backups");
        column->addWidget(typed);
        column->addWidget(new AnswerEditorView(Mode::display, "A typed answer shown until it is clicked"));
        sheet.setFixedWidth(280);
        sheet.show();
        QApplication::processEvents();
        app::testing::writePicture(sheet, "pane", "answer-editor", dark);
    }
}

}  // namespace
}  // namespace glim::app
