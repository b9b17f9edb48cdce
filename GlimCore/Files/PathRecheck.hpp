#pragma once

#include "GlimSystem/Time/Clock.hpp"

#include <chrono>
#include <functional>
#include <memory>
#include <string>

namespace glim {

// The slow check behind file events. One thread for each clock looks at every registered path
// each `interval` (lstat, and stat through a link) and calls back only for a path whose entry
// changed since its last look (another file, size, time, type or link target), or whose owner
// asked to be called again. So a change that raised no event (a network file system, lost events,
// a watch that could not be made) is still found within one interval, while a path where nothing
// happens costs two stats a round and wakes no one: a hidden program with a score of followed
// files stays asleep.
//
// The thread runs while anything is registered on its clock; the last registration to go stops
// and joins it. A callback runs on that thread: it must return at once (wake a thread, set a
// flag), and it must not own, or keep alive through what it locks, its own registration.
class PathRecheck {
public:
    static constexpr std::chrono::seconds interval{5};

    class Registration {
    public:
        Registration(Registration&&) noexcept = default;
        Registration& operator=(Registration&&) = delete;
        // Unregisters; the callback may still be running, once, as this returns.
        ~Registration();

        // Calls back at the next look whether or not the path changed: for an owner whose last
        // attempt failed in a way no change at the path would show (out of descriptors, a
        // refused bind). Thread-safe.
        void callAgain() const;

    private:
        friend class PathRecheck;
        struct Entry;
        struct Rounds;
        Registration(std::shared_ptr<Rounds> rounds, std::shared_ptr<Entry> entry);

        std::shared_ptr<Rounds> rounds_;
        std::shared_ptr<Entry> entry_;
    };

    // Looks at `path` from now on; the entry there now is the first look, so a change made after
    // this returns is found. Throws only when the process is out of threads.
    static Registration watch(const std::shared_ptr<const Clock>& clock, std::string path,
                              std::function<void()> changed);
};

}  // namespace glim
