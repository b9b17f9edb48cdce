/*
 * Drives the controller that turns snapshots of waiting approvals into desktop notifications, and
 * the text that greets a returning owner. A typical test blocks an approval in the store, hands
 * the controller a snapshot, waits for its assessment and lets the in-memory centre settle. Button
 * presses go the other way, from the centre through the queue to the harness and back into the
 * store's history. Time stands still until a test moves the manual clock and timers, while
 * planning and decisions finish after the call that starts them and have to be waited for.
 */
#include "GlimCore/tests/QueueTestFixture.hpp"
#include "GlimDesktop/Notifications/MemoryNotifications.hpp"
#include "GlimDesktop/Timers/ManualUiTimers.hpp"
#include "GlimTesting/CapturedLog.hpp"
#include "GlimTesting/QtApplication.hpp"
#include "Tinyquarter/Notifications/ApprovalNotificationController.hpp"
#include "Tinyquarter/Notifications/NotificationDigest.hpp"
#include "Tinyquarter/Notifications/WelcomeBackText.hpp"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>

namespace glim::app {
namespace {

using Controller = ApprovalNotificationController;

// Rebuilds the identifier from the approval's id, so a test can name a notification without asking
// the controller for it.
std::string approvalIdentifier(const std::string& id) {
    return "glim.notification.approval." + notificationDigest(id);
}

class NotificationControllerTest : public testing::QueueTest {
public:
    NotificationControllerTest() {
        testing::qtApplication();
        // All ages count from 1000. With the usual dwell of 30 seconds, an approval requested at
        // 900 is overdue, and one requested at 990 has 20 seconds left.
        clock->setNow(Date{1000});
    }

    // Reads the fixture's centre at the time of the call, so a test that swaps the centre or sets
    // its permission must do so first. Reminders are off unless asked for, which keeps them out of
    // the counts of added notifications.
    std::unique_ptr<Controller> make(double dwell = 30, bool sound = false,
                                     ApprovalReminderPreferences reminders = {.enabled = false}) {
        Controller::Dependencies dependencies{
            .center = center,
            .queue = sharedQueue,
            .store = store,
            .harnesses = {{HarnessID{"codex"}, {"Codex", true, testing::fullCapabilities()}}},
            .classifier = RiskClassifier{},
            .dwellSeconds = dwell,
            .soundEnabled = sound,
            .reminderPreferences = reminders,
            .clock = clock,
            .timers = &timers,
            .onView = [this] { ++views; },
        };
        auto controller = std::make_unique<Controller>(std::move(dependencies));
        controller->requestAuthorization();
        // Lets the answer to the permission request arrive, so the controller is returned with its
        // permission already decided.
        center->settle();
        return controller;
    }

    // Runs the GUI thread's events and the centre's answers until `condition` holds.
    static bool until(const std::function<bool()>& condition) {
        // Measures real time, not the manual clock, so a condition that does not come true ends
        // the wait after ten seconds with false. The condition is tested before events are run, so
        // one that already holds returns at once.
        QElapsedTimer elapsed;
        elapsed.start();
        while (!condition()) {
            if (elapsed.elapsed() > 10000) return false;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        }
        return true;
    }

    // Applies a snapshot and waits until its planning pass has added what it plans.
    void apply(Controller& controller, const Snapshot& snapshot, std::size_t assessed) {
        controller.applySnapshot(snapshot);
        // The number is the running total since this controller was made, not the count for this
        // call: after three approvals, a fourth needs 4. A total already reached does not wait. A
        // failed assertion leaves this helper but not the calling test.
        ASSERT_TRUE(until([&] { return controller.assessments() >= assessed; }));
        center->settle();
    }

    // Changes the status in a copy. The store keeps its own status, so the next plain snapshot
    // does not carry this one.
    Snapshot withOwner(OwnerStatus status) const {
        Snapshot snapshot = store->snapshot();
        snapshot.ownerStatus = status;
        return snapshot;
    }

    void advance(double seconds) {
        // The clock moves before the timers, so a callback fired by the timers already reads the
        // new time.
        clock->advance(std::chrono::nanoseconds(static_cast<long long>(seconds * 1e9)));
        timers.advance(seconds);
    }

    // Looks the request up in the store's outcome history and is empty while no outcome is
    // recorded, which makes it fit as a condition to wait on.
    std::optional<CompletedRequest> completed(const std::string& id) const {
        for (const CompletedRequest& record : store->snapshot().outcomeHistory->records) {
            if (record.id().request == PendingRequestID{ApprovalID{id}}) return record;
        }
        return std::nullopt;
    }

