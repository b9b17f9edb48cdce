#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <utility>

namespace glim {

// How many elements a stream holds for a consumer that has not caught up.
struct BufferingPolicy {
    enum class Kind { unbounded, bufferingNewest, bufferingOldest };

    Kind kind = Kind::unbounded;
    std::size_t limit = 0;

    static BufferingPolicy unbounded() { return {}; }
    // Keeps the newest `limit` elements, discarding the oldest; 1 means "latest value only".
    static BufferingPolicy bufferingNewest(std::size_t limit) { return {Kind::bufferingNewest, limit}; }
    // Keeps the first `limit` elements, discarding new ones while full.
    static BufferingPolicy bufferingOldest(std::size_t limit) { return {Kind::bufferingOldest, limit}; }

    bool operator==(const BufferingPolicy&) const = default;
};

enum class YieldResult {
    enqueued,
    // The buffer was full, so one element was discarded: the oldest buffered one under
    // bufferingNewest, the yielded one under bufferingOldest.
    dropped,
    // The stream was finished or its consumer went away; the element was discarded.
    terminated,
};

enum class Termination { finished, cancelled };

// A closable queue between producers (the Continuation, copyable) and one consumer (the
// Stream, move-only). Producers never block and never run callbacks inside yield(), so an
// owner may yield under its own lock to keep its events in order.
template <typename T>
class AsyncStream {
    struct State;

public:
    class Continuation;

    // Returned by make() alongside its Continuation. A moved-from Stream may only be
    // destroyed or assigned to.
    class Stream {
    public:
        Stream(Stream&&) noexcept = default;
        Stream& operator=(Stream&& other) noexcept {
            if (this != &other) {
                cancel();
                state_ = std::move(other.state_);
            }
            return *this;
        }
        Stream(const Stream&) = delete;
        Stream& operator=(const Stream&) = delete;
        ~Stream() { cancel(); }

        // Blocks until an element arrives. nullopt once the stream is finished and drained,
        // cancelled, or when `stop` fires; a stop leaves the stream usable.
        std::optional<T> next(std::stop_token stop = {}) { return state_->next(std::move(stop)); }
        std::optional<T> tryNext() { return state_->tryNext(); }
        // As next(), but takes everything buffered at once, oldest first: one hand-off for a burst.
        // Empty exactly when next() would give nullopt. What is taken no longer counts against a
        // bounded policy's limit, as an element next() returned does not.
        std::deque<T> nextBatch(std::stop_token stop = {}) { return state_->nextBatch(std::move(stop)); }

        // Gives up on the stream: buffered elements are discarded, later yields return
        // terminated and onTermination runs with cancelled unless finish() came first.
        void cancel() {
            if (state_) state_->terminate(Termination::cancelled);
        }

    private:
        friend class AsyncStream;
        explicit Stream(std::shared_ptr<State> state) : state_(std::move(state)) {}

        std::shared_ptr<State> state_;
    };

    class Continuation {
    public:
        // No move operations: a moved-from continuation stays a working copy.
        Continuation(const Continuation&) = default;
        Continuation& operator=(const Continuation&) = default;

        YieldResult yield(T element) const { return finisher_->state->yield(std::move(element)); }

        // Ends the stream: the consumer drains what is buffered, then gets nullopt.
        // Idempotent. Dropping the last copy of the Continuation finishes the stream too, so a
        // consumer never waits on producers that are gone.
        void finish() const { finisher_->state->terminate(Termination::finished); }

        // Runs `handler` once when the stream terminates, outside the stream's lock; at once
        // if it already has. A later call replaces a handler that has not run yet. A handler
        // holding a Continuation of this stream keeps it from finishing when the others drop.
        void onTermination(std::function<void(Termination)> handler) const {
            finisher_->state->setOnTermination(std::move(handler));
        }

    private:
        friend class AsyncStream;

        struct Finisher {
            explicit Finisher(std::shared_ptr<State> state) : state(std::move(state)) {}
            Finisher(const Finisher&) = delete;
            Finisher& operator=(const Finisher&) = delete;
            ~Finisher() { state->terminate(Termination::finished); }

            std::shared_ptr<State> state;
        };

        explicit Continuation(std::shared_ptr<State> state)
            : finisher_(std::make_shared<Finisher>(std::move(state))) {}

        std::shared_ptr<Finisher> finisher_;
    };

    struct Pair {
        Stream stream;
        Continuation continuation;
    };

    static Pair make(BufferingPolicy policy = BufferingPolicy::unbounded()) {
        auto state = std::make_shared<State>(policy);
        return Pair{Stream(state), Continuation(state)};
    }

private:
    struct State {
        explicit State(BufferingPolicy policy) : policy(policy) {}

        YieldResult yield(T element) {
            // Whatever is discarded is destroyed after the lock is released: a destructor
            // may do anything, including touching this stream.
            std::optional<T> evicted;
            {
                std::lock_guard lock(mutex);
                if (termination) return YieldResult::terminated;
                // A consumer already blocked in next() takes the element straight away, so it
                // does not count against the limit.
                const bool full = policy.kind != BufferingPolicy::Kind::unbounded &&
                                  buffer.size() >= policy.limit + waitingConsumers;
                if (full && (policy.kind == BufferingPolicy::Kind::bufferingOldest || buffer.empty()))
                    return YieldResult::dropped;
                if (full) {
                    evicted.emplace(std::move(buffer.front()));
                    buffer.pop_front();
                }
                buffer.push_back(std::move(element));
            }
            available.notify_one();
            return evicted ? YieldResult::dropped : YieldResult::enqueued;
        }

        std::optional<T> next(std::stop_token stop) {
            std::unique_lock lock(mutex);
            ++waitingConsumers;
            available.wait(lock, stop, [&] { return !buffer.empty() || termination; });
            --waitingConsumers;
            return takeFront();
        }

        std::optional<T> tryNext() {
            std::lock_guard lock(mutex);
            return takeFront();
        }

        std::deque<T> nextBatch(std::stop_token stop) {
            std::deque<T> taken;
            std::unique_lock lock(mutex);
            ++waitingConsumers;
            available.wait(lock, stop, [&] { return !buffer.empty() || termination; });
            --waitingConsumers;
            taken.swap(buffer);
            return taken;
        }

        void terminate(Termination reason) {
            std::function<void(Termination)> handler;
            std::deque<T> discarded;
            {
                std::lock_guard lock(mutex);
                if (reason == Termination::cancelled) discarded.swap(buffer);
                if (termination) return;
                termination = reason;
                handler.swap(onTermination);
            }
            available.notify_all();
            if (handler) handler(reason);
        }

        void setOnTermination(std::function<void(Termination)> handler) {
            std::optional<Termination> already;
            {
                std::lock_guard lock(mutex);
                if (termination)
                    already = termination;
                else
                    handler.swap(onTermination);
            }
            // Either the handler runs now or the one it replaced is destroyed here, unlocked.
            if (already && handler) handler(*already);
        }

        std::optional<T> takeFront() {
            if (buffer.empty()) return std::nullopt;
            std::optional<T> element(std::move(buffer.front()));
            buffer.pop_front();
            return element;
        }

        const BufferingPolicy policy;
        std::mutex mutex;
        std::condition_variable_any available;
        std::deque<T> buffer;
        std::size_t waitingConsumers = 0;
        std::optional<Termination> termination;
        std::function<void(Termination)> onTermination;
    };
};

}  // namespace glim
