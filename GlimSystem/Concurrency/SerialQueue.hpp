#pragma once

#include <functional>
#include <memory>
#include <string>
#include <thread>

namespace glim {

// Runs closures one at a time, in the order they were enqueued, on one worker thread.
// Destruction runs what is already queued, then joins; closures enqueued once destruction
// has begun are dropped. An exception escaping a closure is reported on stderr and the
// worker carries on with the next one.
class SerialQueue {
public:
    // `label` names the queue in failure reports.
    explicit SerialQueue(std::string label);
    SerialQueue(const SerialQueue&) = delete;
    SerialQueue& operator=(const SerialQueue&) = delete;
    ~SerialQueue();

    void async(std::function<void()> work);

private:
    struct State;

    std::shared_ptr<State> state_;
    std::thread worker_;
};

}  // namespace glim
