#include "GlimSystem/Concurrency/SerialQueue.hpp"

#include "GlimSystem/Log/Log.hpp"

#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>

namespace glim {

// Shared with the worker so it can keep draining after the queue is destroyed from one of
// its own closures.
struct SerialQueue::State {
    explicit State(std::string label) : label(std::move(label)) {}

    void run() {
        for (;;) {
            std::function<void()> work;
            {
                std::unique_lock lock(mutex);
                available.wait(lock, [&] { return !pending.empty() || stopping; });
                if (pending.empty()) return;
                work = std::move(pending.front());
                pending.pop_front();
            }
            try {
                work();
            } catch (const std::exception& error) {
                sys::Log("queue").error("A closure on queue \"{}\" failed: {}", label, error.what());
            } catch (...) {
                sys::Log("queue").error("A closure on queue \"{}\" failed with an unknown error.", label);
            }
        }
    }

    const std::string label;
    std::mutex mutex;
    std::condition_variable available;
    std::deque<std::function<void()>> pending;
    bool stopping = false;
};

SerialQueue::SerialQueue(std::string label)
    : state_(std::make_shared<State>(std::move(label))), worker_([state = state_] { state->run(); }) {}

SerialQueue::~SerialQueue() {
    {
        std::lock_guard lock(state_->mutex);
        state_->stopping = true;
    }
    state_->available.notify_one();
    // Destroyed by one of its own closures: the worker cannot join itself, and it holds the
    // state it needs to finish the queue on its own.
    if (worker_.get_id() == std::this_thread::get_id())
        worker_.detach();
    else
        worker_.join();
}

void SerialQueue::async(std::function<void()> work) {
    if (!work) return;
    {
        std::lock_guard lock(state_->mutex);
        if (state_->stopping) return;
        state_->pending.push_back(std::move(work));
    }
    state_->available.notify_one();
}

}  // namespace glim
