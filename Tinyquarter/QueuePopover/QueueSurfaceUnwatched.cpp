/*
 * Rebuilds the warning rows for harnesses listed as blind, one per entry, after clearing the
 * earlier ones. Rows appear only in a popover that shows the queue and has a warning factory set.
 * The section hides itself when the layout ends up empty.
 */
#include "Tinyquarter/QueuePopover/QueueSurfaceController.hpp"

#include "Tinyquarter/Widgets/ReplacedRows.hpp"

#include <QVBoxLayout>
#include <QWidget>

namespace glim::app {

void QueueSurfaceController::renderUnwatched() {
    removeRows(*unwatchedRows_);
    const bool popover =
        setup_.presentation == SurfacePresentation::popover && setup_.content == SurfaceContent::queue;
    if (popover && setup_.unwatchedWarning) {
        // The rows' callbacks may outlive the controller, so they check this pointer, which turns
        // null with it.
        const QPointer<QueueSurfaceController> guard(this);
        for (const BlindHarness& fact : integrationWatch_.blind) {
            QWidget* row = setup_.unwatchedWarning(
                fact, setup_.iconRenderer.get(),
                [guard, fact] {
                    if (guard && guard->onSetUpHarness) guard->onSetUpHarness(fact.harness, fact.text);
                },
                [guard, harness = fact.harness] {
                    if (guard && guard->onTurnOffHarness) guard->onTurnOffHarness(harness);
                });
            unwatchedRows_->addWidget(row);
            row->show();
        }
    }
    unwatchedSection_->setVisible(unwatchedRows_->count() > 0);
}

}  // namespace glim::app
