#pragma once

#include "Tinyquarter/QueueSeams/UnwatchedWarningView.hpp"
#include "Tinyquarter/Settings/IntegrationWatch/IntegrationWatchMonitor.hpp"
#include "Tinyquarter/Settings/IntegrationWatch/IntegrationWatchSummary.hpp"

namespace glim::app {

// The summary as the popover's warning seam takes it: each blind harness with its display name,
// the watched names unchanged.
IntegrationWatchSummary popoverIntegrationWatch(const integration::IntegrationWatchSummary& summary);

// Makes the popover's amber card of a blind harness from the texts of its fact in the monitor's
// latest summary.
UnwatchedWarningViewFactory unwatchedWarningCards(const IntegrationWatchMonitor& monitor);

}  // namespace glim::app
