#pragma once

#include "GlimSystem/Concurrency/AsyncStream.hpp"
#include "GlimSystem/Concurrency/Task.hpp"
#include "Tinyquarter/Tasks/MainTask.hpp"

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

namespace glim::app {

// Carries a stream's values to the GUI thread. A reader thread owned by the relay takes each
// value; with `newest`, it lays it in a one-value mailbox and posts a drain only when the box was
// empty, so a busy GUI thread applies the newest value once instead of a queue of stale ones;
// with `each`, every value is posted on its own, in order. Cancelling (or destroying the relay)
// bumps the generation every drain checks before it applies, so nothing is applied after it.
template <class T>
class StreamRelay {
public:
    enum class Delivery { newest, each };
    using Apply = std::function<void(T)>;

    StreamRelay(typename AsyncStream<T>::Stream stream, Delivery delivery, Apply apply)
        : state_(std::make_shared<State>(std::move(apply))),
          reader_([state = state_, delivery,
                   stream = std::make_shared<typename AsyncStream<T>::Stream>(std::move(stream))](
                      std::stop_token stop) {
              while (std::optional<T> value = stream->next(stop)) {
                  if (delivery == Delivery::each)
                      post(state, std::move(*value));
                  else
                      deposit(state, std::move(*value));
              }
              state->readerDone = true;
          }) {}

    StreamRelay(const StreamRelay&) = delete;
    StreamRelay& operator=(const StreamRelay&) = delete;
    ~StreamRelay() { cancel(); }

    // GUI thread. Idempotent.
    void cancel() {
        ++state_->generation;
        reader_.cancel();
    }

    // The reader has taken the stream's last value (the stream finished or was cancelled).
    bool readerDone() const { return state_->readerDone; }

private:
    struct State {
        explicit State(Apply apply) : apply(std::move(apply)) {}
        // The generation drains apply in; cancelling moves past it, so a drain the reader posts
        // after the cancel (it may still be mid-value) applies nothing either.
        static constexpr unsigned live = 0;
        const Apply apply;
        std::atomic<unsigned> generation{live};
        std::atomic<bool> readerDone{false};
        std::mutex mutex;
        std::optional<T> mailbox;
    };

    static void post(const std::shared_ptr<State>& state, T value) {
        postToMain([state, value = std::move(value)]() mutable {
            if (state->generation == State::live) state->apply(std::move(value));
        });
    }

    static void deposit(const std::shared_ptr<State>& state, T value) {
        bool wasEmpty = false;
        {
            std::lock_guard lock(state->mutex);
            wasEmpty = !state->mailbox.has_value();
            state->mailbox = std::move(value);
        }
        if (!wasEmpty) return;
        postToMain([state] {
            std::optional<T> newest;
            {
                std::lock_guard lock(state->mutex);
                newest.swap(state->mailbox);
            }
            if (newest && state->generation == State::live) state->apply(std::move(*newest));
        });
    }

    std::shared_ptr<State> state_;
    Task reader_;
};

}  // namespace glim::app
