#pragma once

#include <functional>

#include <QAbstractButton>

namespace glim::app {

// A row that acts as a button: it holds other views, fills itself faintly while the pointer is
// over it, calls `onClick` on a mouse press, and is announced and pressed as a button by
// assistive tools. It never takes keyboard focus.
class ActivityRowView : public QAbstractButton {
    Q_OBJECT

public:
    explicit ActivityRowView(QWidget* parent = nullptr);

    std::function<void()> onClick;

    bool isHovering() const { return hovering_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void setHovering(bool hovering);
    void runAction();

    bool hovering_ = false;
};

}  // namespace glim::app