    // Must stay above the centre, whose initialiser takes these timers; members are built in the
    // order of declaration and destroyed in reverse.
    desktop::ManualUiTimers timers;
    std::shared_ptr<desktop::MemoryNotifications> center =
        std::make_shared<desktop::MemoryNotifications>(timers);
    std::shared_ptr<ApprovalQueue> sharedQueue = std::make_shared<ApprovalQueue>(
        store, resolver, RiskClassifier{}, [](OwnerStatus) { return std::nullopt; }, rules, clock);
    int views = 0;
};

TEST_F(NotificationControllerTest, RegistersThreeCategoriesWithTheirButtons) {
    const auto controller = make();
    ASSERT_EQ(center->categories.size(), 3u);
    std::vector<std::string> actionable;
    for (const auto& action : center->categories[0].actions) actionable.push_back(action.title);
    EXPECT_EQ(center->categories[0].identifier, "glim.approval.actionable");
    EXPECT_EQ(actionable, (std::vector<std::string>{"Approve", "Deny", "View"}));
    // The other two categories offer View and nothing else, so a notification placed in either
    // cannot approve or deny.
    for (const std::size_t index : {1u, 2u}) {
        ASSERT_EQ(center->categories[index].actions.size(), 1u);
        EXPECT_EQ(center->categories[index].actions[0].identifier, "glim.action.view");
    }
}

TEST_F(NotificationControllerTest, TriggerFollowsTheDwellTime) {
    // The trigger is what remains of the 30 seconds at time 1000. A request from 980 is 20 seconds
    // old and gets 10; one from 970 has none left and gets no trigger. One from 970.05 has 0.05
    // left and is raised to 0.1.
    const struct {
        double requestedAt;
        std::optional<double> trigger;
    } cases[] = {{900, std::nullopt}, {970, std::nullopt}, {970.05, 0.1}, {980, 10}};
    for (const auto& test : cases) {
        const std::string id = "t" + std::to_string(test.requestedAt);
        const auto controller = make();
        // The centre is shared by all cases, so additions from the previous one are dropped before
        // counting.
        center->added.clear();
        block(approval(id, "ls", test.requestedAt));
        apply(*controller, store->snapshot(), 1);
        ASSERT_EQ(center->added.size(), 1u) << id;
        ASSERT_EQ(center->added[0].triggerSeconds.has_value(), test.trigger.has_value()) << id;
        if (test.trigger) {
            EXPECT_NEAR(*center->added[0].triggerSeconds, *test.trigger, 1e-6) << id;
        }
        // Clears the controller and answers the approval, so that the next case finds only its own
        // request in the store.
        controller->reset();
        answeredInHarness(ApprovalID{id});
    }
}

TEST_F(NotificationControllerTest, RequestCarriesTitleBodyCategorySoundAndApproval) {
    for (const bool sound : {false, true}) {
        // A new centre for each round makes added[0] the notification of this round.
        center = std::make_shared<desktop::MemoryNotifications>(timers);
        const auto controller = make(30, sound);
        // The comma operator blocks the approval first and then passes on the snapshot that
        // contains it.
        apply(*controller, (block(approval("a1", "ls", 900)), store->snapshot()), 1);
        ASSERT_EQ(center->added.size(), 1u);
        EXPECT_EQ(center->added[0], (desktop::NotificationRequest{
                                        .identifier = approvalIdentifier("a1"),
                                        .title = "Codex \u00b7 repo",
                                        .body = "ls",
                                        .categoryIdentifier = "glim.approval.actionable",
                                        .sound = sound,
                                        .approvalID = "a1",
                                        .triggerSeconds = std::nullopt,
                                    }));
    }
}

TEST_F(NotificationControllerTest, OwnerBusyPostsNothingAndWithdrawsWhatStillWaits) {
    const auto controller = make();
    // Aged 100 and 10 seconds against a dwell of 30: the first is delivered at once, the second
    // stays pending for another 20.
    block(approval("shown", "ls", 900));
    block(approval("waiting", "ls", 990));
    apply(*controller, store->snapshot(), 2);
    ASSERT_EQ(center->deliveredIdentifiers(), std::vector<std::string>{approvalIdentifier("shown")});
    ASSERT_EQ(center->pendingRequests().size(), 1u);

    // Being busy withdraws the pending notification but leaves the delivered one on screen, and
    // the count of additions stays at two.
    controller->applySnapshot(withOwner(OwnerStatus::busy));
    center->settle();
    EXPECT_TRUE(center->pendingRequests().empty());
    EXPECT_EQ(center->deliveredIdentifiers(), std::vector<std::string>{approvalIdentifier("shown")});
    EXPECT_EQ(center->added.size(), 2u);

    controller->applySnapshot(withOwner(OwnerStatus::available));
    center->settle();
    // The third addition is the withdrawn request submitted again. The one already on screen is
    // not added a second time.
    EXPECT_EQ(center->added.size(), 3u);
    EXPECT_EQ(center->added.back().identifier, approvalIdentifier("waiting"));
}

TEST_F(NotificationControllerTest, AnsweredBeforeItsDwellEndsIsRemovedUnshown) {
    const auto controller = make();
    block(approval("a1", "ls", 990));
    apply(*controller, store->snapshot(), 1);
    ASSERT_EQ(center->pendingRequests().size(), 1u);
    answeredInHarness(ApprovalID{"a1"});
    controller->applySnapshot(store->snapshot());
    center->settle();
    EXPECT_TRUE(center->pendingRequests().empty());
    // Goes well past the 20 seconds that were left, so a notification still scheduled would show
    // up here.
    advance(60);
    EXPECT_TRUE(center->deliveredIdentifiers().empty());
}

TEST_F(NotificationControllerTest, FourthApprovalReplacesTheSummary) {
    const auto controller = make();
    // Three waiting approvals share one summary instead of getting a notification each.
    for (const char* id : {"a1", "a2", "a3"}) block(approval(id, "ls", 900));
    apply(*controller, store->snapshot(), 3);
    const std::string first = center->deliveredIdentifiers().at(0);
    EXPECT_EQ(center->shown(first)->title, "3 approvals need you");

    block(approval("a4", "ls", 900));
    apply(*controller, store->snapshot(), 4);
    ASSERT_EQ(center->deliveredIdentifiers().size(), 1u);
    // A summary for another set of approvals has another identifier, so the old one must be taken
    // away as well, or both would stand side by side.
    EXPECT_NE(center->deliveredIdentifiers()[0], first);
    EXPECT_EQ(center->shown(center->deliveredIdentifiers()[0])->title, "4 approvals need you");
    // The controller's own record has to drop the old summary too, not just the centre.
    EXPECT_EQ(controller->submittedIdentifiers(), std::set<std::string>{center->deliveredIdentifiers()[0]});
}

TEST_F(NotificationControllerTest, ASecondPassAssessesNoneAgain) {
    const auto controller = make();
    block(approval("a1", "ls", 900));
    block(approval("a2", "ls", 900));
    apply(*controller, store->snapshot(), 2);
    controller->applySnapshot(store->snapshot());
    center->settle();
    // Still two: the second pass finds both requests unchanged and reuses what it knows.
    EXPECT_EQ(controller->assessments(), 2u);

    // A changed request is judged again.
    Snapshot changed = store->snapshot();
    changed.approvals[0].operation = "rm -rf /";
    changed.approvals[0].shellCommand = "rm -rf /";
    apply(*controller, changed, 3);
    // Three rather than four, because the untouched request keeps its earlier assessment.
    EXPECT_EQ(controller->assessments(), 3u);
}

TEST_F(NotificationControllerTest, ADismissedNotificationIsNotPostedAgain) {
    const auto controller = make();
    block(approval("a1", "ls", 900));
    apply(*controller, store->snapshot(), 1);
    // Removes the notification as the user would. The request still waits in the store, so the
    // next snapshot gives the controller a chance to post it again, which it must not take.
    center->dismiss(approvalIdentifier("a1"));
    controller->applySnapshot(store->snapshot());
    center->settle();
    EXPECT_EQ(center->added.size(), 1u);
}

TEST_F(NotificationControllerTest, ResetTakesBackAnAdditionStillInFlight) {
    const auto controller = make();
    block(approval("a1", "ls", 900));
    controller->applySnapshot(store->snapshot());
    // Waits without settling the centre, unlike apply, so the addition has been submitted but not
    // yet answered when the reset comes.
    ASSERT_TRUE(until([&] { return center->added.size() == 1; }));
    controller->reset();
    // Now the late answer arrives; it must not bring back a notification that the reset gave up.
    center->settle();
    EXPECT_TRUE(center->deliveredIdentifiers().empty());
    EXPECT_TRUE(center->pendingRequests().empty());
}

TEST_F(NotificationControllerTest, WithoutPermissionNothingIsPostedAndBothLinesAreLogged) {
    testing::CapturedLog log("notifications");
    // Set before the controller is made, since making it asks for permission.
    center->authorizationError = "The notification server did not answer.";
    const auto controller = make();
    block(approval("a1", "ls", 900));
    controller->applySnapshot(store->snapshot());
    center->settle();
    EXPECT_FALSE(controller->authorised());
    EXPECT_TRUE(center->added.empty());
    // The cause is logged as a warning and its effect as a notice, so each level is checked for
    // exactly one line.
    EXPECT_EQ(log.messages(sys::LogLevel::warning),
              std::vector<std::string>{
                  "notification permission request failed: The notification server did not answer."});
    EXPECT_EQ(log.messages(sys::LogLevel::notice),
              std::vector<std::string>{
                  "notifications are disabled; the strip and approval surfaces remain available"});
}

TEST_F(NotificationControllerTest, CoveredRequestsLeaveThePlanAndForgetAlertNeedsCoverage) {
    const auto controller = make();
    block(approval("a1", "ls", 900));
    apply(*controller, store->snapshot(), 1);
    // The request is not covered yet, so forgetting its alert changes nothing and the notification
    // stays.
    controller->forgetAlert(ApprovalID{"a1"});
    center->settle();
    EXPECT_EQ(center->deliveredIdentifiers().size(), 1u);

    // Coverage alone withdraws the delivered notification; no new snapshot is needed.
    controller->updateLiveCoverage({PendingRequestID{ApprovalID{"a1"}}});
    center->settle();
    EXPECT_TRUE(center->deliveredIdentifiers().empty());
}

class NotificationActionsTest : public NotificationControllerTest {};

TEST_F(NotificationActionsTest, ApproveAndDenyAnswerThroughTheQueue) {
    // The decision is what the harness should receive. Deny carries the queue's default reason, as
    // a button press has no text of its own.
    const struct {
        const char* action;
        RequestOutcome outcome;
        ApprovalDecision decision;
    } cases[] = {
        {"glim.action.approve", RequestOutcome::approved, {ApprovalDecision::Approve{}}},
        {"glim.action.deny",
         RequestOutcome::denied,
         {ApprovalDecision::Deny{std::string(ApprovalQueue::defaultDenyReason)}}},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.action);
        const std::string id = test.action;
        // The record of resolved requests outlives a case, so it is emptied for the count of one
        // below to hold.
        codex->resolved.clear();
        center = std::make_shared<desktop::MemoryNotifications>(timers);
        const auto controller = make();
        block(approval(id, "ls", 900));
        apply(*controller, store->snapshot(), 1);
        center->respond(approvalIdentifier(id), test.action);
        // The decision travels through the queue after respond returns, so the test waits for the
        // outcome in the store.
        ASSERT_TRUE(until([&] { return completed(id).has_value(); }));
        EXPECT_EQ(completed(id)->outcome, test.outcome);
        EXPECT_EQ(completed(id)->route, ResolutionRoute::notification);
        // The default deny text does not count as a reason given by the owner.
        EXPECT_FALSE(completed(id)->reasonGiven);
        ASSERT_EQ(codex->resolved.size(), 1u);
        EXPECT_EQ(codex->resolved[0].first, test.decision);
    }
}

TEST_F(NotificationActionsTest, ApproveOnARequestAnsweredMeanwhileDoesNothing) {
    testing::CapturedLog log("notifications");
    const auto controller = make();
    block(approval("a1", "ls", 900));
    apply(*controller, store->snapshot(), 1);
    // The store knows of the answer but the controller gets no new snapshot, so its notification
    // is still there to be pressed.
    answeredInHarness(ApprovalID{"a1"});
    center->respond(approvalIdentifier("a1"), "glim.action.approve");
    // The view below queues behind the decision on the same workers; it only marks the moment.
    center->respond(approvalIdentifier("a1"), "glim.action.view");
    ASSERT_TRUE(until([&] { return views == 1; }));
    // Nothing reaches the harness, and losing this race is not reported as a failure.
    EXPECT_TRUE(codex->resolved.empty());
    EXPECT_TRUE(log.messages(sys::LogLevel::warning).empty());
}

TEST_F(NotificationActionsTest, AFailedDecisionIsLogged) {
    testing::CapturedLog log("notifications");
    const auto controller = make();
    block(approval("a1", "ls", 900));
    apply(*controller, store->snapshot(), 1);
    // Set after the request is posted and before the press, so the decision itself is what fails.
    codex->failure = AdapterError::io("The harness hung up.");
    center->respond(approvalIdentifier("a1"), "glim.action.deny");
    ASSERT_TRUE(until([&] { return !log.messages(sys::LogLevel::warning).empty(); }));
    EXPECT_EQ(log.messages(sys::LogLevel::warning),
              std::vector<std::string>{"a decision from a notification did not go through: " +
                                       AdapterError::io("The harness hung up.").description()});
}

TEST_F(NotificationActionsTest, ViewSelectsTheApprovalOnlyForAPerApprovalNotification) {
    const auto controller = make();
    block(approval("a1", "ls", 900));
    block(approval("a2", "ls", 901));
    apply(*controller, store->snapshot(), 2);
    // The queue must have taken in both approvals before a press can select one of them.
    sharedQueue->refresh();
    center->respond(approvalIdentifier("a2"), "glim.action.view");
    ASSERT_TRUE(until([&] { return views == 1; }));
    // The second request has index 1, so the press moved the selection to its own approval.
    EXPECT_EQ(sharedQueue->selectedIndex(), 1u);

    block(approval("a3", "ls", 902));
    apply(*controller, store->snapshot(), 3);
    // Puts the selection on a known request. The summary stands for three approvals, so opening it
    // counts as a view but leaves index 0 selected.
    sharedQueue->select(PendingRequestID{ApprovalID{"a1"}});
    center->respond(center->deliveredIdentifiers().at(0), desktop::NotificationResponse::defaultAction);
    ASSERT_TRUE(until([&] { return views == 2; }));
    EXPECT_EQ(sharedQueue->selectedIndex(), 0u);
}

TEST_F(NotificationActionsTest, ADestructiveRequestOffersNoApprove) {
    const auto controller = make();
    block(approval("a1", "rm -rf /", 900));
    apply(*controller, store->snapshot(), 1);
    // The category decides which buttons are shown, so checking its identifier is enough here.
    EXPECT_EQ(center->added.at(0).categoryIdentifier, "glim.approval.view-only");
}

// A press the queue does not settle leaves the request waiting and says why in a notice of its
// own, which goes once the request is settled some other way.
TEST_F(NotificationActionsTest, ARefusedOrFailedDecisionIsToldAndTheRequestStaysWaiting) {
    // In the first case the queue refuses by itself and no harness error is set; in the second the
    // harness fails. Both must end in a notice that names the cause.
    const struct {
        const char* name;
        const char* operation;
        const char* action;
        std::optional<AdapterError> failure;
        const char* title;
        std::string body;
    } cases[] = {
        // No server offers this Approve; one that sends it anyway is refused by the queue.
        {"a destructive approval", "rm -rf /", "glim.action.approve", std::nullopt, "Not approved",
         "The request is still waiting: it is destructive, and a notification cannot approve that. Open the "
         "queue "
         "to decide it there."},
        {"a harness that hung up", "ls", "glim.action.deny", AdapterError::io("The harness hung up."),
         "Not denied",
         "The request is still waiting: " + AdapterError::io("The harness hung up.").description()},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        const std::string id = std::string("refused-") + test.action;
        center = std::make_shared<desktop::MemoryNotifications>(timers);
        const auto controller = make();
        block(approval(id, test.operation, 900));
        apply(*controller, store->snapshot(), 1);
        codex->failure = test.failure;
        // Drops the original notification, so the first entry found afterwards is the notice.
        center->added.clear();
        center->respond(approvalIdentifier(id), test.action);
        ASSERT_TRUE(until([&] {
            // The condition also settles the centre, as the notice may be submitted at any point
            // while the decision is being worked through.
            center->settle();
            return !center->added.empty();
        }));
        // The failure belongs to this press alone and must not affect what follows.
        codex->failure.reset();
        const desktop::NotificationRequest& told = center->added.at(0);
        // The separate prefix gives the notice an identifier of its own, so it does not overwrite
        // the approval's notification.
        EXPECT_EQ(told.identifier, "glim.approval-refused." + notificationDigest(id));
        EXPECT_EQ(told.title, test.title);
        // Compares the beginning only, which leaves room for further text after the cause.
        EXPECT_EQ(told.body.substr(0, test.body.size()), test.body) << told.body;
        EXPECT_EQ(told.categoryIdentifier, "glim.approval.summary") << "its View opens the queue";
        EXPECT_EQ(told.approvalID, id);
        EXPECT_FALSE(completed(id).has_value());
        EXPECT_EQ(store->snapshot().approvals.size(), 1u) << "the request still waits";
        EXPECT_EQ(views, 0);

        answeredInHarness(ApprovalID{id});
        // The total of 1 was reached by the first apply, so this call does not wait; handing over
        // the snapshot and settling are what withdraw the notice.
        apply(*controller, store->snapshot(), 1);
        EXPECT_NE(
            std::find(center->removedDelivered.begin(), center->removedDelivered.end(), told.identifier),
            center->removedDelivered.end())
            << "the notice outlived its request";
        views = 0;
    }
}

TEST_F(NotificationActionsTest, WhereNoNoticeCanSayItTheQueueOpensOnTheRefusedRequest) {
    // Covers two ways in which a notice is no help: the server accepts it but shows no buttons, or
    // adding it fails.
    for (const bool actions : {false, true}) {
        SCOPED_TRACE(actions ? "the notice fails" : "the server shows no actions");
        center = std::make_shared<desktop::MemoryNotifications>(timers);
        const auto controller = make();
        const std::string id = actions ? "fails" : "bare";
        block(approval(id, "rm -rf /", 900));
        apply(*controller, store->snapshot(), 1);
        // The centre is changed only after the approval has been posted, since its notification
        // must exist to be pressed.
        if (actions)
            center->addFailure = "the server is gone";
        else
            center->capabilities = std::vector<std::string>{"body"};
        views = 0;
        center->respond(approvalIdentifier(id), "glim.action.approve");
        ASSERT_TRUE(until([&] {
            center->settle();
            return views == 1;
        }));
        // Brings the queue up to date before reading its selection, which must be the refused
        // request and not just any waiting one.
        sharedQueue->refresh();
        ASSERT_TRUE(sharedQueue->selectedItem());
        EXPECT_EQ(sharedQueue->selectedItem()->id(), PendingRequestID{ApprovalID{id}});
        EXPECT_FALSE(completed(id).has_value());
        answeredInHarness(ApprovalID{id});
    }
}

class NotificationRemindersTest : public NotificationControllerTest {
public:
    // Picks the reminders out of what is on screen by their identifier prefix; approval
    // notifications and summaries are left out.
    std::vector<desktop::NotificationRequest> reminders() const {
        std::vector<desktop::NotificationRequest> found;
        for (const auto& request : center->shownRequests()) {
            if (request.identifier.starts_with(ApprovalReminderDelivery::identifierPrefix))
                found.push_back(request);
        }
        return found;
    }
    // Moves both clocks and lets a wake read the store and post.
    void wakeAfter(double seconds) {
        advance(seconds);
        // A fixed number of short rounds, not a condition, so it also suits tests that expect
        // nothing to appear. Events and the centre's answers take turns because each can give rise
        // to the other.
        for (int round = 0; round < 20; ++round) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            center->settle();
        }
    }
};

