#pragma once

#include "Tinyquarter/Palette/Colour.hpp"

#include <string>

#include <QWidget>

namespace glim::app {

// A small rounded label counting what a script does ("DELETES 2"); dashed for what the
// provider could not tell.
class ExplainChip : public QWidget {
public:
    ExplainChip(std::string text, const Colour& colour, bool dashed, QWidget* parent = nullptr);

    const std::string& text() const { return text_; }
    const Colour& colour() const { return colour_; }
    bool isDashed() const { return dashed_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::string text_;
    const Colour& colour_;
    bool dashed_;
};

}  // namespace glim::app
