#include "GlimDesktop/Notifications/FreedesktopNotifications.hpp"
#include "GlimDesktop/Timers/ManualUiTimers.hpp"
#include "GlimDesktop/tests/NotificationServerStandIn.hpp"
#include "GlimDesktop/tests/PrivateBus.hpp"
#include "GlimTesting/QtApplication.hpp"
#include "Tinyquarter/IslandPanel/IslandLiveActivity.hpp"
#include "Tinyquarter/IslandPanel/NotificationIslandDriver.hpp"

#include <gtest/gtest.h>

namespace glim::app {
namespace {

using desktop::eventually;

class NotificationIslandDriverTest : public ::testing::Test {
public:
    NotificationIslandDriverTest() { glim::testing::qtApplication(); }

    void SetUp() override {
        ASSERT_TRUE(bus.ready());
        ASSERT_TRUE(server.start());
        ASSERT_TRUE(authorise());
        driver->onOpen = [this](const std::string& route) { opened.push_back(route); };
    }

    // The optional tells no answer yet from a refusal: the wait ends at an answer of either kind,
    // and only then is its value read.
    bool authorise() {
        std::optional<bool> granted;
        center->requestAuthorization([&](bool answer, std::optional<std::string>) { granted = answer; });
        return eventually([&] { return granted.has_value(); }) && *granted;
    }
    // Both dates are fixed, so two calls with the same count and url give equal states. Date 1000
    // is 16 minutes and 40 seconds after midnight in UTC, which the body shows as 00:16.
    static IslandContentState state(std::int64_t count, std::string url = "glim://review/1") {
        return {.title = count == 1 ? "Approval needed" : std::to_string(count) + " requests waiting",
                .symbol = "hand.raised.fill",
                .count = count,
                .since = Date{1000},
                .url = std::move(url),
                .agentCount = 1,
                .updatedAt = Date{2000}};
    }
    // Waits for at least this many notifications, then demands exactly this many, so one too many
    // fails as well. Expecting false, as the dismissal test does, means sitting out the whole
    // wait.
    bool notifiedTimes(std::size_t count) {
        return eventually([&] { return server.notifiedSoFar().size() >= count; }) &&
               server.notifiedSoFar().size() == count;
    }

