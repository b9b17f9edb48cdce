/*
 * Lays out and paints segmented meters on whole-unit positions. For a filled bar, draw fills the
 * track, insets it by the frame, gets widths from segmentWidths and paints the parts from left to
 * right. For an indeterminate bar, a phase from indeterminatePhase places one block through
 * indeterminateBlock. The functions keep no state, so a caller can ask for the block's place
 * without painting and get the same rectangle that drawIndeterminate uses.
 */
#include "Tinyquarter/Widgets/PixelBar.hpp"

#include "Tinyquarter/Palette/Colour.hpp"

#include <algorithm>
#include <cmath>
#include <numeric>

#include <QPainter>

namespace glim::app::pixelbar {
namespace {

// Zero, negative, infinite and NaN values count as absent: they get neither a width nor a gap.
bool visible(double value) {
    return std::isfinite(value) && value > 0;
}

// The height comes from the metrics; the height of the given rectangle is ignored.
QRectF outerRect(const QRectF& rect, const Metrics& metrics) {
    return QRectF(std::round(rect.x()), std::round(rect.y()), std::floor(rect.width()), metrics.height());
}

}  // namespace

std::vector<double> segmentWidths(const std::vector<double>& values, std::optional<double> capacity,
                                  double width) {
    const double w = std::isfinite(width) ? std::max(std::floor(width), 0.0) : 0.0;
    std::vector<double> widths(values.size(), 0.0);
    const auto n = static_cast<double>(std::count_if(values.begin(), values.end(), visible));
    if (n == 0 || w == 0) return widths;
    const double available = std::max(w - 2 * (n - 1), 0.0);
    double sum = 0;
    for (const double value : values)
        if (visible(value)) sum += value;
    const bool hasCapacity = capacity && std::isfinite(*capacity);
    // A capacity below the sum gives way to the sum, so an overfull bar is shared out as a full
    // one.
    const double denominator = hasCapacity ? std::max(*capacity, sum) : sum;
    for (std::size_t i = 0; i < values.size(); ++i) {
        // Tiny values are raised to 2 so that they stay visible, which can push the total past the
        // available width.
        if (visible(values[i])) widths[i] = std::max(std::floor(available * values[i] / denominator), 2.0);
    }
    const double total = std::accumulate(widths.begin(), widths.end(), 0.0);
    const double target = std::round(available * sum / denominator);
    // Rounding is settled on the widest segment, where it shows least. Without a capacity, {1,
    // 999} in a width of 102 has 100 available: the widths 2 and 99 total 101, so the 99 becomes
    // 98. With a capacity of 4, {1} in a width of 50 floors to 12 and is raised to the rounded 13.
    const double fill = hasCapacity ? std::max(total, target) : available;
    const auto widest = std::max_element(widths.begin(), widths.end());
    *widest = std::max(*widest + fill - total, 2.0);
    return widths;
}

void drawSegment(QPainter& painter, const QColor& colour, const QRectF& rect, double band) {
    painter.fillRect(rect, colour);
    painter.fillRect(QRectF(rect.x(), rect.y(), rect.width(), band), blend(colour, Qt::white, 0.35));
    painter.fillRect(QRectF(rect.x(), rect.bottom() - band, rect.width(), band),
                     blend(colour, Qt::black, 0.22));
}

void draw(QPainter& painter, const std::vector<Part>& parts, std::optional<double> capacity,
          const QRectF& rect, const Metrics& metrics, const QColor& track) {
    const QRectF outer = outerRect(rect, metrics);
    painter.fillRect(outer, track);
    const QRectF inner = outer.adjusted(metrics.frame, metrics.frame, -metrics.frame, -metrics.frame);
    std::vector<double> values;
    for (const Part& part : parts) values.push_back(part.value);
    const std::vector<double> widths = segmentWidths(values, capacity, inner.width());
    double x = inner.x();
    for (std::size_t i = 0; i < parts.size(); ++i) {
        // Skipping the gap too matches segmentWidths, which reserves gaps just between visible
        // values.
        if (widths[i] <= 0) continue;
        drawSegment(painter, parts[i].colour, QRectF(x, inner.y(), widths[i], inner.height()), metrics.frame);
        x += widths[i] + 2;
    }
}

QRectF indeterminateBlock(double phase, const QRectF& rect, const Metrics& metrics) {
    const QRectF outer = outerRect(rect, metrics);
    const QRectF inner = outer.adjusted(metrics.frame, metrics.frame, -metrics.frame, -metrics.frame);
    if (inner.width() <= 0) return {};
    const double block = std::min(std::max(std::floor(inner.width() * 0.25), 2.0), inner.width());
    // A phase that is not finite puts the block in the middle. In an inner width of 100 the block
    // is 25 wide and phase 1 moves it by 75, flush with the right edge.
    const double p = !std::isfinite(phase) ? 0.5 : std::clamp(phase, 0.0, 1.0);
    return QRectF(inner.x() + std::round(p * (inner.width() - block)), inner.y(), block, inner.height());
}

void drawIndeterminate(QPainter& painter, const QColor& colour, double phase, const QRectF& rect,
                       const Metrics& metrics, const QColor& track) {
    draw(painter, {}, std::nullopt, rect, metrics, track);
    const QRectF block = indeterminateBlock(phase, rect, metrics);
    if (!block.isEmpty()) drawSegment(painter, colour, block, metrics.frame);
}

double indeterminatePhase(double uptime, bool reduceMotion) {
    if (reduceMotion) return 0.5;
    // The quotient runs from 0 to 2 and its second half is folded back: 1.8 s gives 1.5, which
    // becomes 0.5 on the way back.
    const double phase = std::fmod(uptime, 2.4) / 1.2;
    return phase > 1 ? 2 - phase : phase;
}

}  // namespace glim::app::pixelbar