TEST_F(NotificationRemindersTest, RemindsAtTheMinuteAndWithdrawsOnceAnswered) {
    // Both approvals start at 1000, so the reminders fall due at 1060 and 1120. Moving 62 seconds
    // and then 60 passes one of them each time.
    const auto controller = make(30, false, {.enabled = true, .minutes = {1, 2}});
    block(approval("a1", "ls", 1000));
    block(approval("a2", "ls", 1000));
    apply(*controller, store->snapshot(), 2);
    EXPECT_TRUE(reminders().empty());

    ASSERT_NO_FATAL_FAILURE(wakeAfter(62));
    ASSERT_TRUE(until([&] {
        center->settle();
        return reminders().size() == 1;
    }));
    const std::string first = reminders()[0].identifier;
    EXPECT_EQ(reminders()[0].categoryIdentifier, "glim.approval.summary");

    answeredInHarness(ApprovalID{"a1"});
    controller->applySnapshot(store->snapshot());
    center->settle();
    // The reminder stays while the second request still waits.
    EXPECT_EQ(reminders().size(), 1u);

    wakeAfter(60);
    ASSERT_TRUE(until([&] {
        center->settle();
        // One reminder with a different identifier means that the second replaced the first
        // instead of joining it.
        return reminders().size() == 1 && reminders()[0].identifier != first;
    }));
    EXPECT_TRUE(std::find(center->removedDelivered.begin(), center->removedDelivered.end(), first) !=
                center->removedDelivered.end());

    answeredInHarness(ApprovalID{"a2"});
    controller->applySnapshot(store->snapshot());
    center->settle();
    // With the last request answered there is nothing left to be reminded of, so the reminder
    // goes.
    EXPECT_TRUE(reminders().empty());
}

