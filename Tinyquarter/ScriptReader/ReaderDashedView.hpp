#pragma once

#include <QWidget>

namespace glim::app {

// A point the script reader could not tell, outlined in amber dashes.
class ReaderDashedView : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace glim::app
