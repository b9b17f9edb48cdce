/*
 * Names the row and gives it a vertical layout without margins, which the row owns and takes with
 * it.
 */
#include "Tinyquarter/QueuePopover/Roster/RosterRowStack.hpp"

#include <QVBoxLayout>
#include <QWidget>

namespace glim::app {

QVBoxLayout* rosterRowStack(QWidget& row, const char* objectName) {
    row.setObjectName(objectName);
    auto* stack = new QVBoxLayout(&row);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(3);
    stack->setAlignment(Qt::AlignLeft);
    return stack;
}

}  // namespace glim::app
