#pragma once

#include <QWidget>

namespace glim::app {

// The inset behind an open call's text and output.
class LogInsetView : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace glim::app
