/*
 * While recording_ is set, key presses are routed to handleKey, which builds text with
 * shortcutText, checks it with HotkeySpec::parse and hands it to onCommit. Recording starts from a
 * mouse press or a plain Space, Return or Enter, and stopRecording is the one way out, shared by
 * commit, Escape, focus loss, hiding and destruction. The recording_ flag decides what the box
 * shows and which border it gets, so changes to it are followed by a repaint.
 */
#include "Tinyquarter/Settings/General/HotkeyRecorderField.hpp"

#include "GlimDesktop/HotKeys/HotkeySpec.hpp"
#include "Tinyquarter/Palette/Palette.hpp"
#include "Tinyquarter/Widgets/FocusRing.hpp"

#include <QFocusEvent>

#include <algorithm>

#include <QFontDatabase>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>

namespace glim::app {
namespace {

// Qt numbers its letter and digit keys consecutively, so an offset gives the character: Key_K is
// Key_A + 10 and becomes "k", lower case whether or not Shift is held.
std::optional<std::string> keyName(int key) {
    if (key == Qt::Key_Space) return "space";
    // Shift+Tab arrives as Backtab.
    if (key == Qt::Key_Tab || key == Qt::Key_Backtab) return "tab";
    // Key_Enter is the keypad's key; both share one stored name.
    if (key == Qt::Key_Return || key == Qt::Key_Enter) return "return";
    if (key >= Qt::Key_A && key <= Qt::Key_Z)
        return std::string(1, static_cast<char>('a' + (key - Qt::Key_A)));
    if (key >= Qt::Key_0 && key <= Qt::Key_9)
        return std::string(1, static_cast<char>('0' + (key - Qt::Key_0)));
    return std::nullopt;
}

}  // namespace

// Shared by measuring, eliding and painting, so the computed widths match what is drawn.
QFont HotkeyRecorderField::fieldFont() {
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPointSizeF(11);
    return font;
}

HotkeyRecorderField::HotkeyRecorderField(QWidget* parent) : QWidget(parent) {
    setFixedSize(fieldWidth, 24);
    setFocusPolicy(Qt::StrongFocus);
}

// Members still exist in the destructor body, so onRecordingChanged can run here; whatever it
// captured must still be alive too.
HotkeyRecorderField::~HotkeyRecorderField() {
    stopRecording();
}

// The table fixes the word order, not the order of pressing: Shift, then Ctrl, then K gives
// "ctrl+shift+k". A modifier pressed alone has no keyName and yields nothing.
std::optional<std::string> HotkeyRecorderField::shortcutText(const QKeyEvent& event) {
    const Qt::KeyboardModifiers held = event.modifiers();
    std::string words;
    const std::pair<Qt::KeyboardModifier, const char*> order[] = {{Qt::ControlModifier, "ctrl+"},
                                                                  {Qt::AltModifier, "opt+"},
                                                                  {Qt::ShiftModifier, "shift+"},
                                                                  {Qt::MetaModifier, "cmd+"}};
    for (const auto& [modifier, word] : order) {
        if (held.testFlag(modifier)) words += word;
    }
    if (words.empty()) return std::nullopt;
    const std::optional<std::string> key = keyName(event.key());
    if (!key) return std::nullopt;
    return words + *key;
}

void HotkeyRecorderField::setDisplay(const std::string& text) {
    committedDisplay_ = text;
    // The whole shortcut fits: four modifiers and a key need more than the narrowest field.
    const int needed = QFontMetrics(fieldFont(), this).horizontalAdvance(QString::fromStdString(text)) + 16;
    // Text 200 pixels wide needs 216 and gets it; 150 needs 166 and is raised to 176.
    setFixedSize(std::clamp(needed, fieldWidth, maxFieldWidth), 24);
    setToolTip(QString::fromStdString(text));
    update();
}

std::string HotkeyRecorderField::shownText() const {
    return recording_ ? recordingText : committedDisplay_;
}

// The 8 pixels match the 4 that paintEvent leaves free on each side.
QString HotkeyRecorderField::paintedText() const {
    return QFontMetrics(fieldFont(), this)
        .elidedText(QString::fromStdString(shownText()), Qt::ElideMiddle, width() - 8);
}

bool HotkeyRecorderField::event(QEvent* event) {
    // Tab and Backtab would move the focus before keyPressEvent saw them.
    if (recording_ && event->type() == QEvent::KeyPress) {
        // Presses that form no shortcut are consumed as well, so none reaches the window during
        // recording.
        handleKey(*static_cast<QKeyEvent*>(event));
        return true;
    }
    return QWidget::event(event);
}

void HotkeyRecorderField::keyPressEvent(QKeyEvent* event) {
    if (recording_) {
        handleKey(*event);
        return;
    }
    // Space or Return asks to record, as a press does on a button; every other key, Tab among
    // them, is the window's.
    const bool asks =
        event->key() == Qt::Key_Space || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    // The keypad's Enter carries KeypadModifier, which must be masked out or that key would not
    // count as unmodified.
    if (asks && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier)
        startRecording();
    else
        QWidget::keyPressEvent(event);
}

// An unusable press returns early and leaves recording on, so the user can hold modifiers first or
// try again. Escape is tested by key alone and cancels even with modifiers held.
void HotkeyRecorderField::handleKey(const QKeyEvent& event) {
    if (event.key() != Qt::Key_Escape) {
        const std::optional<std::string> text = shortcutText(event);
        if (!text) return;
        const std::optional<desktop::HotkeySpec> spec = desktop::HotkeySpec::parse(*text);
        if (!spec) return;
        // Set before onCommit, so a setDisplay call made by the owner inside that callback has the
        // last word.
        committedDisplay_ = spec->display;
        // Reported while still recording: the owner's own grabs are off, so it can try the key.
        if (onCommit) onCommit(*text);
    }
    // The keyboard stays on the field, so Tab goes on from here.
    stopRecording();
}

void HotkeyRecorderField::focusInEvent(QFocusEvent* event) {
    QWidget::focusInEvent(event);
    update();
}

void HotkeyRecorderField::focusOutEvent(QFocusEvent* event) {
    QWidget::focusOutEvent(event);
    stopRecording();
    // Needed even when nothing was being recorded, because the focus ring has to disappear.
    update();
}

void HotkeyRecorderField::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    stopRecording();
}

