/*
 * Lays out a title, a reset button and a text box, and turns the box's focus changes into
 * callbacks. eventFilter watches text_: gaining focus ends the default look and calls
 * onBeginEditing, losing it calls onCommit with the text. show fills the box without calling
 * either. The colours depend on showsDefault_ and on the appearance, so applyColour runs again
 * when one of them changes.
 */
#include "Tinyquarter/Settings/Approvals/StandingInstructionField.hpp"

#include "GlimDesktop/Appearance/Appearance.hpp"
#include "Tinyquarter/Palette/Palette.hpp"
#include "Tinyquarter/Widgets/FlatButton.hpp"
#include "Tinyquarter/Widgets/TextLabel.hpp"
#include "Tinyquarter/Widgets/UiFont.hpp"

#include <QEvent>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace glim::app {

StandingInstructionField::StandingInstructionField(RequestKind kind, const std::string& title)
    : kind_(kind), reset_(new FlatButton("Reset to Default")), text_(new QPlainTextEdit) {
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 8, 0, 8);
    stack->setSpacing(4);
    auto* header = new QHBoxLayout;
    TextLabel::Style style;
    style.points = 12;
    header_ = new TextLabel(title, style);
    header->addWidget(header_, 1);
    reset_->setCursor(Qt::PointingHandCursor);
    reset_->setFont(uiFont(11));
    connect(reset_, &QPushButton::clicked, this, [this] {
        if (onReset) onReset();
    });
    header->addWidget(reset_);
    stack->addLayout(header);

    // The box draws its own edge: the toolkit's is the group's fill in dark appearance.
    auto* box = new QWidget;
    auto* edge = new QVBoxLayout(box);
    // Leaves one pixel on each side uncovered by the text, where paintEvent draws the edge.
    edge->setContentsMargins(1, 1, 1, 1);
    edge->addWidget(text_);
    box_ = box;
    text_->setFrameShape(QFrame::NoFrame);
    text_->setFixedHeight(60);
    // Tab moves on instead of being typed, and so commits the text by taking the focus away.
    text_->setTabChangesFocus(true);
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    mono.setPixelSize(11);
    text_->setFont(mono);
    text_->document()->setDocumentMargin(4);
    text_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    text_->installEventFilter(this);
    stack->addWidget(box);
    connect(&desktop::Appearance::shared(), &desktop::Appearance::changed, this, [this] { applyColour(); });
}

void StandingInstructionField::setTitle(const std::string& title) {
    header_->setText(title);
}

std::string StandingInstructionField::title() const {
    return header_->text().toStdString();
}

std::string StandingInstructionField::text() const {
    return text_->toPlainText().toStdString();
}

void StandingInstructionField::show(const std::string& text, bool isDefault) {
    // Has to be set before applyColour, which picks the text colour from it.
    showsDefault_ = isDefault;
    text_->setPlainText(QString::fromStdString(text));
    applyColour();
}

void StandingInstructionField::applyColour() {
    QPalette colours = text_->palette();
    const QColor colour = (showsDefault_ ? palette::secondaryLabel() : palette::label()).in(this);
    colours.setColor(QPalette::Text, colour);
    colours.setColor(QPalette::Base, palette::settingsGroupFill().in(this));
    text_->setPalette(colours);
    QPalette reset = reset_->palette();
    reset.setColor(QPalette::ButtonText, palette::linkText().in(this));
    reset_->setPalette(reset);
    update();
}

void StandingInstructionField::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setPen(QPen(palette::settingsFieldEdge().in(this), 1));
    // A one-pixel pen covers one pixel more than the rectangle's width and height, so a box of 200
    // by 62 is drawn as 199 by 61 to keep the line inside it.
    painter.drawRect(box_->geometry().adjusted(0, 0, -1, -1));
}

bool StandingInstructionField::eventFilter(QObject* watched, QEvent* event) {
    if (watched == text_) {
        if (event->type() == QEvent::FocusIn) {
            showsDefault_ = false;
            applyColour();
            if (onBeginEditing) onBeginEditing();
        } else if (event->type() == QEvent::FocusOut) {
            // The text goes out whether or not it was edited, so the handler also hears unchanged
            // texts.
            if (onCommit) onCommit(text());
        }
    }
    // Focus events are only observed: the base filter returns false, so the editor still handles
    // them itself.
    return QWidget::eventFilter(watched, event);
}

}  // namespace glim::app
