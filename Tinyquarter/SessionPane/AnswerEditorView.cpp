/*
 * A plain text editor that fits its own height to its text and turns keys, clicks and loss of
 * focus into callbacks. The mode given at construction decides nearly every branch: editing passes
 * most input on to QPlainTextEdit, display swallows the mouse and reports the position clicked.
 * Text changes and resizes both lead to fitHeight, which fixes the height that desiredHeight works
 * out from the laid-out blocks. Colours are set again when the appearance or the parent changes.
 */
#include "Tinyquarter/SessionPane/AnswerEditorView.hpp"

#include "GlimDesktop/Appearance/Appearance.hpp"
#include "Tinyquarter/Keys/KeyStrokeFromQt.hpp"
#include "Tinyquarter/Palette/Palette.hpp"
#include "Tinyquarter/Widgets/UiFont.hpp"

#include <algorithm>
#include <cmath>

#include <QAbstractTextDocumentLayout>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QTextBlock>

namespace glim::app {
namespace {

// The text's distance from the editor's frame, inside the point every edge keeps.
QMargins inset(AnswerEditorView::Mode mode) {
    // Used for both the viewport margins and desiredHeight, so the two stay in step; display mode
    // has no inset.
    return mode == AnswerEditorView::Mode::editing ? QMargins(4, 3, 4, 3) : QMargins();
}

// The keys the editor keeps for itself, shared by the shortcut override and keyPressEvent so that
// both agree. Shift+Tab is left out and goes to the base class; Return counts with or without
// Shift, and keyPressEvent tells the two apart.
bool finishesOrMoves(const KeyStroke& stroke) {
    using Named = KeyStroke::Named;
    return stroke.named == Named::returnKey || stroke.named == Named::keypadEnter ||
           stroke.named == Named::escape || (stroke.named == Named::tab && !stroke.modifiers.shift);
}

}  // namespace

AnswerEditorView::AnswerEditorView(Mode mode, std::string_view text, QWidget* parent)
    : QPlainTextEdit(parent), mode_(mode) {
    const bool editing = mode == Mode::editing;
    setFrameShape(QFrame::NoFrame);
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(editing ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setBackgroundVisible(false);
    viewport()->setAutoFillBackground(false);
    document()->setDocumentMargin(0);
    // The extra point on each edge leaves room for the stroke of paintFrame; desiredHeight counts
    // it as its last + 2.
    const QMargins margins = inset(mode) + QMargins(1, 1, 1, 1);
    setViewportMargins(margins);
    setFont(uiFont(editing ? 11.5 : 11));
    setPlainText(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
    if (editing) {
        setPlaceholderText(QString::fromUtf8(placeholder));
        setUndoRedoEnabled(true);
        setFocusPolicy(Qt::StrongFocus);
        // Connected after setPlainText, so the first text does not run this; the fitHeight at the
        // end of the constructor covers it. The height is fitted first, so that scrolling to the
        // cursor works with the new size.
        connect(this, &QPlainTextEdit::textChanged, this, [this] {
            fitHeight();
            viewport()->update();
            ensureCursorVisible();
        });
    } else {
        setReadOnly(true);
        setUndoRedoEnabled(false);
        setTextInteractionFlags(Qt::NoTextInteraction);
        setFocusPolicy(Qt::NoFocus);
        setContextMenuPolicy(Qt::NoContextMenu);
        setCursor(Qt::IBeamCursor);
        viewport()->setCursor(Qt::IBeamCursor);
    }
    applyColours();
    connect(&desktop::Appearance::shared(), &desktop::Appearance::changed, this, [this] {
        applyColours();
        update();
    });
    fitHeight();
}

std::string AnswerEditorView::answerText() const {
    return toPlainText().toStdString();
}

void AnswerEditorView::setCaret(int position) {
    QTextCursor caret = textCursor();
    // characterCount includes the closing paragraph mark, so the last valid position is one less:
    // "abc" counts 4 and allows 0 to 3, and a caret asked for at 9 lands at 3.
    caret.setPosition(std::clamp(position, 0, std::max(0, document()->characterCount() - 1)));
    setTextCursor(caret);
}

// Lines are laid out on whole pixels.
double AnswerEditorView::lineHeight() const {
    return QFontMetrics(font()).lineSpacing();
}

int AnswerEditorView::desiredHeight() const {
    // Asking a block for its rectangle lays it out at the present width, so wrapped lines count.
    double content = 0;
    const QAbstractTextDocumentLayout* layout = document()->documentLayout();
    for (QTextBlock block = document()->begin(); block.isValid(); block = block.next())
        content += layout->blockBoundingRect(block).height();
    // An empty text still gets one line.
    content = std::max(content, lineHeight());
    // Past the cap the height stops growing and the scroll bar takes over.
    if (mode_ == Mode::editing) content = std::min(content, editingLineCap * lineHeight());
    const QMargins margins = inset(mode_);
    // The plain editor shows its scroll bar unless a pixel is left below the last line.
    return static_cast<int>(std::ceil(content + 1 + margins.top() + margins.bottom() + 2));
}

void AnswerEditorView::fitHeight() {
    const int height = desiredHeight();
    // setFixedHeight can bring a resizeEvent, which calls this again; comparing with both limits
    // ends that round trip once the height is settled.
    if (height != maximumHeight() || height != minimumHeight()) setFixedHeight(height);
}

void AnswerEditorView::applyColours() {
    QPalette colours = palette();
    colours.setColor(QPalette::Text,
                     (mode_ == Mode::editing ? palette::label() : palette::secondaryLabel()).in(this));
    colours.setColor(QPalette::PlaceholderText, palette::tertiaryLabel().in(this));
    colours.setColor(QPalette::Base, Qt::transparent);
    colours.setColor(QPalette::Highlight, palette::selection().in(this));
    colours.setColor(QPalette::HighlightedText, palette::label().in(this));
    setPalette(colours);
}

bool AnswerEditorView::event(QEvent* event) {
    switch (event->type()) {
        case QEvent::Paint:
            // The scroll area paints only its viewport; the frame around it is the editor's own.
            paintFrame();
            return true;
        case QEvent::ParentChange:
            // The colours are resolved against this widget, so they are taken again under its new
            // parent.
            applyColours();
            break;
        case QEvent::ShortcutOverride:
            // Return, Esc and Tab belong to the editor while it has the keyboard, never to a window's
            // shortcut.
            if (mode_ == Mode::editing && finishesOrMoves(keyStrokeFor(static_cast<QKeyEvent&>(*event)))) {
                // Accepting the override makes Qt deliver the key as an ordinary press, which then
                // reaches keyPressEvent.
                event->accept();
                return true;
            }
            break;
        case QEvent::MouseButtonPress:
            // A press on the point around the viewport still lands on the display editor.
            if (mode_ == Mode::display) {
                auto& press = static_cast<QMouseEvent&>(*event);
                // Presses inside the viewport arrive through mousePressEvent in viewport
                // coordinates; this one is in the editor's own, so it is mapped first.
                activate(viewport()->mapFrom(this, press.position().toPoint()));
                press.accept();
                return true;
            }
            break;
        default:
            break;
    }
    return QPlainTextEdit::event(event);
}

void AnswerEditorView::paintFrame() {
    if (mode_ != Mode::editing) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor fill = palette::windowBackground().in(this);
    fill.setAlphaF(0.6f);
    QColor stroke = palette::selection().in(this);
    stroke.setAlphaF(0.8f);
    QPainterPath path;
    // Half a pixel inwards puts the one-point stroke on whole pixels and keeps it inside the
    // widget.
    path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 5, 5);
    painter.fillPath(path, fill);
    painter.setPen(QPen(stroke, 1));
    painter.drawPath(path);
}

void AnswerEditorView::keyPressEvent(QKeyEvent* event) {
    if (mode_ != Mode::editing) {
        // Ignored keys travel on to the parent widget.
        event->ignore();
        return;
    }
    using Named = KeyStroke::Named;
    const KeyStroke stroke = keyStrokeFor(*event);
    if (!finishesOrMoves(stroke)) {
        QPlainTextEdit::keyPressEvent(event);
        return;
    }
    event->accept();
    if ((stroke.named == Named::returnKey || stroke.named == Named::keypadEnter) && stroke.modifiers.shift) {
        // The newline starts a new block, and the textChanged handler then refits the height and
        // scrolls to the cursor. No command is sent.
        textCursor().insertText(QStringLiteral("\n"));
        return;
    }
    // Whatever is left here besides Tab, plain Return, keypad Enter or Esc, means done.
    if (onCommand) onCommand(stroke.named == Named::tab ? Command::next : Command::done);
}

void AnswerEditorView::activate(const QPoint& viewportPoint) {
    if (onActivate) onActivate(cursorForPosition(viewportPoint).position());
}

void AnswerEditorView::mousePressEvent(QMouseEvent* event) {
    if (mode_ == Mode::editing) {
        QPlainTextEdit::mousePressEvent(event);
        return;
    }
    event->accept();
    activate(event->position().toPoint());
}

void AnswerEditorView::mouseMoveEvent(QMouseEvent* event) {
    if (mode_ == Mode::editing)
        QPlainTextEdit::mouseMoveEvent(event);
    else
        event->accept();
}

void AnswerEditorView::mouseReleaseEvent(QMouseEvent* event) {
    if (mode_ == Mode::editing)
        QPlainTextEdit::mouseReleaseEvent(event);
    else
        event->accept();
}

// In display mode the second press of a double click ends here, so onActivate is not called for it
// again.
void AnswerEditorView::mouseDoubleClickEvent(QMouseEvent* event) {
    if (mode_ == Mode::editing)
        QPlainTextEdit::mouseDoubleClickEvent(event);
    else
        event->accept();
}

void AnswerEditorView::focusOutEvent(QFocusEvent* event) {
    // The base class goes first, so its own focus handling is finished before the owner hears of
    // the loss.
    QPlainTextEdit::focusOutEvent(event);
    // Another window taking the keyboard leaves the answer being typed.
    const bool toAnotherWindow =
        event->reason() == Qt::ActiveWindowFocusReason || event->reason() == Qt::PopupFocusReason;
    if (mode_ == Mode::editing && !toAnotherWindow && onEndEditing) onEndEditing();
}

void AnswerEditorView::resizeEvent(QResizeEvent* event) {
    QPlainTextEdit::resizeEvent(event);
    // A new width wraps the lines differently, so the height has to follow.
    fitHeight();
}

}  // namespace glim::app
