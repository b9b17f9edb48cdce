#include "Tinyquarter/QueuePopover/QueueSurfaceController.hpp"

#include "Tinyquarter/Keys/KeyCatcherView.hpp"

namespace glim::app {

void QueueSurfaceController::setExplanations(std::shared_ptr<Explanations> explanations) {
    explainObservation_.reset();
    explanations_ = std::move(explanations);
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
    if (!renderedSelection_ || !isExplanationReading(*renderedSelection_)) return false;
    explanations_->cancelExplanation(renderedSelection_->id());
    return true;
}

void QueueSurfaceController::presentExplanation(const QueueItem& item, bool explain) {
    if (!explanations_) return;
    const QPointer<QueueSurfaceController> guard(this);
    Explanations::ReaderCallbacks callbacks{
        .onDecide = [guard, item](const ApprovalDecision& decision) {
            if (guard) guard->performQueueAction([item, decision](ApprovalQueue& queue) {
                return queue.decide(item, decision, ResolutionRoute::owner);
            });
        },
        .onDenyWithReason = [guard, item] { if (guard) guard->revealForComposing(item, false); },
        // Back in the surface, its keys answering again.
        .onClose = [guard] {
            if (!guard || !guard->root_) return;
            QWidget* window = guard->root_->window();
            window->raise();
            window->activateWindow();
            guard->root_->setFocus();
        },
    };
    if (explain) explanations_->explain(item, setup_.iconRenderer.get(), std::move(callbacks));
    else explanations_->openScriptReader(item, setup_.iconRenderer.get(), std::move(callbacks));
}

}  // namespace glim::app
