#pragma once

#include "Tinyquarter/Palette/Colour.hpp"

#include <optional>

#include <QColor>
#include <QWidget>

namespace glim::app {

// A rounded box (radius 8) behind other views: filled, and stroked when given a border.
class TintedBox : public QWidget {
    Q_OBJECT

public:
    // `fillOpacity` scales the fill colour's alpha: the label colour at 3 % tints faintly.
    TintedBox(const Colour* fill, double fillOpacity, const Colour* border, QWidget* parent = nullptr);

    // Scales the border colour's alpha the same way; 1 at creation.
    void setBorderOpacity(double opacity);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    const Colour* fill_;
    double fillOpacity_;
    const Colour* border_;
    double borderOpacity_ = 1;
};

}  // namespace glim::app
