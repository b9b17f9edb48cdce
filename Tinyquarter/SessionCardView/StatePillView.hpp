#pragma once

#include "Tinyquarter/SessionCard/SessionCard.hpp"

#include <string_view>

#include <QWidget>

namespace glim::app {

class Colour;
class TextLabel;

// A state word in capitals on a washed rounded box of its tone.
class StatePillView : public QWidget {
public:
    explicit StatePillView(QWidget* parent = nullptr);

    void show(std::string_view text, SessionCard::Tone tone);
    TextLabel* label() const { return label_; }
    const Colour& colour() const { return *colour_; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    TextLabel* label_;
    const Colour* colour_;
};

}  // namespace glim::app
