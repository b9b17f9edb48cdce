#pragma once

#include "Tinyquarter/Palette/Colour.hpp"

#include <string>

#include <QAbstractButton>

namespace glim::app {

// A borderless, image-only button: one pixel symbol, unsmoothed, in a palette colour. Its
// accessible name says what the symbol means.
class SymbolButton : public QAbstractButton {
    Q_OBJECT

public:
    SymbolButton(std::string symbol, int points, const Colour& colour, QWidget* parent = nullptr);

    const std::string& symbol() const { return symbol_; }
    void setSymbol(std::string symbol, const std::string& description);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::string symbol_;
    int points_;
    const Colour& colour_;
};

}  // namespace glim::app