TEST_F(NotificationRemindersTest, NoReminderWhenOffInvalidOrOwnerAway) {
    const struct {
        const char* name;
        ApprovalReminderPreferences preferences;
        OwnerStatus owner;
    } cases[] = {
        {"disabled", {.enabled = false, .minutes = {1}}, OwnerStatus::available},
        {"empty minutes", {.enabled = true, .minutes = {}}, OwnerStatus::available},
        {"falling minutes", {.enabled = true, .minutes = {2, 1}}, OwnerStatus::available},
        {"owner away", {.enabled = true, .minutes = {1}}, OwnerStatus::away},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        center = std::make_shared<desktop::MemoryNotifications>(timers);
        const auto controller = make(30, false, test.preferences);
        // Uses the present time because each case moves the clock on by 200 seconds; a fixed time
        // would make later requests old from the start.
        block(approval(test.name, "ls", clock->now().secondsSinceReferenceDate));
        controller->applySnapshot(withOwner(test.owner));
        // Passes both the first and the second minute, so any reminder in these lists would have
        // fallen due.
        wakeAfter(200);
        EXPECT_TRUE(reminders().empty());
        answeredInHarness(ApprovalID{test.name});
    }
}

TEST_F(NotificationRemindersTest, ResetWhileAReminderIsSubmittedTakesItBack) {
    const auto controller = make(30, false, {.enabled = true, .minutes = {1}});
    block(approval("a1", "ls", 1000));
    apply(*controller, store->snapshot(), 1);
    // Moves time without settling the centre, so the reminder is caught between its submission and
    // the answer.
    advance(62);
    ASSERT_TRUE(until([&] {
        return std::any_of(center->added.begin(), center->added.end(), [](const auto& request) {
            return request.identifier.starts_with(ApprovalReminderDelivery::identifierPrefix);
        });
    }));
    controller->reset();
    center->settle();
    EXPECT_TRUE(reminders().empty());
}

