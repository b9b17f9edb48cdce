/*
 * Drains the layout from the front; takeAt hands over each item, and deleting an item leaves its
 * widget alive.
 */
#include "Tinyquarter/Widgets/ReplacedRows.hpp"

#include <QLayout>
#include <QWidget>

namespace glim::app {

void removeRows(QLayout& layout) {
    while (QLayoutItem* item = layout.takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            widget->hide();
            widget->deleteLater();
        }
        delete item;
    }
}

}  // namespace glim::app
