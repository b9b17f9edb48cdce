/*
 * Ties the queue surface to a shared explanations object: its changes re-render the queue, a
 * running reading can be cancelled, and a reader can be opened for an item. The reader answers
 * through a set of callbacks that carry decisions, a denial with a reason and its closing back to
 * this surface. The callbacks check a guarded pointer, so they may outlive the controller.
 */
#include "Tinyquarter/QueuePopover/QueueSurfaceController.hpp"

#include "GlimDesktop/Floating/FloatingPanel.hpp"
#include "Tinyquarter/Keys/KeyCatcherView.hpp"
#include "Tinyquarter/SessionPane/SessionPaneView.hpp"

namespace glim::app {

void QueueSurfaceController::setExplanations(std::shared_ptr<Explanations> explanations) {
    // The old observation ends first, so the outgoing object cannot trigger a reload halfway
    // through the swap.
    explainObservation_.reset();
    // The HUD's pane lets go of the old controller before the surface does.
    if (paneHost_) paneHost_->pane().setExplanations(explanations.get());
    explanations_ = std::move(explanations);
    // Null is allowed and turns the feature off: nothing is observed, no item counts as being
    // read, and presentExplanation returns at once.
    if (explanations_) {
        explainObservation_ = explanations_->observe([guard = QPointer<QueueSurfaceController>(this)] {
            if (guard) guard->reloadFromQueue();
        });
    }
    reloadFromQueue();
}

bool QueueSurfaceController::isExplanationReading(const QueueItem& item) const {
    return explanations_ && explanations_->state(item).isReading();
}

bool QueueSurfaceController::stopSelectedReading() {
    // A true isExplanationReading also proves that explanations_ is set, so the next line can use
    // it unchecked. The result is true only when a cancel was sent.
    if (!renderedSelection_ || !isExplanationReading(*renderedSelection_)) return false;
    explanations_->cancelExplanation(renderedSelection_->id());
    return true;
}

void QueueSurfaceController::presentExplanation(const QueueItem& item, bool explain) {
    if (!explanations_) return;
    const QPointer<QueueSurfaceController> guard(this);
    // The callbacks hold their own copy of the item, because the reference passed in may be gone
    // when the owner decides.
    Explanations::ReaderCallbacks callbacks{
        .onDecide =
            [guard, item](const ApprovalDecision& decision) {
                if (guard)
                    guard->performQueueAction([item, decision](ApprovalQueue& queue) {
                        return queue.decide(item, decision, ResolutionRoute::owner);
                    });
            },
        .onDenyWithReason =
            [guard, item] {
                if (!guard) return;
                guard->revealForComposing(item, false);
                // The reader holds the keyboard until the field has it, also when the field was
                // open already.
                guard->giveKeyboardToReason();
            },
        // Back in the surface, its keys answering again; asked once the reader has gone, since
        // the window manager hands the focus on when it closes.
        .onClose =
            [guard] {
                QMetaObject::invokeMethod(
                    guard,
                    [guard] {
                        // Checked when the queued call runs, since the controller or its root may
                        // have gone after it was posted.
                        if (!guard || !guard->root_) return;
                        QWidget* window = guard->root_->window();
                        window->raise();
                        if (auto* panel = qobject_cast<desktop::FloatingPanel*>(window))
                            panel->makeKey();
                        else
                            window->activateWindow();
                        guard->root_->setFocus(Qt::ActiveWindowFocusReason);
                    },
                    Qt::QueuedConnection);
            },
        .window = [guard]() -> QWidget* { return guard && guard->root_ ? guard->root_->window() : nullptr; },
        .typingField = [guard]() -> QWidget* {
            return guard && guard->root_ && guard->root_->typingField ? guard->root_->typingField() : nullptr;
        },
    };
    // Both ways of opening the reader take the same callbacks, so deciding and closing work alike
    // in each.
    if (explain)
        explanations_->explain(item, setup_.iconRenderer.get(), std::move(callbacks));
    else
        explanations_->openScriptReader(item, setup_.iconRenderer.get(), std::move(callbacks));
}

}  // namespace glim::app
