#pragma once

#include <memory>
#include <mutex>

#include "GlimCore/Model/AgentEvent.hpp"

namespace glim::reporting {

class ReportingController;

// Where agent events enter reporting, from any thread. Events before a controller is attached,
// and replayed events, are dropped. The lock guards only the controller and is released
// before the controller is called.
class ReportingEventTap {
public:
    void attach(std::shared_ptr<ReportingController> controller);
    void observe(const AgentEvent& event);
    void markDayIncomplete();

private:
    std::shared_ptr<ReportingController> attached();

    std::mutex mutex_;
    std::shared_ptr<ReportingController> controller_;
};

}  // namespace glim::reporting
