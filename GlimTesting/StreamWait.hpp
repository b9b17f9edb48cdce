#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stop_token>
#include <thread>

namespace glim::testing {

// A stop token that fires after `bound` of real time, unless the waiter is done first. Only a
// failing test ever waits the whole bound.
class GiveUp {
public:
    explicit GiveUp(std::chrono::milliseconds bound)
        : timer_([this, bound](std::stop_token done) {
              std::mutex mutex;
              std::condition_variable_any never;
              std::unique_lock lock(mutex);
              never.wait_for(lock, done, bound, [] { return false; });
              if (!done.stop_requested()) source_.request_stop();
          }) {}

    std::stop_token token() const { return source_.get_token(); }
    bool fired() const { return source_.stop_requested(); }

private:
    std::stop_source source_;
    std::jthread timer_;
};

// The next element of a stream, or nothing when it ends or none arrives within `bound`.
template <class Stream>
auto nextWithin(Stream& stream, std::chrono::milliseconds bound) {
    const GiveUp giveUp(bound);
    return stream.next(giveUp.token());
}

}  // namespace glim::testing
