#include "Tinyquarter/QueuePopover/QueueSurfaceController.hpp"

#include "Tinyquarter/Keys/KeyCatcherView.hpp"
#include "Tinyquarter/Widgets/PaneButton.hpp"

#include <QVBoxLayout>

namespace glim::app {

void QueueSurfaceController::makeUsageSection() {
    usage_ = std::make_unique<QueueUsageSection>(QueueUsageSection::Setup{
        .presentation = setup_.presentation,
        .listsLimits = setup_.content == SurfaceContent::queue,
        .defaults = setup_.defaults,
        .changed = whileAlive(&QueueSurfaceController::scheduleRefresh),
        .showDetail = whileAlive(&QueueSurfaceController::showUsageDetail),
        .close = whileAlive(&QueueSurfaceController::returnToOverview),
        // The section lives within the controller, which outlives what it calls.
        .fitEntry = [this](PaneButton& entry) { fitHudEntry(entry); },
    });
}

QWidget* QueueSurfaceController::makeHudContextBar() {
    hudContextBar_ = new QWidget;
    hudContextBar_->setObjectName(QStringLiteral("hudContextBar"));
    auto* bar = new QVBoxLayout(hudContextBar_);
    bar->setContentsMargins(0, 0, 0, 0);
    bar->setSpacing(6);
    // It heads the entry below the list, out of the list, which cut it at its end once it scrolled.
    bar->addWidget(usage_->makeHudHeader());
    bar->addWidget(usage_->makeHudEntry());
    hudContextBar_->hide();
    return hudContextBar_;
}

void QueueSurfaceController::fitHudEntry(PaneButton& entry) const {
    entry.setFixedHeight(entry.heightForWidth(setup_.width - 24));
}

void QueueSurfaceController::showUsageDetail() {
    ++interactionRevision_;
    rail_->showUsage();
    refreshInspection();
    root_->setFocus(Qt::OtherFocusReason);
}

}  // namespace glim::app
