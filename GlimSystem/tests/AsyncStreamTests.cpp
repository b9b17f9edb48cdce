#include "GlimSystem/Concurrency/AsyncStream.hpp"

#include <gtest/gtest.h>

#include <deque>
#include <future>
#include <thread>
#include <type_traits>
#include <vector>

namespace glim {
namespace {

using namespace std::chrono_literals;
using Ints = AsyncStream<int>;

static_assert(!std::is_copy_constructible_v<Ints::Stream> && std::is_move_constructible_v<Ints::Stream>);
static_assert(std::is_copy_constructible_v<Ints::Continuation>);

constexpr auto bound = 10s;

std::vector<int> drain(Ints::Stream& stream) {
    std::vector<int> elements;
    while (auto element = stream.tryNext()) elements.push_back(*element);
    return elements;
}

TEST(AsyncStream, BufferingPoliciesKeepTheRightElements) {
    using R = YieldResult;
    const struct {
        const char* what;
        BufferingPolicy policy;
        std::vector<R> results;
        std::vector<int> kept;
    } cases[] = {
        {"unbounded",
         BufferingPolicy::unbounded(),
         {R::enqueued, R::enqueued, R::enqueued, R::enqueued},
         {1, 2, 3, 4}},
        {"newest 2",
         BufferingPolicy::bufferingNewest(2),
         {R::enqueued, R::enqueued, R::dropped, R::dropped},
         {3, 4}},
        {"newest only",
         BufferingPolicy::bufferingNewest(1),
         {R::enqueued, R::dropped, R::dropped, R::dropped},
         {4}},
        {"oldest 3",
         BufferingPolicy::bufferingOldest(3),
         {R::enqueued, R::enqueued, R::enqueued, R::dropped},
         {1, 2, 3}},
        {"newest 0",
         BufferingPolicy::bufferingNewest(0),
         {R::dropped, R::dropped, R::dropped, R::dropped},
         {}},
        {"oldest 0",
         BufferingPolicy::bufferingOldest(0),
         {R::dropped, R::dropped, R::dropped, R::dropped},
         {}},
    };
    for (const auto& c : cases) {
        auto [stream, continuation] = Ints::make(c.policy);
        std::vector<R> results;
        for (int i = 1; i <= 4; ++i) results.push_back(continuation.yield(i));
        EXPECT_EQ(results, c.results) << c.what;
        EXPECT_EQ(drain(stream), c.kept) << c.what;
        EXPECT_EQ(continuation.yield(9), c.results.front()) << c.what << ": as empty as new once drained";
    }
}

TEST(AsyncStream, ZeroLimitHandsElementsToAWaitingConsumer) {
    auto [stream, continuation] = Ints::make(BufferingPolicy::bufferingNewest(0));
    std::promise<void> started;
    auto consumer = std::async(std::launch::async, [&] {
        started.set_value();
        return stream.next();
    });
    started.get_future().wait();
    // The consumer may not be blocked yet; keep offering until it takes one.
    while (continuation.yield(7) == YieldResult::dropped) std::this_thread::yield();
    ASSERT_EQ(consumer.wait_for(bound), std::future_status::ready);
    EXPECT_EQ(consumer.get(), 7);
}

TEST(AsyncStream, FinishLetsTheConsumerDrainThenEnds) {
    auto [stream, continuation] = Ints::make();
    continuation.yield(1);
    continuation.yield(2);
    continuation.finish();
    continuation.finish();
    EXPECT_EQ(continuation.yield(3), YieldResult::terminated);
    EXPECT_EQ(stream.next(), 1);
    EXPECT_EQ(stream.tryNext(), 2);
    EXPECT_EQ(stream.next(), std::nullopt);
    EXPECT_EQ(stream.next(), std::nullopt);
}

// Both ends on the heap, so a test can drop each one exactly when it wants to.
struct Ends {
    std::unique_ptr<Ints::Stream> stream;
    std::unique_ptr<Ints::Continuation> continuation;
};

Ends makeEnds() {
    auto [stream, continuation] = Ints::make();
    return {std::make_unique<Ints::Stream>(std::move(stream)),
            std::make_unique<Ints::Continuation>(continuation)};
}

TEST(AsyncStream, OnTerminationRunsOnceForEachWayOfEnding) {
    enum class End { finishTwiceThenDropStream, cancelThenFinish, dropStreamThenFinish, dropContinuation };
    const struct {
        End end;
        Termination expected;
    } cases[] = {
        {End::finishTwiceThenDropStream, Termination::finished},
        {End::cancelThenFinish, Termination::cancelled},
        {End::dropStreamThenFinish, Termination::cancelled},
        {End::dropContinuation, Termination::finished},
    };
    for (const auto& c : cases) {
        std::vector<Termination> calls;
        auto [stream, continuation] = makeEnds();
        continuation->onTermination([&calls](Termination t) { calls.push_back(t); });
        switch (c.end) {
            case End::finishTwiceThenDropStream:
                continuation->finish();
                continuation->finish();
                stream.reset();
                break;
            case End::cancelThenFinish:
                stream->cancel();
                continuation->finish();
                break;
            case End::dropStreamThenFinish:
                stream.reset();
                EXPECT_EQ(continuation->yield(5), YieldResult::terminated);
                continuation->finish();
                break;
            case End::dropContinuation:
                continuation->yield(5);
                continuation.reset();
                EXPECT_EQ(stream->next(), 5);
                EXPECT_EQ(stream->next(), std::nullopt);
                break;
        }
        EXPECT_EQ(calls, std::vector<Termination>{c.expected}) << static_cast<int>(c.end);
        stream.reset();
        continuation.reset();
        EXPECT_EQ(calls.size(), 1u) << static_cast<int>(c.end);
    }
}

TEST(AsyncStream, OnTerminationRunsOutsideTheStreamLock) {
    for (const bool cancel : {false, true}) {
        auto [stream, continuation] = makeEnds();
        std::optional<YieldResult> yielded;
        // Either call would deadlock if the handler ran under the stream's lock.
        continuation->onTermination([&](Termination) {
            yielded = continuation->yield(1);
            continuation->onTermination([](Termination) {});
        });
        if (cancel)
            stream.reset();
        else
            continuation->finish();
        EXPECT_EQ(yielded, YieldResult::terminated) << cancel;
    }
}

TEST(AsyncStream, HandlerSetAfterTerminationRunsAtOnce) {
    auto [stream, continuation] = Ints::make();
    stream.cancel();
    std::vector<Termination> calls;
    continuation.onTermination([&](Termination t) { calls.push_back(t); });
    EXPECT_EQ(calls, std::vector<Termination>{Termination::cancelled});
    continuation.finish();
    EXPECT_EQ(calls.size(), 1u);
}

TEST(AsyncStream, CancelDiscardsBufferedElements) {
    auto [stream, continuation] = AsyncStream<std::shared_ptr<int>>::make();
    auto element = std::make_shared<int>(1);
    continuation.yield(element);
    continuation.finish();
    stream.cancel();
    EXPECT_EQ(element.use_count(), 1);
    EXPECT_EQ(stream.tryNext(), std::nullopt);
}

TEST(AsyncStream, StopTokenWakesABlockedNextAndLeavesTheStreamUsable) {
    auto [stream, continuation] = Ints::make();
    std::stop_source stop;
    auto consumer = std::async(std::launch::async, [&] { return stream.next(stop.get_token()); });
    stop.request_stop();
    ASSERT_EQ(consumer.wait_for(bound), std::future_status::ready);
    EXPECT_EQ(consumer.get(), std::nullopt);
    EXPECT_EQ(continuation.yield(4), YieldResult::enqueued);
    EXPECT_EQ(stream.next(), 4);
}

TEST(AsyncStream, NextBlocksUntilAnotherThreadYieldsOrFinishes) {
    auto [stream, continuation] = AsyncStream<std::unique_ptr<int>>::make();
    auto producer = std::async(std::launch::async, [c = continuation] {
        c.yield(std::make_unique<int>(42));
        c.finish();
    });
    const auto element = stream.next();
    ASSERT_TRUE(element && *element);
    EXPECT_EQ(**element, 42);
    EXPECT_EQ(stream.next(), std::nullopt);
    producer.get();
}

TEST(AsyncStream, ManyProducersLoseNothingAndKeepTheirOwnOrder) {
    constexpr int producers = 8;
    constexpr int perProducer = 5000;
    auto [stream, continuation] = AsyncStream<std::pair<int, int>>::make();
    {
        std::vector<std::jthread> threads;
        for (int p = 0; p < producers; ++p) {
            threads.emplace_back([p, c = continuation] {
                for (int i = 0; i < perProducer; ++i) ASSERT_EQ(c.yield({p, i}), YieldResult::enqueued);
            });
        }
        auto consumer = std::async(std::launch::async, [&stream] {
            std::vector<int> nextExpected(producers, 0);
            int total = 0;
            bool ordered = true;
            while (auto element = stream.next()) {
                ordered = ordered && element->second == nextExpected[element->first];
                nextExpected[element->first] = element->second + 1;
                ++total;
            }
            return std::pair(total, ordered);
        });
        threads.clear();
        continuation.finish();
        const auto [total, ordered] = consumer.get();
        EXPECT_EQ(total, producers * perProducer);
        EXPECT_TRUE(ordered);
    }
}

}  // namespace
}  // namespace glim

