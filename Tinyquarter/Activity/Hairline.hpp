#pragma once

#include <QWidget>

namespace glim::app {

// A rule in the separator colour, filling the area it is given.
class Hairline : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace glim::app
