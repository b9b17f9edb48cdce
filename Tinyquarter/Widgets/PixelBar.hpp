#pragma once

#include <optional>
#include <vector>

#include <QColor>
#include <QRectF>

class QPainter;

namespace glim::app {

// Every meter of the interface: a dark bordered track filled from the left by segments with
// 2-point gaps, each with a light band on top and a dark band below. Coordinates are Qt's,
// so the visual top is the rectangle's top.
namespace pixelbar {

struct Metrics {
    double frame = 0;  // border, and each segment's bands
    double fill = 0;   // height inside the border

    double height() const { return fill + 2 * frame; }
    bool operator==(const Metrics&) const = default;
};

struct Part {
    double value = 0;
    QColor colour;

    bool operator==(const Part&) const = default;
};

std::vector<double> segmentWidths(const std::vector<double>& values, std::optional<double> capacity,
                                  double width);
void draw(QPainter& painter, const std::vector<Part>& parts, std::optional<double> capacity,
          const QRectF& rect, const Metrics& metrics, const QColor& track);
void drawSegment(QPainter& painter, const QColor& colour, const QRectF& rect, double band);
// Where the sliding block sits at `phase`; empty when the bar has no room for it.
QRectF indeterminateBlock(double phase, const QRectF& rect, const Metrics& metrics);
void drawIndeterminate(QPainter& painter, const QColor& colour, double phase, const QRectF& rect,
                       const Metrics& metrics, const QColor& track);
// The block's place from 0 to 1: a triangle wave over 2.4 s of uptime, the middle when still.
double indeterminatePhase(double uptime, bool reduceMotion);

}  // namespace pixelbar
}  // namespace glim::app
