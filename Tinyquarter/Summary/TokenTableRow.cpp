/*
 * Lays out one line of a token table from child widgets and keeps their text, strike-through,
 * opacity and accessible name in step with the row's state. The setters store what they are given
 * and end in refresh(), which derives the labels' look from the stored fields. A press does not
 * change what is shown: it calls the toggle callback, and the row changes once setShown() is
 * called.
 */
#include "Tinyquarter/Summary/TokenTableRow.hpp"

#include "Tinyquarter/Palette/Palette.hpp"
#include "Tinyquarter/Widgets/TextLabel.hpp"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QPainter>

namespace glim::app {

SwatchView::SwatchView(QColor colour, QWidget* parent) : QWidget(parent), colour_(colour) {
    setFixedSize(8, 8);
}

void SwatchView::setHollow(bool hollow) {
    hollow_ = hollow;
    update();
}

void SwatchView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    if (!hollow_) {
        painter.fillRect(rect(), colour_);
        return;
    }
    painter.setPen(QPen(colour_, 2));
    painter.setBrush(Qt::NoBrush);
    // The 2-wide pen straddles its path, so the 8x8 rect is inset by 1 to 6x6 and the stroke stays
    // inside the widget instead of being clipped.
    painter.drawRect(QRectF(rect()).adjusted(1, 1, -1, -1));
}

TokenTableRow::TokenTableRow(const std::string& name, std::optional<QColor> swatch, bool showsSession,
                             int latestFactor)
    : name_(name) {
    setCheckable(true);
    setChecked(true);
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* group = new QWidget;
    group->setFixedWidth(110);
    auto* groupLayout = new QHBoxLayout(group);
    groupLayout->setContentsMargins(0, 0, 0, 0);
    groupLayout->setSpacing(6);
    QWidget* mark = nullptr;
    if (swatch) {
        swatch_ = new SwatchView(*swatch);
        mark = swatch_;
    } else {
        mark = new QWidget;
        // A blank of the swatch's size keeps names aligned across rows with and without a colour.
        mark->setFixedSize(8, 8);
    }
    groupLayout->addWidget(mark, 0, Qt::AlignVCenter);
    nameLabel_ = new TextLabel(name, {.points = 11, .colour = &palette::secondaryLabel()});
    // Ignored stops a long name from demanding width; it gets what the group leaves, 110 - 8 - 6 =
    // 96.
    nameLabel_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    groupLayout->addWidget(nameLabel_, 1);
    layout->addWidget(group);
    const TextLabel::Style value{.points = 11, .alignment = Qt::AlignRight};
    latestLabel_ = new TextLabel("", value);
    latestLabel_->setFixedWidth(82 * latestFactor);
    layout->addWidget(latestLabel_);
    sessionLabel_ = new TextLabel("", value);
    sessionLabel_->setFixedWidth(82);
    layout->addWidget(sessionLabel_);
    // Only after addWidget() has given the label a parent, since showing a parentless widget opens
    // it as a window.
    sessionLabel_->setVisible(showsSession);
    layout->addStretch(1);
    // A checkable button has already flipped its checked state when clicked arrives, hence the
    // reset.
    connect(this, &QAbstractButton::clicked, this, [this] {
        // The stamper sets the state the view holds; the press only asks for the change.
        setChecked(isShown_);
        if (onToggle_) onToggle_();
    });
    refresh();
}

void TokenTableRow::useHeaderStyle() {
    for (TextLabel* label : {latestLabel_, sessionLabel_})
        label->setStyle({.points = 10, .colour = &palette::secondaryLabel(), .alignment = Qt::AlignRight});
    // The new styles leave struckThrough at its default, so it is set again from isShown_.
    refresh();
}

void TokenTableRow::setValues(std::optional<std::string> latest, std::optional<std::string> session) {
    values_ = {std::move(latest), std::move(session)};
    refresh();
}

void TokenTableRow::setShown(bool shown) {
    isShown_ = shown;
    setChecked(shown);
    if (swatch_) swatch_->setHollow(!shown);
    refresh();
}

void TokenTableRow::setOnToggle(std::function<void()> onToggle) {
    onToggle_ = std::move(onToggle);
    // An empty function turns the row back into one that lets clicks through.
    isToggle_ = onToggle_ != nullptr;
    setAttribute(Qt::WA_TransparentForMouseEvents, !isToggle_);
    refresh();
}

// QAbstractButton leaves this pure virtual; the child widgets do the drawing.
void TokenTableRow::paintEvent(QPaintEvent*) {}

void TokenTableRow::refresh() {
    const auto valueText = [](const std::optional<std::string>& value) { return value.value_or("—"); };
    nameLabel_->setText(name_);
    latestLabel_->setText(valueText(values_.first));
    sessionLabel_->setText(valueText(values_.second));
    for (TextLabel* label : {nameLabel_, latestLabel_, sessionLabel_}) {
        if (label->style().struckThrough == !isShown_) continue;
        TextLabel::Style style = label->style();
        style.struckThrough = !isShown_;
        label->setStyle(style);
    }
    auto* effect = qobject_cast<QGraphicsOpacityEffect*>(graphicsEffect());
    // The effect is created the first time the row is hidden, then kept and set back to 1.0 when
    // shown.
    if (!isShown_ && !effect) {
        effect = new QGraphicsOpacityEffect(this);
        setGraphicsEffect(effect);
    }
    if (effect) effect->setOpacity(shownOpacity());
    if (!isToggle_) {
        setAccessibleName({});
        return;
    }
    std::string spoken = name_ + ": last request " + values_.first.value_or("not reported");
    // isHidden() rather than !isVisible(), which would also be true while the window is not yet on
    // screen.
    if (!sessionLabel_->isHidden()) spoken += ", session " + values_.second.value_or("not reported");
    spoken += isShown_ ? ", shown in the bars" : ", hidden from the bars";
    setAccessibleName(QString::fromStdString(spoken));
    setAccessibleDescription(isShown_ ? "1" : "0");
}

}  // namespace glim::app