TEST(WelcomeBackText, OnlyAfterAwayOrOffAndOnlyWithSomethingToSay) {
    // Nothing is owed in this snapshot, so the number of handoffs alone decides whether there is
    // text. A return from busy or available stays silent even with two.
    Snapshot current;
    const struct {
        OwnerStatus previous;
        std::size_t handoffs;
        std::optional<std::string> body;
    } cases[] = {
        {OwnerStatus::busy, 2, std::nullopt},        {OwnerStatus::available, 2, std::nullopt},
        {OwnerStatus::away, 0, std::nullopt},        {OwnerStatus::away, 1, "1 session update."},
        {OwnerStatus::off, 2, "2 session updates."},
    };
    for (const auto& test : cases) {
        const auto text = welcomeBackText(test.previous, current, test.handoffs);
        EXPECT_EQ(text ? std::optional(text->body) : std::nullopt, test.body);
    }
}

// A snapshot whose agents owe what `owed` lists, one agent each.
Snapshot owing(OwnerStatus status, const std::vector<OwedWork>& owed) {
    Snapshot snapshot;
    snapshot.ownerStatus = status;
    for (std::size_t index = 0; index < owed.size(); ++index) {
        // The index makes each session id distinct. The agents are idle, the state in which owed
        // work is counted as left behind.
        Agent agent({.id = {{"codex"}, "s" + std::to_string(index)}}, {"codex"}, {"codex"},
                    AgentState{AgentState::Idle{}}, Date{1000});
        agent.owed = owed[index];
        snapshot.agents.emplace_back(std::move(agent));
    }
    return snapshot;
}

