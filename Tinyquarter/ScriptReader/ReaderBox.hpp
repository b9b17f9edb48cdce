#pragma once

#include <QColor>
#include <QRect>
#include <QWidget>

namespace glim::app {

// A box of the script reader: a fill, a border and rounded corners, at a frame of its parent.
class ReaderBox : public QWidget {
public:
    ReaderBox(QWidget* parent, QRect frame, QColor fill, QColor border, double borderWidth, double radius);

    // Paints such a box over all of `widget`; the border lies inside its bounds, and a zero width
    // draws none.
    static void paint(QWidget& widget, const QColor& fill, const QColor& border, double borderWidth,
                      double radius);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor fill_;
    QColor border_;
    double borderWidth_;
    double radius_;
};

}  // namespace glim::app
