/*
 * Builds a number field with two step buttons and sends every edit to one callback, `onCommit`.
 * Typed text passes a validator and commits when editing ends, while a step works from the text
 * shown, clamps it itself and commits at once. `setValue` only writes the text, so filling the
 * field from outside calls no callback.
 */
#include "Tinyquarter/Settings/Harnesses/SteppedNumberField.hpp"

#include <algorithm>
#include <cmath>

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>
#include <QValidator>

namespace glim::app {

namespace {

// Whole numbers within the bounds are acceptable; a number with a fraction or past the bounds can
// be typed but never commits, so "12.5" is refused as typed rather than saved as 125.
class WholeSecondsValidator : public QValidator {
public:
    WholeSecondsValidator(int minimum, int maximum, QObject* parent)
        : QValidator(parent), minimum_(minimum), maximum_(maximum) {}

    State validate(QString& input, int&) const override {
        if (input.isEmpty()) return Intermediate;
        bool hasPoint = false;
        for (const QChar character : input) {
            // One point is let through so that a fraction can be typed; a second one, as in
            // "1.2.3", is refused at the keystroke.
            if (character == QLatin1Char('.') && !hasPoint) {
                hasPoint = true;
                continue;
            }
            if (!character.isDigit()) return Invalid;
        }
        // Nine digits fit an `int`, so the length check keeps `toInt` from overflowing, where it
        // would return 0 and could pass as a value within bounds.
        if (hasPoint || input.size() > 9) return Intermediate;
        const int value = input.toInt();
        return value >= minimum_ && value <= maximum_ ? Acceptable : Intermediate;
    }

private:
    int minimum_;
    int maximum_;
};

}  // namespace

SteppedNumberField::SteppedNumberField(int minimum, int maximum, const QString& accessibleName,
                                       QWidget* parent)
    : QWidget(parent),
      minimum_(minimum),
      maximum_(maximum),
      field_(new QLineEdit(this)),
      up_(new QToolButton(this)),
      down_(new QToolButton(this)) {
    field_->setValidator(new WholeSecondsValidator(minimum, maximum, field_));
    field_->setAlignment(Qt::AlignRight);
    field_->setFixedWidth(58);
    field_->setAccessibleName(accessibleName);
    up_->setArrowType(Qt::UpArrow);
    down_->setArrowType(Qt::DownArrow);
    up_->setAccessibleName(accessibleName + " up");
    down_->setAccessibleName(accessibleName + " down");
    auto* line = new QHBoxLayout(this);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(4);
    line->addWidget(field_);
    auto* steps = new QVBoxLayout;
    steps->setSpacing(0);
    steps->addWidget(up_);
    steps->addWidget(down_);
    for (QToolButton* button : {up_, down_}) button->setFixedSize(18, 11);
    line->addLayout(steps);
    line->addWidget(new QLabel(QStringLiteral("s"), this));
    connect(field_, &QLineEdit::editingFinished, this, [this] {
        // Text that is still unfinished or out of bounds stays in the field and commits nothing.
        if (field_->hasAcceptableInput() && onCommit) onCommit(field_->text().toInt());
    });
    connect(up_, &QToolButton::clicked, this, [this] { step(1); });
    connect(down_, &QToolButton::clicked, this, [this] { step(-1); });
}

void SteppedNumberField::setValue(double value) {
    // Only a finite whole number below 1e15 is cast, which keeps the cast within `long long`: 30.0
    // shows as "30", 12.5 as "12.5" and 1e15 as "1e+15".
    const bool whole = std::isfinite(value) && value == std::floor(value) && std::abs(value) < 1e15;
    field_->setText(whole ? QString::number(static_cast<long long>(value)) : QString::number(value, 'g', 15));
}

void SteppedNumberField::step(int by) {
    bool parsed = false;
    const double shown = field_->text().toDouble(&parsed);
    // A fraction is rounded before the step: from 12.5, up gives 14 and down gives 12, if the
    // bounds allow. Text that does not parse, such as an empty field, counts as the minimum.
    const double from = parsed ? std::round(shown) : minimum_;
    // Clamping happens in `double`, before the cast, so a huge number shown lands on the maximum.
    // A step at a bound commits that bound again.
    const int next =
        static_cast<int>(std::clamp(from + by, static_cast<double>(minimum_), static_cast<double>(maximum_)));
    field_->setText(QString::number(next));
    if (onCommit) onCommit(next);
}

}  // namespace glim::app
