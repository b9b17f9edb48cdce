/*
 * Passes live agent events to the attached controller, if there is one. Each call takes its own
 * shared pointer under the lock, so the controller stays alive for that call even if another
 * thread attaches a different one meanwhile.
 */
#include "GlimReporting/Controller/ReportingEventTap.hpp"

#include "GlimReporting/Controller/ReportingController.hpp"

namespace glim::reporting {

void ReportingEventTap::attach(std::shared_ptr<ReportingController> controller) {
    std::lock_guard lock(mutex_);
    controller_ = std::move(controller);
}

std::shared_ptr<ReportingController> ReportingEventTap::attached() {
    std::lock_guard lock(mutex_);
    return controller_;
}

void ReportingEventTap::observe(const AgentEvent& event) {
    if (event.delivery == Delivery::replayed) return;
    if (const auto controller = attached()) controller->observe(event);
}

void ReportingEventTap::markDayIncomplete() {
    if (const auto controller = attached()) controller->markDayIncomplete();
}

}  // namespace glim::reporting
