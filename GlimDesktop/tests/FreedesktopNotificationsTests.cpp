#include "GlimDesktop/Notifications/FreedesktopNotifications.hpp"
#include "GlimDesktop/Timers/ManualUiTimers.hpp"
#include "GlimDesktop/tests/NotificationServerStandIn.hpp"
#include "GlimDesktop/tests/PrivateBus.hpp"
#include "GlimSystem/Files/AtomicWrite.hpp"
#include "GlimTesting/HeldFifo.hpp"
#include "GlimTesting/QtApplication.hpp"
#include "GlimTesting/TemporaryDirectory.hpp"

#include <algorithm>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <QElapsedTimer>

#include <gtest/gtest.h>

namespace glim::desktop {
namespace {

class FreedesktopNotificationsTest : public ::testing::Test {
public:
    FreedesktopNotificationsTest() { glim::testing::qtApplication(); }

    // The server owns its name before a test asks for authorization. The two categories differ in
    // their actions: one offers approve, deny and view, the other only view.
    void SetUp() override {
        ASSERT_TRUE(bus.ready());
        ASSERT_TRUE(server.start());
        notifications->setCategories({{"glim.approval.actionable",
                                       {{"glim.action.approve", "Approve"},
                                        {"glim.action.deny", "Deny"},
                                        {"glim.action.view", "View"}}},
                                      {"glim.approval.summary", {{"glim.action.view", "View"}}}});
        notifications->setResponseHandler(
            [this](const NotificationResponse& response) { responses.push_back(response); });
    }

    bool authorise() {
        // Empty until the callback runs, so an answer that never comes and a refusal both end as
        // false, but only the first waits out the polling.
        std::optional<bool> granted;
        notifications->requestAuthorization(
            [&](bool answer, std::optional<std::string>) { granted = answer; });
        return eventually([&] { return granted.has_value(); }) && *granted;
    }

    // Adds and waits for the server to answer.
    std::optional<std::string> post(NotificationRequest request) {
        // The outer optional says whether the completion ran, the inner one holds its error. A
        // timeout is returned as an error text, so a test that expects std::nullopt fails instead
        // of mistaking silence for success.
        std::optional<std::optional<std::string>> answer;
        notifications->add(std::move(request), [&](std::optional<std::string> error) { answer = error; });
        if (!eventually([&] { return answer.has_value(); })) return "no answer";
        return *answer;
    }

    // Title and body hold characters that markup would change, so escaping shows in what the
    // server receives. The approval id is never displayed; it comes back in the response to an
    // action.
    static NotificationRequest approval(std::string identifier = "glim.notification.approval.1") {
        return NotificationRequest{
            .identifier = std::move(identifier),
            .title = "Codex \u00b7 a&b <repo>",
            .body = "echo <i>x</i> & done",
            .categoryIdentifier = "glim.approval.actionable",
            .sound = false,
            .approvalID = "a1",
        };
    }

