/*
 * Paints a sequence as a row of pills from the step and count given at construction, which nothing
 * here changes afterwards.
 */
#include "Tinyquarter/FirstRun/Welcome/WelcomeProgress.hpp"

#include "Tinyquarter/Palette/Palette.hpp"

#include <algorithm>

#include <QPainter>

namespace glim::app {

WelcomeProgress::WelcomeProgress(int step, int count, QWidget* parent)
    : QWidget(parent), step_(step), count_(std::max(count, 1)) {
    setAccessibleName(QStringLiteral("Step %1 of %2").arg(step_).arg(count_));
    setFixedSize(sizeHint());
}

void WelcomeProgress::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    int x = 0;
    for (int i = 1; i <= count_; ++i) {
        QColor colour = i > step_ ? palette::tertiaryLabel().in(this) : palette::positive().in(this);
        if (i < step_) colour.setAlphaF(0.45);
        // With a count of 5 and a step from 1 to 5, four narrow pills, one wide one and four gaps
        // take 32 + 20 + 32 = 84 pixels, exactly what sizeHint() gives.
        const int width = i == step_ ? 20 : 8;
        painter.setBrush(colour);
        painter.drawRoundedRect(QRectF(x, 0, width, 8), 4, 4);
        x += width + 8;
    }
}

}  // namespace glim::app
