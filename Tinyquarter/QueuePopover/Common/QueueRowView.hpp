#pragma once

#include <functional>

#include <QWidget>

namespace glim::app {

// The frame of one request row: it draws nothing unless selected, then a faint rounded fill
// with an amber bar along its left edge. A click anywhere outside its controls is `onClick`.
class QueueRowView : public QWidget {
    Q_OBJECT

public:
    explicit QueueRowView(bool selected, QWidget* parent = nullptr);

    bool isSelected() const { return selected_; }
    std::function<void()> onClick;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    bool selected_;
};

}  // namespace glim::app