    // The order matters: the server and the client both connect through the bus, and the client
    // holds pointers to the timers, so these must be built before it and outlive it.
    PrivateBus bus;
    ManualUiTimers timers;
    NotificationServerStandIn server{bus.connect(QStringLiteral("server"))};
    int ownSoundsPlayed = 0;
    std::unique_ptr<FreedesktopNotifications> notifications = std::make_unique<FreedesktopNotifications>(
        bus.connect(QStringLiteral("client")),
        FreedesktopNotifications::Options{
            "Glimagents",
            "glimagents",
            &timers,
            {},
            FreedesktopNotifications::Options::OwnSound{"/sounds/own.wav", [this] { ++ownSoundsPlayed; }}});
    std::vector<NotificationResponse> responses;
};

TEST_F(FreedesktopNotificationsTest, NotifyArgumentsFollowCategoryCapabilitiesAndSound) {
    // Actions are a flat list of key and label pairs. For the actionable category that is approve,
    // deny and view, followed by a "default" pair that repeats View for a click on the
    // notification itself. A server without the "actions" capability gets an empty list, and only
    // one with "body-markup" gets an escaped body.
    const struct {
        const char* name;
        QStringList capabilities;
        std::string category;
        bool sound;
        QStringList actions;
        QString body;
        // A server that plays no sound gets ours.
        bool ownSound;
    } cases[] = {
        {"actionable with markup",
         {"actions", "body", "body-markup"},
         "glim.approval.actionable",
         false,
         {"glim.action.approve", "Approve", "glim.action.deny", "Deny", "glim.action.view", "View", "default",
          "View"},
         "echo &lt;i&gt;x&lt;/i&gt; &amp; done",
         false},
        {"summary without markup",
         {"actions", "body"},
         "glim.approval.summary",
         true,
         {"glim.action.view", "View", "default", "View"},
         "echo <i>x</i> & done",
         true},
        {"no actions", {"body"}, "glim.approval.actionable", true, {}, "echo <i>x</i> & done", true},
        {"a server with sound",
         {"body", "sound"},
         "glim.approval.actionable",
         true,
         {},
         "echo <i>x</i> & done",
         false},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        server.capabilities = test.capabilities;
        server.notified.clear();
        ownSoundsPlayed = 0;
        // Comes after the capabilities are swapped, so the client can learn what this case's
        // server supports before it builds the notification.
        ASSERT_TRUE(authorise());
        // A fresh identifier for each case, so that no case replaces the notification of the one
        // before.
        NotificationRequest request = approval(std::string("glim.notification.") + test.name);
        request.categoryIdentifier = test.category;
        request.sound = test.sound;
        ASSERT_EQ(post(request), std::nullopt);
        ASSERT_EQ(server.notified.size(), 1u);
        const auto& notify = server.notified[0];
        EXPECT_EQ(notify.applicationName, QStringLiteral("Glimagents"));
        // The title is sent as it is, even to a server that takes markup in the body.
        EXPECT_EQ(notify.summary, QString::fromStdString("Codex \u00b7 a&b <repo>"));
        EXPECT_EQ(notify.body, test.body);
        EXPECT_EQ(notify.actions, test.actions);
        // In the notification protocol -1 leaves the time on screen to the server, and an urgency
        // of 1 is normal.
        EXPECT_EQ(notify.expireTimeout, -1);
        EXPECT_EQ(notify.hints.value("urgency").toInt(), 1);
        EXPECT_EQ(notify.hints.value("category").toString(), QStringLiteral("x-glimagents.approval"));
        EXPECT_EQ(notify.hints.value("desktop-entry").toString(), QStringLiteral("glimagents"));
        // Exactly one of the two sound hints is present. Our own file is named, and our player
        // run, only when sound is wanted and the server does not list "sound": the summary case
        // plays once, the last case not at all.
        EXPECT_EQ(notify.hints.contains("sound-name"), test.sound);
        EXPECT_EQ(notify.hints.contains("suppress-sound"), !test.sound);
        EXPECT_EQ(notify.hints.value("sound-file").toString(),
                  test.ownSound ? QStringLiteral("/sounds/own.wav") : QString());
        EXPECT_EQ(ownSoundsPlayed, test.ownSound ? 1 : 0);
    }
}

TEST_F(FreedesktopNotificationsTest, BodyIsEscapedAndCut) {
    std::string script = "python3 <<'PY'\n";
    for (int line = 0; line < 80; ++line) script += "print(" + std::to_string(line) + ")\n";
    // The 81 lines are cut after the sixth: the python3 line and print(0) to print(4), then an
    // ellipsis. The second argument turns on escaping, so << becomes &lt;&lt;.
    const std::string cut = FreedesktopNotifications::preparedBody(script, true);
    EXPECT_TRUE(cut.starts_with("python3 &lt;&lt;'PY'\nprint(0)")) << cut;
    EXPECT_TRUE(cut.ends_with("print(4)\u2026")) << cut;
    // The length limit counts the ellipsis: 400 characters become 299 and the mark, 300 in all.
    EXPECT_EQ(FreedesktopNotifications::preparedBody(std::string(400, 'x'), false),
              std::string(299, 'x') + "\u2026");
    EXPECT_EQ(FreedesktopNotifications::preparedBody("a\tb\x1b[31m", false), "a\tb\\u{1b}[31m");
}

TEST_F(FreedesktopNotificationsTest, ReplaceCloseAndCloseByServer) {
    ASSERT_TRUE(authorise());
    ASSERT_EQ(post(approval()), std::nullopt);
    ASSERT_EQ(post(approval()), std::nullopt);
    ASSERT_EQ(server.notified.size(), 2u);
    // Posting the same identifier again names the first server id as the one to replace, so the
    // delivered list keeps a single entry.
    EXPECT_EQ(server.notified[1].replacesID, server.notified[0].id);
    EXPECT_EQ(notifications->deliveredIdentifiers(),
              std::vector<std::string>{"glim.notification.approval.1"});

    notifications->removeDelivered({"glim.notification.approval.1"});
    ASSERT_TRUE(eventually([&] { return server.closed.size() == 1; }));
    EXPECT_EQ(server.closed[0], server.notified[0].id);
    EXPECT_TRUE(notifications->deliveredIdentifiers().empty());

    ASSERT_EQ(post(approval("glim.notification.approval.2")), std::nullopt);
    // Here the server ends the notification by itself, and the entry must go without any removal
    // by the client.
    server.closeByServer(server.notified.back().id);
    ASSERT_TRUE(eventually([&] { return notifications->deliveredIdentifiers().empty(); }));
}

TEST_F(FreedesktopNotificationsTest, RemovalWhileNotifyIsInFlightClosesOnArrival) {
    ASSERT_TRUE(authorise());
    bool answered = false;
    notifications->add(approval(), [&](std::optional<std::string>) { answered = true; });
    // No events have run since add(), so the server's id is not known yet and there is nothing to
    // close. The removal has to be remembered until the reply brings the id, and the completion
    // must still run.
    notifications->removeDelivered({"glim.notification.approval.1"});
    ASSERT_TRUE(eventually([&] { return answered && server.closed.size() == 1; }));
    EXPECT_EQ(server.closed[0], server.notified.at(0).id);
    EXPECT_TRUE(notifications->deliveredIdentifiers().empty());
}

TEST_F(FreedesktopNotificationsTest, ActionsReachTheHandlerOnlyFromTheServer) {
    ASSERT_TRUE(authorise());
    ASSERT_EQ(post(approval()), std::nullopt);
    const std::uint32_t id = server.notified.at(0).id;

    QDBusConnection forger = bus.connect(QStringLiteral("forger"));
    // Path, interface, name and id all match a genuine signal; only the sender differs, so that
    // alone must make the client ignore it.
    QDBusMessage forged = QDBusMessage::createTargetedSignal(
        server.receiver(), QStringLiteral("/org/freedesktop/Notifications"),
        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("ActionInvoked"));
    forged.setArguments({id, QStringLiteral("glim.action.approve")});
    forger.send(forged);
    // From the real server, but for an id the client never received, so this one must be dropped
    // as well. Only the deny that follows may reach the handler.
    server.invoke(id + 7, QStringLiteral("glim.action.approve"));
    server.invoke(id, QStringLiteral("glim.action.deny"));
    ASSERT_TRUE(eventually([&] { return !responses.empty(); }));
    // Signals from one sender arrive in order; the forgery went first from another.
    for (int round = 0; round < 20; ++round) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    ASSERT_EQ(responses.size(), 1u);
    EXPECT_EQ(responses[0], (NotificationResponse{"glim.action.deny", "glim.notification.approval.1", "a1"}));
}

// The server's signal can be handled before the reply that names its id.
TEST_F(FreedesktopNotificationsTest, SignalsAheadOfTheNotifyReplyAreKeptForIt) {
    ASSERT_TRUE(authorise());
    server.signalBeforeReplying = QStringLiteral("glim.action.approve");
    ASSERT_EQ(post(approval()), std::nullopt);
    ASSERT_TRUE(eventually([&] { return !responses.empty(); }));
    EXPECT_EQ(responses[0],
              (NotificationResponse{"glim.action.approve", "glim.notification.approval.1", "a1"}));

    // The same race with a close: the second notification is over before its reply arrives, so it
    // must not be listed afterwards. The first stays listed, as invoking an action did not remove
    // it.
    server.signalBeforeReplying = QStringLiteral("closed");
    ASSERT_EQ(post(approval("glim.notification.approval.2")), std::nullopt);
    EXPECT_EQ(notifications->deliveredIdentifiers(),
              std::vector<std::string>{"glim.notification.approval.1"});
    EXPECT_EQ(responses.size(), 1u);
}

TEST_F(FreedesktopNotificationsTest, TriggeredRequestWaitsForTheManualClock) {
    ASSERT_TRUE(authorise());
    NotificationRequest request = approval();
    request.triggerSeconds = 10;
    // A request with a trigger is accepted at once and waits in the client. At 9 seconds the
    // server has seen nothing; the next second reaches 10, and the request is sent and leaves the
    // pending list.
    ASSERT_EQ(post(request), std::nullopt);
    EXPECT_EQ(notifications->pendingRequests().size(), 1u);
    timers.advance(9);
    EXPECT_TRUE(server.notified.empty());
    timers.advance(1);
    ASSERT_TRUE(eventually([&] { return server.notified.size() == 1; }));
    ASSERT_TRUE(eventually([&] { return notifications->pendingRequests().empty(); }));

    request.identifier = "glim.notification.approval.2";
    ASSERT_EQ(post(request), std::nullopt);
    // This one would be due at 20 on the manual clock. Advancing from 10 to 30 passes that moment,
    // so the unchanged count shows that removal really cancelled the timer.
    notifications->removePending({request.identifier});
    timers.advance(20);
    for (int round = 0; round < 20; ++round) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_EQ(server.notified.size(), 1u);
}

TEST_F(FreedesktopNotificationsTest, AnOwnerChangeForgetsTheShownIds) {
    ASSERT_TRUE(authorise());
    ASSERT_EQ(post(approval()), std::nullopt);
    // Ids mean something only to the server that gave them out, so when it leaves the bus the
    // client has to drop its list.
    server.stop();
    ASSERT_TRUE(eventually([&] { return notifications->deliveredIdentifiers().empty(); }));
}

TEST(FreedesktopNotificationsWithoutServer, AuthorizationFailsWithTheBusError) {
    glim::testing::qtApplication();
    PrivateBus bus;
    ASSERT_TRUE(bus.ready());
    ManualUiTimers timers;
    FreedesktopNotifications notifications(bus.connect(QStringLiteral("lonely")),
                                           {"Glimagents", "glimagents", &timers});
    std::optional<std::pair<bool, std::optional<std::string>>> answer;
    notifications.requestAuthorization([&](bool granted, std::optional<std::string> error) {
        answer = {granted, error};
    });
    // The bus works but nobody owns the notification service, so the error comes back from the bus
    // and has to be waited for.
    ASSERT_TRUE(eventually([&] { return answer.has_value(); }));
    EXPECT_FALSE(answer->first);
    EXPECT_TRUE(answer->second.has_value());

    // This name belongs to no open connection. There is nothing to wait for, so the answer comes
    // within the call itself and the check follows directly.
    FreedesktopNotifications unconnected(QDBusConnection(QStringLiteral("none")),
                                         {"Glimagents", "glimagents", &timers});
    answer.reset();
    unconnected.requestAuthorization([&](bool granted, std::optional<std::string> error) {
        answer = {granted, error};
    });
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(answer->second, "There is no session bus.");
}

}  // namespace
}  // namespace glim::desktop

