#pragma once

#include <functional>

#include <QWidget>

namespace glim::app {

// A row that is one button: highlighted under the pointer, pressed on mouse-down.
class ActivityRowView : public QWidget {
public:
    explicit ActivityRowView(QWidget* parent = nullptr);

    std::function<void()> onClick;
    bool hovering() const { return hovering_; }

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    bool hovering_ = false;
};

}  // namespace glim::app
