#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

#include "GlimSystem/Concurrency/Task.hpp"

namespace glim::sim {

// The delayed steps of one simulated adapter, each on a Task the adapter owns: releasing the
// adapter stops and joins them. A step reaches its adapter only through a weak pointer, so one
// that wakes after the release does nothing. Finished steps are joined when the next one starts.
class DelayedSteps {
public:
    DelayedSteps() = default;
    DelayedSteps(const DelayedSteps&) = delete;
    DelayedSteps& operator=(const DelayedSteps&) = delete;

    void start(Task::Body body);

private:
    struct Step {
        std::shared_ptr<std::atomic<bool>> finished;
        Task task;
    };

    std::mutex mutex_;
    std::vector<Step> steps_;
};

}  // namespace glim::sim
