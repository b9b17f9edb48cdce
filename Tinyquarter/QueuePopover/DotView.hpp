#pragma once

#include <QColor>
#include <QWidget>

namespace glim::app {

// An 8-point dot in one colour: a harness's mark where no avatar is drawn.
class DotView : public QWidget {
public:
    explicit DotView(QColor colour, QWidget* parent = nullptr);

    QColor colour() const { return colour_; }
    QSize sizeHint() const override { return {8, 8}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor colour_;
};

}  // namespace glim::app
