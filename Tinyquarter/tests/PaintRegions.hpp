#pragma once

#include <vector>

#include <QEvent>
#include <QObject>
#include <QPaintEvent>
#include <QRegion>
#include <QWidget>

namespace glim::app::testing {

// The regions a widget is asked to paint, in order.
class PaintRegions final : public QObject {
public:
    explicit PaintRegions(QWidget& widget) { widget.installEventFilter(this); }

    std::vector<QRegion> regions;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) regions.push_back(static_cast<QPaintEvent*>(event)->region());
        return false;
    }
};

}  // namespace glim::app::testing
