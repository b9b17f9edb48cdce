/*
 * Draws one pressable title whose look is fixed at construction. A change of active or answered
 * needs a new tab, which QuestionForm::tabs() makes on each rebuild.
 */
#include "Tinyquarter/SessionPane/QuestionTabView.hpp"

#include "Tinyquarter/Palette/Palette.hpp"
#include "Tinyquarter/Widgets/TextLabel.hpp"

#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

namespace glim::app {

namespace {

// Active wins over answered, so an answered tab that is open still shows the tone.
const Colour& titleColour(bool active, bool answered, const Colour& tone) {
    if (active) return tone;
    return answered ? palette::tertiaryLabel() : palette::label();
}

}  // namespace

QuestionTabView::QuestionTabView(std::string_view title, bool active, bool answered, const Colour& tone,
                                 QWidget* parent)
    : QWidget(parent),
      label_(new TextLabel(title, {.points = 11.5,
                                   .weight = active ? QFont::DemiBold : QFont::Medium,
                                   .colour = &titleColour(active, answered, tone)})),
      tone_(&tone),
      active_(active) {
    setFocusPolicy(Qt::NoFocus);
    auto* layout = new QVBoxLayout(this);
    // The bar under an active title needs the 5 points below it.
    layout->setContentsMargins(0, 0, 5, 5);
    layout->addWidget(label_);
    label_->setMinimumWidth(label_->sizeHint().width() + 2);
    // The fixed width keeps a tab from stretching, which leaves the spare width to the strip's
    // filler.
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
}

void QuestionTabView::paintEvent(QPaintEvent*) {
    if (!active_) return;
    QPainter painter(this);
    // The bar fills the lowest 2 points: at a height of 20 it starts at 18.
    painter.fillRect(QRect(0, height() - 2, width(), 2), tone_->in(this));
}

void QuestionTabView::mousePressEvent(QMouseEvent* event) {
    event->accept();
    if (onClick) onClick();
}

}  // namespace glim::app