TEST(WelcomeBackText, SumsUpWhatWasOwedAndTheUpdates) {
    // Each entry lists the denied steps and the number of declined questions of one agent. The
    // third case adds one step from the first agent to two questions from the second and counts 2
    // sessions. Agents that owe nothing add no sentence, and zero handoffs leave out the update
    // sentence.
    const struct {
        OwnerStatus previous;
        std::vector<OwedWork> owed;
        std::size_t handoffs;
        std::string body;
    } cases[] = {
        {OwnerStatus::away,
         {{{"rm -rf build", "git push -f"}, 0}},
         0,
         "While you were away glim denied 2 gated steps. 1 session went idle owing work."},
        {OwnerStatus::off,
         {{{}, 1}},
         3,
         "3 session updates. While you were off glim declined 1 question. 1 session went idle owing work."},
        {OwnerStatus::away,
         {{{"rm -rf build"}, 0}, {{}, 2}},
         1,
         "1 session update. While you were away glim denied 1 gated step and declined 2 questions. 2 "
         "sessions went idle "
         "owing work."},
        {OwnerStatus::away, {{}, {{}, 0}}, 2, "2 session updates."},
    };
    for (const auto& test : cases) {
        const auto text =
            welcomeBackText(test.previous, owing(OwnerStatus::available, test.owed), test.handoffs);
        ASSERT_TRUE(text.has_value()) << test.body;
        EXPECT_EQ(text->title, "Welcome back");
        EXPECT_EQ(text->body, test.body);
    }
}

