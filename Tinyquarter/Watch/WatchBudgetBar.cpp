/*
 * Turns an amount and a limit into one filled part on a track, repainting whenever either changes.
 */
#include "Tinyquarter/Watch/WatchBudgetBar.hpp"

#include "Tinyquarter/Palette/Palette.hpp"

#include <algorithm>

#include <QPainter>

namespace glim::app {
namespace {

constexpr pixelbar::Metrics metrics{.frame = 1, .fill = 4};

}  // namespace

WatchBudgetBar::WatchBudgetBar(QWidget* parent) : QWidget(parent) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(static_cast<int>(metrics.height()));
}

void WatchBudgetBar::setAmount(std::int64_t amount) {
    amount_ = amount;
    update();
}

void WatchBudgetBar::setLimit(std::int64_t limit) {
    limit_ = limit;
    update();
}

pixelbar::Part WatchBudgetBar::part() const {
    // The limit is tested first because std::clamp needs an upper bound no lower than 0. An amount
    // of 7 with a limit of 5 draws 5.
    const double value = limit_ <= 0 ? 0 : static_cast<double>(std::clamp<std::int64_t>(amount_, 0, limit_));
    return {value, palette::accent().in(this)};
}

double WatchBudgetBar::capacity() const {
    // At least 1, so an unset or negative limit still gives the drawing a positive scale, with a
    // part of 0 on it.
    return static_cast<double>(std::max<std::int64_t>(limit_, 1));
}

QSize WatchBudgetBar::sizeHint() const {
    return {40, static_cast<int>(metrics.height())};
}

void WatchBudgetBar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    pixelbar::draw(painter, {part()}, capacity(), QRectF(rect()), metrics, palette::barTrack().in(this));
}

}  // namespace glim::app
