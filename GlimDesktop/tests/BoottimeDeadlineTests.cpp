/*
 * Runs BoottimeDeadline on real time and a real event loop: released early, released from its own
 * call, and already past when made.
 */
#include "GlimDesktop/Timers/BoottimeDeadline.hpp"
#include "GlimDesktop/tests/PrivateBus.hpp"
#include "GlimTesting/QtApplication.hpp"

#include <gtest/gtest.h>

namespace glim::desktop {
namespace {

TEST(BoottimeDeadline, FiresOnceAndNeverAfterRelease) {
    glim::testing::qtApplication();
    int released = 0;
    auto early = std::make_unique<BoottimeDeadline>(0.001, [&] { ++released; });
    // No events have run yet, so the 1 ms deadline goes before it can be delivered.
    early.reset();

    int fired = 0;
    std::unique_ptr<UiTimer> late;
    // Releasing itself from its own call is what a one-shot's owner does.
    late = std::make_unique<BoottimeDeadline>(0.02, [&] {
        ++fired;
        late.reset();
    });
    ASSERT_TRUE(eventually([&] { return fired == 1; }));
    EXPECT_EQ(released, 0);
    EXPECT_EQ(late, nullptr);

    int due = 0;
    // A negative time fires soon, and only once; the extra rounds give a second call time to show
    // up.
    const BoottimeDeadline past(-5, [&] { ++due; });
    ASSERT_TRUE(eventually([&] { return due == 1; }));
    for (int round = 0; round < 5; ++round) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_EQ(due, 1);
}

}  // namespace
}  // namespace glim::desktop