namespace glim::desktop {
namespace {

// Imitates several runs of the program within one test. Each launch() is a new client on its own
// bus connection, while the server and the file in the temporary directory carry over from one to
// the next.
class NotificationsAcrossARestartTest : public FreedesktopNotificationsTest {
public:
    std::unique_ptr<FreedesktopNotifications> launch(const QString& name) {
        auto made = std::make_unique<FreedesktopNotifications>(
            bus.connect(name), FreedesktopNotifications::Options{"Glimagents", "glimagents", &timers, file});
        made->setCategories({{"glim.approval.actionable", {{"glim.action.approve", "Approve"}}}});
        return made;
    }
    // The previous run showed one notification and was killed: it left the file as it was while
    // showing, and closed nothing.
    std::uint32_t previousRun() {
        notifications = launch(QStringLiteral("first"));
        if (!authorise() || post(approval()) != std::nullopt) return 0;
        const std::uint32_t id = server.notified.back().id;
        // Copied while the notification is showing, because the orderly shutdown on the next line
        // closes it and empties the file. Saving the copy back gives the state a killed process
        // leaves behind.
        const auto left = ShownNotificationsFile{file}.load();
        notifications.reset();
        if (!left || !eventually([&] { return server.closed.size() == 1; })) return 0;
        ShownNotificationsFile{file}.save(*left);
        // Forgets the close made by that shutdown, so a later entry can come only from the next
        // run. The returned id is 0 if any step failed, which callers check first.
        server.closed.clear();
        return id;
    }
    static void settle() {
        // Up to 30 rounds of events, for tests that have to show that something does not happen
        // and so have no condition to wait for.
        for (int round = 0; round < 30; ++round) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }

