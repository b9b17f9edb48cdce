/*
 * Runs bodies on their own tasks and, on each new start, clears out those that have finished.
 */
#include "GlimSimulation/Support/DelayedSteps.hpp"

#include <algorithm>
#include <utility>

namespace glim::sim {

void DelayedSteps::start(Task::Body body) {
    // Shared by the task and its `Step`, so the flag stays valid whichever is destroyed first.
    auto finished = std::make_shared<std::atomic<bool>>(false);
    Task task([body = std::move(body), finished](std::stop_token stop) {
        body(stop);
        finished->store(true);
    });
    std::vector<Step> done;
    {
        std::lock_guard lock(mutex_);
        // Unfinished steps keep their order at the front and stay.
        auto firstDone = std::stable_partition(steps_.begin(), steps_.end(),
                                               [](const Step& step) { return !step.finished->load(); });
        std::move(firstDone, steps_.end(), std::back_inserter(done));
        steps_.erase(firstDone, steps_.end());
        steps_.push_back(Step{std::move(finished), std::move(task)});
    }
    // Joined outside the lock: a finished body has nothing left to do but return.
}

}  // namespace glim::sim
