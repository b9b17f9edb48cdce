#pragma once

#include "Tinyquarter/Palette/Colour.hpp"

#include <QWidget>

namespace glim::app {

// A small round mark in a palette colour, or in a fixed colour such as a harness accent.
class ColourDotView : public QWidget {
public:
    static constexpr int diameter = 8;

    explicit ColourDotView(const Colour& colour, QWidget* parent = nullptr);
    explicit ColourDotView(QColor colour, QWidget* parent = nullptr);

    QColor shownColour() const;
    QSize sizeHint() const override { return {diameter, diameter}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    const Colour* paletteColour_ = nullptr;
    QColor fixed_;
};

}  // namespace glim::app