    // The order of these members matters: the server and the client connect through the bus, the
    // client is given the address of the timers, and the driver takes both client and timers.
    // Destruction runs the other way, so each goes before what it uses.
    desktop::PrivateBus bus;
    desktop::ManualUiTimers timers;
    desktop::NotificationServerStandIn server{bus.connect(QStringLiteral("server"))};
    std::shared_ptr<desktop::FreedesktopNotifications> center =
        std::make_shared<desktop::FreedesktopNotifications>(
            bus.connect(QStringLiteral("client")),
            desktop::FreedesktopNotifications::Options{"Glimagents", "glimagents", &timers});
    // A fixed locale and time zone keep the clock time in the body the same on any machine.
    std::shared_ptr<NotificationIslandDriver> driver = std::make_shared<NotificationIslandDriver>(
        center, timers, TimeOfDayFormatter("C", TimeZone::named("UTC")));
    std::vector<std::string> opened;
};

TEST_F(NotificationIslandDriverTest, UpdatesKeepOneNotificationAndSendNothingUnchanged) {
    ASSERT_TRUE(driver->request(state(2)));
    ASSERT_TRUE(notifiedTimes(1));
    const auto first = server.notifiedSoFar()[0];
    EXPECT_EQ(first.summary, "2 requests waiting");
    EXPECT_EQ(first.body, "Approval first \u00B7 1 agent\nOldest wait since 00:16");
    // The list alternates key and label, so these are two actions, default and review, that share
    // the label Review.
    EXPECT_EQ(first.actions, (QStringList{"default", "Review", "review", "Review"}));
    // In the notification standard a timeout of 0 means that the notification does not expire, and
    // urgency 1 is normal.
    EXPECT_EQ(first.expireTimeout, 0);
    EXPECT_EQ(first.hints.value("urgency").toInt(), 1);
    EXPECT_TRUE(first.hints.value("suppress-sound").toBool());
    EXPECT_TRUE(first.hints.contains("image-data"));
    EXPECT_FALSE(first.hints.contains("resident")) << "the server lists no persistence";
    // Zero asks the server for a new notification; the later update must name the first one's id
    // instead.
    EXPECT_EQ(first.replacesID, 0u);

    // Only the date differs: nothing shown changes, nothing is sent.
    IslandContentState later = state(2);
    later.updatedAt = Date{2500};
    ASSERT_TRUE(driver->request(later));
    // A changed state right behind the unchanged one gives the wait something to end on. Had the
    // unchanged one been sent too, the server would have been called three times, and the second
    // call would not carry the new count.
    ASSERT_TRUE(driver->request(state(3)));
    ASSERT_TRUE(notifiedTimes(2));
    EXPECT_EQ(server.notifiedSoFar()[1].replacesID, first.id);
    EXPECT_EQ(server.notifiedSoFar()[1].summary, "3 requests waiting");
}

TEST_F(NotificationIslandDriverTest, AServerThatKeepsNotificationsIsAskedTo) {
    server.capabilities << QStringLiteral("persistence");
    // SetUp was authorised while the server did not yet list persistence, so authorisation is
    // asked for again after the list has changed.
    ASSERT_TRUE(authorise());
    ASSERT_TRUE(driver->request(state(1)));
    ASSERT_TRUE(notifiedTimes(1));
    EXPECT_TRUE(server.notifiedSoFar()[0].hints.value("resident").toBool());
}

TEST_F(NotificationIslandDriverTest, TheUsersCloseIsADismissalAndTheSameRequestsBringNothingBack) {
    IslandLiveActivity live(driver, "glim", [] { return std::string("route"); });
    const IslandActivity activity{.id = {IslandActivity::ID::Request{{ApprovalID{"a1"}}}},
                                  .session = {HarnessID{"codex"}, "s"},
                                  .event = IslandEvent::approval,
                                  .count = 1,
                                  .requestedAt = Date{10},
                                  .requestIDs = {PendingRequestID{ApprovalID{"a1"}}}};
    ASSERT_TRUE(live.sync(activity, nullptr, true, Date{100}));
    ASSERT_TRUE(notifiedTimes(1));
    // Closed without a stated reason, the notification counts as dismissed; the next test passes
    // reason 1 and gets ended instead.
    server.closeByServer(server.notifiedSoFar()[0].id);
    ASSERT_TRUE(eventually([&] { return driver->currentState() == IslandLiveState::dismissed; }));
    // The same request at a later date is still accepted, but nothing is posted for it. The check
    // below therefore waits in vain for a second notification, and covered still names the
    // request.
    EXPECT_TRUE(live.sync(activity, nullptr, true, Date{200}));
    EXPECT_FALSE(notifiedTimes(2));
    EXPECT_EQ(live.covered(), activity.requestIDs) << "the notifications stay quiet for it";
}

TEST_F(NotificationIslandDriverTest, AnExpiryOrALostServerEndsIt) {
    ASSERT_TRUE(driver->request(state(1)));
    ASSERT_TRUE(notifiedTimes(1));
    // Reason 1 is expiry in the notification standard. It leads to ended, not dismissed, and a new
    // request may then post again.
    server.closeByServer(server.notifiedSoFar()[0].id, 1);
    ASSERT_TRUE(eventually([&] { return driver->currentState() == IslandLiveState::ended; }));

    ASSERT_TRUE(driver->request(state(2)));
    ASSERT_TRUE(notifiedTimes(2));
    EXPECT_EQ(server.notifiedSoFar()[1].replacesID, 0u) << "a closed one is never brought back by its id";
    EXPECT_EQ(driver->currentState(), IslandLiveState::open);
    // The second notification is still open, as checked just above, so the change to ended comes
    // from the server's going.
    server.stop();
    ASSERT_TRUE(eventually([&] { return driver->currentState() == IslandLiveState::ended; }));
}

TEST_F(NotificationIslandDriverTest, EndingFinishesAtTheServersCloseOrAfterTwoSeconds) {
    server.signalsClose = true;
    ASSERT_TRUE(driver->request(state(1)));
    ASSERT_TRUE(notifiedTimes(1));
    // Ending does not return to open at once: the driver stays finishing until the server reports
    // the close, and only then is it ready again.
    driver->end();
    EXPECT_EQ(driver->currentState(), IslandLiveState::finishing);
    ASSERT_TRUE(eventually([&] { return driver->currentState() == IslandLiveState::open; }));

    server.signalsClose = false;
    ASSERT_TRUE(driver->request(state(2)));
    ASSERT_TRUE(notifiedTimes(2));
    driver->end();
    // The first close is already in this record, so the second makes two. Waiting for it shows
    // that the call did arrive and that only the server's signal is missing.
    ASSERT_TRUE(eventually([&] { return server.closedSoFar().size() == 2; }));
    EXPECT_EQ(driver->currentState(), IslandLiveState::finishing);
    // Time passes only through these calls. After 1.9 seconds the driver must still be finishing;
    // another 0.1 makes the two seconds and lets it go without the server's signal.
    timers.advance(1.9);
    EXPECT_EQ(driver->currentState(), IslandLiveState::finishing);
    timers.advance(0.1);
    EXPECT_EQ(driver->currentState(), IslandLiveState::open);
}

TEST_F(NotificationIslandDriverTest, ReviewOpensTheRouteShownAndAnotherIdsActionNothing) {
    ASSERT_TRUE(driver->request(state(1, "glim://review/first")));
    ASSERT_TRUE(notifiedTimes(1));
    const std::uint32_t id = server.notifiedSoFar()[0].id;
    // The foreign id goes first, so it has been sent before the right one opens its route. If it
    // counted, there would be two routes instead of one.
    server.invoke(id + 40, QStringLiteral("review"));
    server.invoke(id, QStringLiteral("review"));
    ASSERT_TRUE(eventually([&] { return opened.size() == 1; }));
    EXPECT_EQ(opened[0], "glim://review/first");
    server.invoke(id, QStringLiteral("default"));
    ASSERT_TRUE(eventually([&] { return opened.size() == 2; }));
    // A key other than the two the notification offered opens nothing, even with the right id. The
    // check below waits its full time, since there is no event to wait for.
    server.invoke(id, QStringLiteral("glim.action.approve"));
    QCoreApplication::processEvents();
    EXPECT_FALSE(eventually([&] { return opened.size() == 3; }));
}

TEST(NotificationIslandDriverWithoutServer, RequestsAnswerFalse) {
    glim::testing::qtApplication();
    desktop::PrivateBus bus;
    ASSERT_TRUE(bus.ready());
    desktop::ManualUiTimers timers;
    auto center = std::make_shared<desktop::FreedesktopNotifications>(
        bus.connect(QStringLiteral("alone")),
        desktop::FreedesktopNotifications::Options{"Glimagents", "glimagents", &timers});
    std::optional<bool> granted;
    center->requestAuthorization([&](bool answer, std::optional<std::string>) { granted = answer; });
    // Only the arrival of an answer matters here, not whether it is yes or no. After it the driver
    // must refuse the request through its return value, with no server there to take it.
    ASSERT_TRUE(eventually([&] { return granted.has_value(); }));
    NotificationIslandDriver driver(center, timers);
    EXPECT_FALSE(
        driver.request({.title = "t", .symbol = "hand.raised.fill", .count = 1, .url = "glim://review/x"}));
}

}  // namespace
}  // namespace glim::app
