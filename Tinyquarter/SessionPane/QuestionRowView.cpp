/*
 * Wraps one content widget in a clickable row that paints its own frame. The setters store state
 * and ask for a repaint, in which paintEvent() picks the frame.
 */
#include "Tinyquarter/SessionPane/QuestionRowView.hpp"

#include "Tinyquarter/SessionPane/TonedFrame.hpp"

#include <QMouseEvent>
#include <QVBoxLayout>

namespace glim::app {

// The tone is kept by address, so the colour must outlive the row.
QuestionRowView::QuestionRowView(QWidget* content, const Colour& tone, QWidget* parent)
    : QWidget(parent), tone_(&tone) {
    setFocusPolicy(Qt::NoFocus);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 6, 8, 6);
    layout->addWidget(content);
}

void QuestionRowView::setCursor(bool cursor) {
    cursor_ = cursor;
    update();
}

void QuestionRowView::setBordered(bool bordered) {
    bordered_ = bordered;
    update();
}

void QuestionRowView::setTone(const Colour& tone) {
    tone_ = &tone;
    update();
}

void QuestionRowView::paintEvent(QPaintEvent*) {
    if (!cursor_ && !bordered_) return;
    // The cursor's stronger values win when the row is also bordered.
    paintTonedFrame(*this, *tone_, 5, cursor_ ? 0.12 : 0.05, cursor_ ? 0.55 : 0.3);
}

void QuestionRowView::mousePressEvent(QMouseEvent* event) {
    event->accept();
    if (onClick) onClick();
}

}  // namespace glim::app