namespace glim {
namespace {

std::vector<int> asVector(const std::deque<int>& batch) {
    return {batch.begin(), batch.end()};
}

TEST(AsyncStream, ABatchTakesEverythingBufferedAndEndsWhereNextWould) {
    auto [stream, continuation] = Ints::make(BufferingPolicy::bufferingOldest(2));
    continuation.yield(1);
    continuation.yield(2);
    EXPECT_EQ(continuation.yield(3), YieldResult::dropped);
    EXPECT_EQ(asVector(stream.nextBatch()), (std::vector<int>{1, 2}));
    // What the batch took no longer fills the buffer.
    EXPECT_EQ(continuation.yield(4), YieldResult::enqueued);

    std::stop_source stopped;
    stopped.request_stop();
    EXPECT_EQ(asVector(stream.nextBatch(stopped.get_token())), (std::vector<int>{4}))
        << "buffered elements come even after a stop, as with next()";
    EXPECT_TRUE(stream.nextBatch(stopped.get_token()).empty());

    continuation.yield(5);
    continuation.finish();
    EXPECT_EQ(asVector(stream.nextBatch()), (std::vector<int>{5}));
    EXPECT_TRUE(stream.nextBatch().empty());
}

TEST(AsyncStream, ABatchWaitsForAnotherThreadsElement) {
    auto [stream, continuation] = Ints::make();
    auto batch = std::async(std::launch::async, [&stream] { return stream.nextBatch(); });
    EXPECT_EQ(batch.wait_for(10ms), std::future_status::timeout);
    continuation.yield(7);
    ASSERT_EQ(batch.wait_for(bound), std::future_status::ready);
    EXPECT_EQ(asVector(batch.get()), (std::vector<int>{7}));
}

}  // namespace
}  // namespace glim
