#pragma once

#include "Tinyquarter/Palette/Colour.hpp"

#include <QWidget>

namespace glim::app {

class PixelBarView;

// One limit's bar: the share left, coloured by how much is used.
class UsageBarView : public QWidget {
    Q_OBJECT
public:
    UsageBarView(const Colour& colour, double usedPercent, QWidget* parent = nullptr);

    const PixelBarView& bar() const { return *bar_; }
    // The share left, from 0 to 100.
    double left() const { return left_; }
    QSize sizeHint() const override { return {52, 12}; }
    QSize minimumSizeHint() const override { return {52, 12}; }

private:
    void paintBar();

    const Colour& colour_;
    double left_;
    PixelBarView* bar_;
};

}  // namespace glim::app
