/*
 * Activates the layouts of the widgets nested inside first, so that sizes cached before the latest
 * items were added are worked out again, then asks the widget's own layout for a height.
 */
#include "Tinyquarter/Widgets/FittingHeight.hpp"

#include <QLayout>
#include <QWidget>

namespace glim::app {

int fittingHeight(QWidget& widget, int width) {
    for (QWidget* child : widget.findChildren<QWidget*>())
        if (child->layout()) child->layout()->activate();
    QLayout* layout = widget.layout();
    if (!layout) return 0;
    return layout->hasHeightForWidth() ? layout->totalHeightForWidth(width)
                                       : layout->totalSizeHint().height();
}

}  // namespace glim::app
