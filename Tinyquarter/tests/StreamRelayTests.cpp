/*
 * Feeds a StreamRelay from the test's own thread and checks what its callback receives once Qt
 * events run. Each test yields values and finishes the stream, then either holds events back until
 * readerDone() or pumps them at once, so the test decides when delivery may happen. Newest
 * delivery may skip values, each delivery keeps them all in order, and a cancel drops what still
 * waits.
 */
#include "GlimCore/Store/Snapshot.hpp"
#include "ShellTesting.hpp"
#include "Tinyquarter/Tasks/StreamRelay.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace glim::app {
namespace {

using testing::pumpUntil;

// The number travels as text in an optional string, which the callback can read back: 9999 arrives
// as "9999".
Snapshot numbered(int number) {
    Snapshot snapshot;
    snapshot.ownerStatusPersistenceError = std::to_string(number);
    return snapshot;
}

TEST(StreamRelay, ABlockedGuiThreadAppliesOnlyTheNewestSnapshot) {
    glim::testing::qtApplication();
    auto [stream, continuation] = AsyncStream<Snapshot>::make(BufferingPolicy::bufferingNewest(1));
    std::vector<std::string> applied;
    // Declared after the vector its callback refers to, so the relay is destroyed first.
    StreamRelay<Snapshot> relay(
        std::move(stream), StreamRelay<Snapshot>::Delivery::newest,
        [&](Snapshot snapshot) { applied.push_back(*snapshot.ownerStatusPersistenceError); });
    // The GUI thread runs no events while the store publishes.
    for (int number = 0; number < 10'000; ++number) continuation.yield(numbered(number));
    continuation.finish();
    // Still blocked until the reader has taken the last one: pumping events meanwhile would let
    // drains of older snapshots in.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!relay.readerDone() && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
    ASSERT_TRUE(relay.readerDone());
    ASSERT_TRUE(pumpUntil([&] { return !applied.empty() && applied.back() == "9999"; }));
    QCoreApplication::processEvents();
    // Ten thousand yields may lead to at most two calls, the last of them carrying 9999.
    EXPECT_LE(applied.size(), 2u);
    EXPECT_EQ(applied.back(), "9999");
}

TEST(StreamRelay, NothingIsAppliedAfterACancel) {
    glim::testing::qtApplication();
    for (auto delivery : {StreamRelay<Snapshot>::Delivery::newest, StreamRelay<Snapshot>::Delivery::each}) {
        auto [stream, continuation] = AsyncStream<Snapshot>::make(BufferingPolicy::bufferingNewest(1));
        int applied = 0;
        StreamRelay<Snapshot> relay(std::move(stream), delivery, [&](Snapshot) { ++applied; });
        continuation.yield(numbered(1));
        continuation.finish();
        // Without running the GUI thread's events: the drain is posted but has not run.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!relay.readerDone() && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
        ASSERT_TRUE(relay.readerDone());
        relay.cancel();
        // Gives the drain already posted its chance to run, so the cancel must hold for queued
        // work too.
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        EXPECT_EQ(applied, 0);
    }
}

TEST(StreamRelay, HandoffsArePostedOneByOneInOrder) {
    glim::testing::qtApplication();
    auto [stream, continuation] = AsyncStream<int>::make();
    std::vector<int> applied;
    StreamRelay<int> relay(std::move(stream), StreamRelay<int>::Delivery::each,
                           [&](int value) { applied.push_back(value); });
    std::vector<int> sent;
    for (int value = 0; value < 500; ++value) {
        continuation.yield(value);
        sent.push_back(value);
    }
    continuation.finish();
    // Waits for the count alone, so a wrong order fails in the comparison below and not as a
    // timeout.
    ASSERT_TRUE(pumpUntil([&] { return applied.size() == sent.size(); }));
    EXPECT_EQ(applied, sent);
}

}  // namespace
}  // namespace glim::app
