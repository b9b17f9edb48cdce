/*
 * Shows how much context is left as a pixel bar along the bottom edge, with a caption and value
 * above it unless only the bar is wanted. setFraction takes the share used; drawing and the
 * accessible name derive the share left from it.
 */
#include "Tinyquarter/SessionPane/ContextMeterView.hpp"

#include "Tinyquarter/Palette/Palette.hpp"
#include "Tinyquarter/SessionPane/ContextPressure.hpp"
#include "Tinyquarter/Widgets/Accessibility.hpp"
#include "Tinyquarter/Widgets/TextLabel.hpp"

#include <algorithm>
#include <cmath>

#include <QHBoxLayout>
#include <QPainter>

namespace glim::app {

ContextMeterView::ContextMeterView(bool barOnly, pixelbar::Metrics metrics, QWidget* parent)
    : QWidget(parent), barOnly_(barOnly), metrics_(metrics) {
    setFocusPolicy(Qt::NoFocus);
    setAccessibleRole(*this, QAccessible::Graphic);
    const int bar = static_cast<int>(std::ceil(metrics_.height()));
    if (barOnly_) {
        setFixedHeight(bar);
    } else {
        auto* row = new QHBoxLayout(this);
        // The bottom margin keeps the labels off the bar, which paintEvent draws there.
        row->setContentsMargins(0, 0, 0, bar + 5);
        row->setSpacing(8);
        caption_ = new TextLabel("context", {.points = 11, .colour = &palette::secondaryLabel()});
        // The caption gives up its width first, so the value keeps its own.
        caption_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        value_ = new TextLabel("", {.points = 11, .weight = QFont::Medium, .alignment = Qt::AlignRight});
        value_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        row->addWidget(caption_, 1, Qt::AlignTop);
        row->addWidget(value_, 0, Qt::AlignTop);
    }
    setFraction(0);
}

// Zero or less reads as all left, and more than 1 as none: 0.37 gives 0.63, 1.25 gives 0.
double ContextMeterView::shareLeft() const {
    return fraction_ <= 0 ? 1 : 1 - std::min(fraction_, 1.0);
}

int ContextMeterView::percentLeft() const {
    return static_cast<int>(std::lround(shareLeft() * 100));
}

void ContextMeterView::setFraction(double fraction) {
    // NaN and infinity become 0, so they show as a full bar.
    fraction_ = std::isfinite(fraction) ? fraction : 0;
    setAccessibleName(QStringLiteral("Context left, %1 percent").arg(percentLeft()));
    update();
}

void ContextMeterView::setSummary(const std::string& summary) {
    // Only the form with labels has a value to set.
    if (!value_) return;
    value_->setText(summary);
    value_->setMinimumWidth(value_->sizeHint().width() + 8);
}

QSize ContextMeterView::sizeHint() const {
    const int bar = static_cast<int>(std::ceil(metrics_.height()));
    if (barOnly_) return {120, bar};
    // Must match the layout's bottom margin: text, a gap of 5, then the bar.
    return {120, caption_->sizeHint().height() + 5 + bar};
}

void ContextMeterView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const double bar = metrics_.height();
    const QRectF rect(0, height() - bar, width(), bar);
    // The length is the share left, but the colour comes from the share used.
    pixelbar::draw(painter, {{shareLeft(), contextPressureColour(fraction_).in(this)}}, 1.0, rect, metrics_,
                   palette::barTrack().in(this));
}

}  // namespace glim::app
