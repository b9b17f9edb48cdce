/*
 * Shows the recovery history as selectable read-only text in a window of its own, placed by its
 * parent or a given area. Presenting places the window before it is shown, then once more if the
 * window manager's frame turns out to differ from the one assumed. The placing request is kept
 * between those two steps and dropped after the second or on closing. The Close button and the
 * dismissing keys all go through the close event, which tells the owner.
 */
#include "Tinyquarter/Recovery/RecoveryStatusWindowController.hpp"

#include "Tinyquarter/Geometry/ScreenSpace.hpp"
#include "Tinyquarter/Palette/Palette.hpp"
#include "Tinyquarter/Recovery/RecoveryWindowPlacement.hpp"
#include "Tinyquarter/Widgets/PaneButton.hpp"
#include "Tinyquarter/Widgets/TextLabel.hpp"
#include "Tinyquarter/Widgets/UiFont.hpp"

#include <QApplication>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QScreen>
#include <QTextCursor>
#include <QVBoxLayout>
#include <QWindow>

namespace glim::app {

RecoveryStatusWindowController::RecoveryStatusWindowController(const std::string& history)
    : QWidget(nullptr, Qt::Window) {
    setWindowTitle("Automatic recovery");
    setObjectName("recoveryStatusWindow");
    resize(600, 420);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 16, 20, 16);
    layout->setSpacing(12);
    layout->addWidget(
        new TextLabel("Saved recovery attempts and availability for each harness.",
                      {.points = 12, .colour = &palette::secondaryLabel(), .lines = {.lineCap = 0}}));
    history_ = new QPlainTextEdit;
    history_->setObjectName("recoveryHistory");
    history_->setReadOnly(true);
    // Set after setReadOnly, which replaces the interaction flags with its own and would drop
    // selection by keyboard.
    history_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    QFont monospaced = uiFont(11);
    monospaced.setFamilies({QStringLiteral("DejaVu Sans Mono")});
    monospaced.setStyleHint(QFont::Monospace);
    history_->setFont(monospaced);
    history_->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    history_->document()->setDocumentMargin(10);
    // The text gets key presses first while it has the focus, so the filter lets the dismissing
    // keys work there too.
    history_->installEventFilter(this);
    layout->addWidget(history_, 1);
    closeButton_ = new PaneButton("Close", PaneButton::Size::regular);
    closeButton_->setObjectName("recoveryClose");
    closeButton_->setMinimumWidth(76);
    connect(closeButton_, &PaneButton::clicked, this, [this] { dismiss(); });
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(closeButton_);
    layout->addLayout(buttons);
    setHistory(history);
}

void RecoveryStatusWindowController::setHistory(const std::string& history) {
    // Plain text: the status names sessions and folders, never markup.
    history_->setPlainText(QString::fromStdString(history));
    // The cursor goes back to the start so that new text is read from the top; an earlier
    // selection or scroll position is lost.
    QTextCursor start(history_->document());
    start.movePosition(QTextCursor::Start);
    history_->setTextCursor(start);
    history_->ensureCursorVisible();
}

// Can be called again while the window is open: the new request replaces any pending one and the
// window is placed anew.
void RecoveryStatusWindowController::present(QWidget* parent, std::optional<QRectF> area) {
    placing_ = Placing{parent, area, {}};
    place();
    if (parent) {
        // Asking for the id makes Qt create the native window, without which windowHandle() is
        // null before the first show. The transient parent ties the window to its parent for the
        // window manager only; it gives no ownership.
        winId();
        if (QWindow* window = windowHandle()) window->setTransientParent(parent->window()->windowHandle());
    }
    show();
    raise();
    activateWindow();
}

// Needs `placing_` to be set. The given area wins, then the parent's screen, then the primary one;
// with no screen at all the placement is computed without an area and no maximum is set.
void RecoveryStatusWindowController::place() {
    QWidget* parent = placing_->parent;
    const ScreenSpace space = ScreenSpace::current();
    std::optional<sg::Rect> yUpArea;
    if (placing_->area) {
        yUpArea = space.yUp(*placing_->area);
    } else if (QScreen* screen =
                   parent && parent->screen() ? parent->screen() : QGuiApplication::primaryScreen()) {
        yUpArea = space.visibleFrame(*screen);
    }
    const sg::Rect parentFrame = parent ? space.yUp(QRectF(parent->frameGeometry())) : sg::Rect{};
    // What the window's frame adds around the content, usually nothing before the window is first
    // shown.
    const QSize extra = frameGeometry().size() - geometry().size();
    // Recorded before the move below, so that a move event it causes finds the same frame and does
    // not place the window again.
    placing_->frameUsed = extra;
    const auto placement = RecoveryWindowPlacement::compute(yUpArea, parentFrame,
                                                            {double(extra.width()), double(extra.height())});
    // The limits come before resize(), which is bound by them; those of an earlier placing could
    // otherwise cut the new size.
    setMinimumSize(static_cast<int>(placement.minimum.width), static_cast<int>(placement.minimum.height));
    if (yUpArea)
        setMaximumSize(static_cast<int>(yUpArea->size.width), static_cast<int>(yUpArea->size.height));
    resize(static_cast<int>(placement.content.width), static_cast<int>(placement.content.height));
    // resize() takes the content's size but move() the frame's corner. Turning a y-up rectangle
    // into Qt's top left needs the full height: content 420 high with 30 of frame makes 450.
    const sg::Size frameSize{placement.content.width + extra.width(),
                             placement.content.height + extra.height()};
    move(space.qt(sg::Rect{placement.origin, frameSize}).topLeft().toPoint());
}

void RecoveryStatusWindowController::moveEvent(QMoveEvent* event) {
    QWidget::moveEvent(event);
    // The window manager frames the window only once it is shown: place it again, once, for
    // the frame it reports.
    if (placing_ && isVisible() && frameGeometry().size() - geometry().size() != placing_->frameUsed) {
        place();
        // Dropped only after place(), which reads it. From then on the user can move the window
        // without it jumping back.
        placing_.reset();
    }
}

void RecoveryStatusWindowController::dismiss() {
    close();
}

void RecoveryStatusWindowController::closeEvent(QCloseEvent* event) {
    // A placing still pending must not act on a window that is going away.
    placing_.reset();
    QWidget::closeEvent(event);
    // Runs last and only for an accepted close; without a callback nothing is told.
    if (event->isAccepted() && onClose) onClose();
}

bool RecoveryStatusWindowController::dismissesOn(const QKeyEvent& event) {
    const int key = event.key();
    if (key != Qt::Key_Escape && key != Qt::Key_Return && key != Qt::Key_Enter) return false;
    // Enter on the keypad carries the keypad modifier, which does not count as held. Ctrl+Return
    // or Shift+Escape does not dismiss.
    const Qt::KeyboardModifiers held = event.modifiers() & ~Qt::KeypadModifier;
    return (held & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) == 0;
}

void RecoveryStatusWindowController::keyPressEvent(QKeyEvent* event) {
    if (dismissesOn(*event)) {
        event->accept();
        dismiss();
        return;
    }
    QWidget::keyPressEvent(event);
}

bool RecoveryStatusWindowController::eventFilter(QObject* watched, QEvent* event) {
    if (watched == history_ && event->type() == QEvent::KeyPress &&
        dismissesOn(*static_cast<QKeyEvent*>(event))) {
        dismiss();
        // Returning true keeps the key from the text; other keys pass on, so moving through and
        // selecting the text still work.
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

}  // namespace glim::app
