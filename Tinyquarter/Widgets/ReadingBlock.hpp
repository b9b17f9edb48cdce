#pragma once

#include <QWidget>

namespace glim::app {

// A block of text that Tab stops at, so that the scrolling area it lies in brings it into view
// and a reader who only has the keyboard can reach what it says. It shows the keyboard with the
// ring round its bounds; the arrow and page keys go on to the scrolling area, which moves.
class ReadingBlock : public QWidget {
    Q_OBJECT

public:
    explicit ReadingBlock(QWidget* parent = nullptr);

protected:
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace glim::app
