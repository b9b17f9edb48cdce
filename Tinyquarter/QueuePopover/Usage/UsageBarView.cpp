/*
 * Turns a used percentage into the share left once, at construction, and repaints that fixed share
 * in its colour whenever the appearance changes.
 */
#include "Tinyquarter/QueuePopover/Usage/UsageBarView.hpp"

#include "GlimDesktop/Appearance/Appearance.hpp"
#include "Tinyquarter/Widgets/Accessibility.hpp"
#include "Tinyquarter/Widgets/PixelBarView.hpp"

#include <QHBoxLayout>

#include <algorithm>
#include <cmath>

namespace glim::app {

// A percentage that is not finite counts as fully used, and the clamp keeps the share within the
// bar's capacity of 100: 27 used gives 73, 130 gives 0. The colour is kept by reference, so it
// must outlive the widget.
UsageBarView::UsageBarView(const Colour& colour, double usedPercent, QWidget* parent)
    : QWidget(parent),
      colour_(colour),
      left_(100 - (std::isfinite(usedPercent) ? std::clamp(usedPercent, 0.0, 100.0) : 100.0)),
      bar_(
          new PixelBarView(pixelbar::Metrics{.frame = 2, .fill = 8}, desktop::UiTimers::system(), {}, this)) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(bar_, 1, Qt::AlignVCenter);
    bar_->setCapacity(100);
    paintBar();
    connect(&desktop::Appearance::shared(), &desktop::Appearance::changed, this, [this] { paintBar(); });
    setAccessibleRole(*this, QAccessible::ProgressBar);
    setAccessibleName("Usage left");
    setAccessibleDescription(QString::number(std::lround(left_)));
}

void UsageBarView::paintBar() {
    bar_->setParts({{left_, colour_.in(this)}});
}

}  // namespace glim::app
