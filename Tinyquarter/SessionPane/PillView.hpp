#pragma once

#include "Tinyquarter/Palette/Colour.hpp"

#include <QWidget>

namespace glim::app {

// A rounded pill washed and outlined in its stroke colour, around whatever it holds.
class PillView : public QWidget {
public:
    explicit PillView(QWidget* parent = nullptr);

    const Colour& stroke() const { return *stroke_; }
    void setStroke(const Colour& stroke);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    const Colour* stroke_;
};

}  // namespace glim::app