void HotkeyRecorderField::mousePressEvent(QMouseEvent* event) {
    QWidget::mousePressEvent(event);
    // Focus comes first, so that a later focus loss can end the recording.
    setFocus(Qt::MouseFocusReason);
    startRecording();
}

void HotkeyRecorderField::startRecording() {
    if (recording_) return;
    recording_ = true;
    update();
    if (onRecordingChanged) onRecordingChanged(true);
    grabKeyboard();
}

// The flag is cleared first, so a nested call returns at once and false is reported once per
// recording. The keyboard is released before the owner hears of it.
void HotkeyRecorderField::stopRecording() {
    if (!recording_) return;
    recording_ = false;
    releaseKeyboard();
    update();
    if (onRecordingChanged) onRecordingChanged(false);
}

void HotkeyRecorderField::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath box;
    // The half-pixel inset puts the one-pixel border on pixel centres and keeps it inside the
    // widget.
    box.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 5, 5);
    painter.fillPath(box, palette::settingsGroupFill().in(this));
    painter.setPen(QPen((recording_ ? palette::accent() : palette::separator()).in(this), 1));
    painter.drawPath(box);
    if (!recording_ && showsFocusRing(*this))
        drawFocusRing(painter, QRectF(rect()), 5, palette::accent().in(this));
    painter.setFont(fieldFont());
    painter.setPen(palette::label().in(this));
    painter.drawText(rect().adjusted(4, 0, -4, 0), Qt::AlignCenter, paintedText());
}

}  // namespace glim::app
