/*
 * Exercises a queue that runs closures one after another on a worker thread. When another thread
 * destroys the queue, the destructor finishes the queued closures first, which lets tests read
 * plain variables once the scope has closed. Latches hold the worker back where a test needs a
 * certain interleaving, and waits on futures have a time limit.
 */
#include "GlimSystem/Concurrency/SerialQueue.hpp"
#include "GlimTesting/CapturedLog.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <future>
#include <latch>
#include <memory>
#include <stdexcept>
#include <thread>
#include <vector>

namespace glim {
namespace {

using namespace std::chrono_literals;

constexpr auto bound = 10s;

TEST(SerialQueue, RunsClosuresInOrderAndDrainsOnDestruction) {
    std::vector<int> ran;
    {
        SerialQueue queue("order");
        std::latch release(1);
        // Holding the worker guarantees everything below is still queued at destruction.
        queue.async([&] { release.wait(); });
        // The index is captured by value because the closure runs after the loop has moved on.
        for (int i = 0; i < 1000; ++i) queue.async([&ran, i] { ran.push_back(i); });
        release.count_down();
    }
    ASSERT_EQ(ran.size(), 1000u);
    for (int i = 0; i < 1000; ++i) ASSERT_EQ(ran[static_cast<std::size_t>(i)], i);
}

TEST(SerialQueue, ClosuresNeverOverlapAndKeepEachProducersOrder) {
    constexpr int producers = 4;
    constexpr int perProducer = 500;
    std::vector<std::vector<int>> seen(producers);
    // Neither variable is atomic: the queue's own ordering has to keep the accesses apart. A
    // closure that started inside another would find the counter at 2 instead of 1.
    int running = 0;
    bool overlapped = false;
    {
        SerialQueue queue("producers");
        // Declared after the queue and so destroyed before it: the threads are joined, and all
        // 2000 closures are queued, before the queue's destructor begins to drain.
        std::vector<std::jthread> threads;
        for (int p = 0; p < producers; ++p) {
            threads.emplace_back([&, p] {
                for (int i = 0; i < perProducer; ++i) {
                    queue.async([&, p, i] {
                        overlapped = overlapped || ++running != 1;
                        seen[static_cast<std::size_t>(p)].push_back(i);
                        --running;
                    });
                }
            });
        }
    }
    EXPECT_FALSE(overlapped);
    for (const auto& values : seen) {
        ASSERT_EQ(values.size(), static_cast<std::size_t>(perProducer));
        for (int i = 0; i < perProducer; ++i) EXPECT_EQ(values[static_cast<std::size_t>(i)], i);
    }
}

TEST(SerialQueue, ThrowingClosureIsReportedAndTheWorkerCarriesOn) {
    const testing::CapturedLog captured("queue");
    std::promise<void> after;
    {
        SerialQueue queue("failing");
        queue.async([] { throw std::runtime_error("bad closure"); });
        // An int carries no message to quote, so this takes the other wording in the log.
        queue.async([] { throw 42; });
        queue.async([&] { after.set_value(); });
        EXPECT_EQ(after.get_future().wait_for(bound), std::future_status::ready);
    }
    EXPECT_THAT(captured.messages(sys::LogLevel::error),
                ::testing::ElementsAre("A closure on queue \"failing\" failed: bad closure",
                                       "A closure on queue \"failing\" failed with an unknown error."));
}

TEST(SerialQueue, DestroyedFromItsOwnClosureFinishesTheQueue) {
    auto queue = std::make_unique<SerialQueue>("self");
    std::latch release(1);
    std::promise<void> drained;
    // The reset runs on the worker itself, which cannot join its own thread. The latch delays it
    // until the second closure is queued; otherwise the test could call through a null pointer.
    queue->async([&] {
        release.wait();
        queue.reset();
    });
    queue->async([&] { drained.set_value(); });
    release.count_down();
    auto done = drained.get_future();
    ASSERT_EQ(done.wait_for(bound), std::future_status::ready);
    // The future was fulfilled by the closure that runs after the reset, so this read does not
    // race with it.
    EXPECT_EQ(queue, nullptr);
}

}  // namespace
}  // namespace glim