// Permission granted only after more was owed: the notice still counts the return.
TEST_F(NotificationControllerTest, WelcomeBackCountsTheReturnSnapshotNotLaterOnes) {
    center->grants = false;
    const auto controller = make();
    ASSERT_FALSE(controller->authorised());
    controller->applySnapshot(owing(OwnerStatus::away, {}));
    controller->applySnapshot(owing(OwnerStatus::available, {{{"rm -rf build"}, 0}}));
    // Comes after the return. Text built from this snapshot would speak of 2 gated steps and 3
    // questions, where the snapshot of the return gives 1 step.
    controller->applySnapshot(owing(OwnerStatus::available, {{{"rm -rf build", "git push -f"}, 3}}));
    center->settle();
    EXPECT_TRUE(center->added.empty());

    center->grants = true;
    // Asking again with permission granted releases the notice that was held back; no further
    // snapshot is needed.
    controller->requestAuthorization();
    center->settle();
    ASSERT_EQ(center->added.size(), 1u);
    EXPECT_EQ(center->added[0].body,
              "While you were away glim denied 1 gated step. 1 session went idle owing work.");
    EXPECT_EQ(center->added[0].categoryIdentifier, "glim.approval.summary");
}

TEST_F(NotificationControllerTest, WelcomeBackWaitsForALateHandoffOfTheEpisode) {
    const auto controller = make();
    const UUID episode = UUID::random();
    // Names the episode before the owner leaves, with no handoffs so far, so a later record can be
    // matched to it.
    controller->applyAwayHandoffs(AwayHandoffSnapshot{{}, episode});
    controller->applySnapshot(withOwner(OwnerStatus::away));
    controller->applySnapshot(withOwner(OwnerStatus::available));
    center->settle();
    // The return has nothing to say yet, so it stays open instead of being dropped.
    EXPECT_TRUE(center->added.empty());

    AwayHandoff record;
    record.episodeID = episode;
    controller->applyAwayHandoffs(AwayHandoffSnapshot{{record}, std::nullopt});
    center->settle();
    ASSERT_EQ(center->added.size(), 1u);
    EXPECT_EQ(center->added[0].identifier, "glim.welcome-back." + notificationDigest("1 session update."));
    EXPECT_EQ(center->added[0].title, "Welcome back");

    // The return has now been announced. Neither another snapshot nor a second record for the same
    // episode posts it again.
    controller->applySnapshot(withOwner(OwnerStatus::available));
    controller->applyAwayHandoffs(AwayHandoffSnapshot{{record, record}, std::nullopt});
    center->settle();
    EXPECT_EQ(center->added.size(), 1u);
}

TEST_F(NotificationControllerTest, LeavingAvailableCancelsAnUnannouncedReturn) {
    const auto controller = make();
    const UUID episode = UUID::random();
    controller->applyAwayHandoffs(AwayHandoffSnapshot{{}, episode});
    controller->applySnapshot(withOwner(OwnerStatus::away));
    controller->applySnapshot(withOwner(OwnerStatus::available));
    // The one step that differs from the test above: going busy ends the wait, so the late record
    // that follows finds no return to announce.
    controller->applySnapshot(withOwner(OwnerStatus::busy));
    AwayHandoff record;
    record.episodeID = episode;
    controller->applyAwayHandoffs(AwayHandoffSnapshot{{record}, std::nullopt});
    center->settle();
    EXPECT_TRUE(center->added.empty());
}

}  // namespace
}  // namespace glim::app
