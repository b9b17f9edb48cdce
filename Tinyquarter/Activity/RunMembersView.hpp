#pragma once

#include <QWidget>

namespace glim::app {

// The members of an open run, with a bar down their left edge.
class RunMembersView : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace glim::app
