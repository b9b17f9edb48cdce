#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <variant>
#include <vector>

#include "GlimCore/Model/AgentEvent.hpp"

namespace glim::adapters::testing {

// Every event the runtime's observer saw, for a test thread to wait on. The observer runs on a
// thread of its own, so an event can reach the store's snapshot before it arrives here.
class ObservedEvents {
public:
    explicit ObservedEvents(std::chrono::seconds patience = std::chrono::seconds{20}) : patience_(patience) {}

    void add(const AgentEvent& event) {
        std::lock_guard lock(mutex_);
        events_.push_back(event);
        arrived_.notify_all();
    }

    // Whether an event that `accepts` arrives within the patience.
    bool any(const std::function<bool(const AgentEvent&)>& accepts) {
        std::unique_lock lock(mutex_);
        return arrived_.wait_for(lock, patience_, [&] {
            for (const AgentEvent& event : events_)
                if (accepts(event)) return true;
            return false;
        });
    }

    // The first event of the kind that `accepts`, once one arrives within the patience.
    template <class Wanted>
    std::optional<Wanted> first(const std::function<bool(const Wanted&)>& accepts = [](const Wanted&) {
        return true;
    }) {
        std::optional<Wanted> found;
        any([&](const AgentEvent& event) {
            const auto* wanted = std::get_if<Wanted>(&event.kind.value);
            if (wanted && accepts(*wanted)) found = *wanted;
            return found.has_value();
        });
        return found;
    }

private:
    const std::chrono::seconds patience_;
    std::mutex mutex_;
    std::condition_variable arrived_;
    std::vector<AgentEvent> events_;
};

}  // namespace glim::adapters::testing