    glim::testing::TemporaryDirectory state{"glim-notifications"};
    std::string file = state.path("notifications.json");
};

TEST_F(NotificationsAcrossARestartTest, TheSameServerHasThePreviousRunsNotificationClosed) {
    const std::uint32_t id = previousRun();
    ASSERT_NE(id, 0u);
    ASSERT_EQ(ShownNotificationsFile{file}.load()->size(), 1u);
    // Readable and writable by the owner alone, mode 0600.
    EXPECT_EQ(std::filesystem::status(file).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    notifications = launch(QStringLiteral("second"));
    ASSERT_TRUE(authorise());
    ASSERT_EQ(post(approval("glim.notification.approval.2")), std::nullopt);
    ASSERT_EQ(server.closed.size(), 1u);
    EXPECT_EQ(server.closed[0], id);
    // The count of closes the server had seen when this Notify arrived: 1 means the old
    // notification went first. The file then lists only the new one.
    EXPECT_EQ(server.notified.back().closedBefore, 1u) << "posted beside the old notification";
    EXPECT_EQ(ShownNotificationsFile{file}.load()->size(), 1u);
}

TEST_F(NotificationsAcrossARestartTest, AReAdditionWhileTheOldAreClosedIsSentOnce) {
    ASSERT_NE(previousRun(), 0u);
    notifications = launch(QStringLiteral("second"));
    int answers = 0;
    NotificationRequest request = approval("glim.notification.approval.2");
    request.body = "old";
    // An error adds 100, so a total of exactly 2 means that both completions ran and neither
    // failed.
    notifications->add(request, [&](std::optional<std::string> error) { answers += error ? 100 : 1; });
    request.body = "new";
    notifications->add(request, [&](std::optional<std::string> error) { answers += error ? 100 : 1; });
    ASSERT_TRUE(eventually([&] { return answers == 2; }));
    settle();
    // One from the previous run and one from this: the two additions share an identifier, so only
    // the later body is sent, after the old notification is closed.
    ASSERT_EQ(server.notified.size(), 2u);
    EXPECT_EQ(server.notified.back().body, QStringLiteral("new"));
    EXPECT_EQ(server.notified.back().closedBefore, 1u);
}

TEST_F(NotificationsAcrossARestartTest, QuittingClosesTheShownAndTheInFlight) {
    server.answerOnItsOwnThread();
    notifications = launch(QStringLiteral("first"));
    ASSERT_TRUE(authorise());
    ASSERT_EQ(post(approval()), std::nullopt);
    // Not waited for, so the request is still under way when the client is destroyed. Its
    // notification must be closed too, or it would stay on screen with nobody to answer it.
    notifications->add(approval("glim.notification.approval.2"), [](std::optional<std::string>) {});
    notifications.reset();
    const auto notified = server.notifiedSoFar();
    ASSERT_EQ(notified.size(), 2u);
    std::vector<std::uint32_t> closed = server.closedSoFar();
    // The order of the closes is not fixed, so the ids are sorted before they are compared.
    std::sort(closed.begin(), closed.end());
    EXPECT_EQ(closed, (std::vector<std::uint32_t>{notified[0].id, notified[1].id}));
    EXPECT_TRUE(ShownNotificationsFile{file}.load()->empty());
}

TEST_F(NotificationsAcrossARestartTest, QuittingWaitsBrieflyForAHungServerAndKeepsTheId) {
    // The server receives the close but never answers it, so quitting must give up by itself well
    // before the bus would.
    server.answersClose = false;
    server.answerOnItsOwnThread();
    notifications = launch(QStringLiteral("first"));
    ASSERT_TRUE(authorise());
    ASSERT_EQ(post(approval()), std::nullopt);
    QElapsedTimer quitting;
    quitting.start();
    notifications.reset();
    // The bus's own reply time-out is 25 s.
    EXPECT_LT(quitting.elapsed(), 15000);
    EXPECT_EQ(server.closedSoFar().size(), 1u);
    const auto kept = ShownNotificationsFile{file}.load();
    ASSERT_EQ(kept->size(), 1u);
    // The unconfirmed id stays in the file, which gives the next run a chance to close it.
    EXPECT_EQ(kept->front().serverID, server.notifiedSoFar().at(0).id);
}

TEST_F(NotificationsAcrossARestartTest, AnotherServersIdsAreLeftAlone) {
    ASSERT_NE(previousRun(), 0u);
    server.stop();
    // Another server may have given the same number to a notification of its own. The new run
    // therefore has to clear the file without sending a close to either server.
    NotificationServerStandIn other{bus.connect(QStringLiteral("other-server"))};
    ASSERT_TRUE(other.start());
    const auto next = launch(QStringLiteral("second"));
    ASSERT_TRUE(eventually([&] { return ShownNotificationsFile{file}.load()->empty(); }));
    settle();
    EXPECT_TRUE(other.closed.empty());
    EXPECT_TRUE(server.closed.empty());
}

TEST_F(NotificationsAcrossARestartTest, ACorruptFileClosesNothingAndIsReplaced) {
    // Cut off in the middle of the list, so no id can be taken from it. The launches must go
    // through all the same, and a later post must leave a file that loads with one entry.
    sys::writeFileAtomically(file, "{\"shown\": [{\"identifier\": 3");
    const auto next = launch(QStringLiteral("second"));
    notifications = launch(QStringLiteral("third"));
    settle();
    EXPECT_TRUE(server.closed.empty());
    ASSERT_TRUE(authorise());
    ASSERT_EQ(post(approval()), std::nullopt);
    EXPECT_EQ(ShownNotificationsFile{file}.load()->size(), 1u);
}

// What the file holds when it is no list of ours is said in the program's own words, never a JSON
// library's; a named pipe there is refused at once.
TEST(ShownNotificationsFileReading, AFileItCannotUseIsSaidInItsOwnWords) {
    const glim::testing::TemporaryDirectory state{"glim-shown"};
    const std::string file = state.path("notifications.json");
    // A missing file gives no value at all, which differs from the empty list that an orderly quit
    // leaves.
    EXPECT_EQ(ShownNotificationsFile{file}.load(), std::nullopt) << "no file, nothing shown";
    struct Case {
        std::string contents;
        std::string said;
    };
    const std::string notTheList =
        "notifications.json cannot be read: it does not hold the list of shown notifications";
    // Text that is no JSON, an array at the top level, an identifier of the wrong type and a list
    // that is a number all lead to the same message.
    const std::vector<Case> cases = {
        {"not JSON", notTheList},
        {"[1, 2]", notTheList},
        {R"({"shown": [{"identifier": 1}]})", notTheList},
        {R"({"shown": 3})", notTheList},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.contents);
        sys::writeFileAtomically(file, test.contents);
        try {
            ShownNotificationsFile{file}.load();
            // Reached only if load() did not throw; an exception of a type other than
            // std::runtime_error escapes the handler and fails the test as well.
            ADD_FAILURE() << "read";
        } catch (const std::runtime_error& error) {
            EXPECT_EQ(std::string(error.what()), test.said);
        }
    }
    // Frees the path so that the pipe can take the file's place. A plain open for reading on a
    // named pipe can wait for a writer without end, so the refusal has to come from the kind of
    // file, not from its contents.
    std::filesystem::remove(file);
    const glim::testing::HeldFifo pipe(file);
    try {
        ShownNotificationsFile{file}.load();
        ADD_FAILURE() << "a named pipe was read";
    } catch (const std::runtime_error& error) {
        EXPECT_EQ(std::string(error.what()), "notifications.json cannot be read: " + file +
                                                 " is a named pipe, where a file is wanted, so it was not "
                                                 "read: move it aside and put the file there");
    }
}

}  // namespace
}  // namespace glim::desktop
