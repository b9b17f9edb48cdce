#pragma once

#include <functional>

#include <QWidget>

namespace glim::app {

// The column inside the pane's body scroll view. It says when its layout has placed its rows,
// after the layout has run, so the tail can be fitted to the room they leave.
class PaneBodyView : public QWidget {
public:
    using QWidget::QWidget;

    std::function<void()> onLaidOut{};

protected:
    bool event(QEvent* event) override;
};

}  // namespace glim::app
