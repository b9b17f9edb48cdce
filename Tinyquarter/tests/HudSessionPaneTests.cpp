/*
 * Drives the HUD's queue surface and its session pane with synthetic key events and direct calls
 * to the pane's actions, then checks what reached the fake harness adapter, the outcome history
 * and the saved rules. A test puts requests or agent events into the store, hands a snapshot of it
 * to the HUD, pins a session and waits for the work to settle before it looks. The steps are
 * separate on purpose: a store change shows in the HUD once a snapshot is applied, and a timed
 * change once the manual timers are advanced. Table tests build a new HUD for each row, so no pin,
 * draft or timer carries over.
 */
#include "GlimCore/Rules/DenyReason.hpp"
#include "GlimCore/tests/QueueTestFixture.hpp"
#include "GlimDesktop/Timers/ManualUiTimers.hpp"
#include "GlimHookTransport/FileChanges/HookFileChanges.hpp"
#include "QueuePictures.hpp"
#include "ShellTesting.hpp"
#include "Tinyquarter/Activity/LogStackView.hpp"
#include "Tinyquarter/ApprovalDiffView/ApprovalDiffView.hpp"
#include "Tinyquarter/Hud/HudController.hpp"
#include "Tinyquarter/Hud/HudQueueSurface.hpp"
#include "Tinyquarter/Keys/KeyCatcherView.hpp"
#include "Tinyquarter/Office/PaneWatch.hpp"
#include "Tinyquarter/QueuePopover/Common/QueueRowView.hpp"
#include "Tinyquarter/QueuePopover/Detail/QueueDetailPanel.hpp"
#include "Tinyquarter/SessionPane/SessionPaneView.hpp"
#include "Tinyquarter/Widgets/PaneButton.hpp"
#include "Tinyquarter/Widgets/TextLabel.hpp"
#include "Tinyquarter/tests/TextFit.hpp"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>

#include <gtest/gtest.h>

namespace glim::app {
namespace {

using app::testing::pumpUntil;

// The Watch as the pane sees it: it watches nothing until a test lets it, and records every
// start it is asked for.
class RecordingPaneWatch final : public PaneWatch {
public:
    bool canWatch(const HarnessID&) const override { return watchable; }
    std::string watchMenuTitle(const SessionID&) const override { return title; }
    void presentWatch(const SessionID& session, QWidget* window,
                      std::function<void(const std::string&)> report) override {
        // Recorded before the report runs, and the report is called at once, so a test can read
        // `presented` as soon as the key that asked for the Watch has been handled.
        presented.emplace_back(session, window);
        report("Watch started.");
    }
    // Neither callback is called, so a test that came to depend on an evidence preview would wait
    // for an answer that does not come.
    void showEvidencePreview(const SessionID&, QWidget*, std::function<bool()>,
                             std::function<void(const std::optional<std::string>&)>) override {}

    bool watchable = false;
    std::string title = "Watch\u2026";
    std::vector<std::pair<SessionID, QWidget*>> presented;
};

// The HUD as the shell makes it, over the real queue, rule store and agent store, with the
// fake adapter behind them, shown on no veil and driven by keys.
class HudSessionPaneTest : public glim::testing::QueueTest {
public:  // case tables arrange a fresh fixture through it
    // A close is counted and not carried out, so a test can go on looking at the HUD after one was
    // asked for, and can tell none from one.
    HudSessionPaneTest() {
        content->controller().requestClose = [this] { ++closeRequests; };
    }

    // The snapshot goes in before the HUD is shown, so that the request to focus is already known
    // to its queue. The helpers that use ASSERT return void, as GoogleTest demands, and a failure
    // in one leaves the helper but not the test that called it.
    void showOn(const std::string& id) {
        hud.queue().applySnapshot(store->snapshot());
        ASSERT_TRUE(hud.showFocused(PendingRequestID{ApprovalID{id}}, sharedQueue->refresh()));
        settle();
    }
    void showHud(const Snapshot& snapshot) {
        hud.queue().applySnapshot(snapshot);
        ASSERT_TRUE(hud.show());
        settle();
    }
    void settle() {
        // At rest the queue has two owners, this fixture and the surface built from it. A higher
        // count means that work still under way holds it, so the wait ends when that work has let
        // go and the controller has stopped refreshing. A further lasting owner of `sharedQueue`
        // would keep the count from reaching 2 and make this wait fail.
        ASSERT_TRUE(pumpUntil([&] { return sharedQueue.use_count() == 2 && !controller().isRefreshing(); }));
    }
    // Takes the store's own state, so whatever a test wrote by hand into an earlier snapshot, such
    // as a circles note or a harness that can interrupt, is gone after this call.
    void snapshotArrives() {
        hud.queue().applySnapshot(store->snapshot());
        settle();
    }
    // Sent where the keyboard is, as a typed key would be, and handled before it returns.
    void send(int key, const QString& text = {}) {
        // Looked up for every key, because the last one may have moved the focus or rebuilt the
        // field that had it. With no focus anywhere the key goes to the surface's own view.
        QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : &content->view();
        QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier, text);
        QApplication::sendEvent(target, &event);
    }
    void press(int key, const QString& text = {}) {
        send(key, text);
        settle();
    }
    void type(const QString& text) {
        // Key code 0 leaves the text to carry the character. Each one is settled before the next,
        // so a rebuild may come between two characters and the typing must survive it.
        for (const QChar character : text) press(0, QString(character));
    }
    // The shown reason field; a replaced one waits hidden for its deferred deletion.
    QLineEdit* reasonField() const {
        // Two tests are needed: the field must be the one the deny composition holds now, and it
        // must not be hidden. A null result is how the tests read that no reason is being written.
        for (QLineEdit* field : pane().findChildren<QLineEdit*>())
            if (!field->isHidden() && field == pane().denyReason().field()) return field;
        return nullptr;
    }
    // ⇥ until `session` is pinned, without letting any task finish in between.
    void pin(const SessionID& session) {
        // Sends nothing when the session is pinned already. Otherwise the loop gives up after one
        // press more than the roster has sessions, three for a roster of two, so a session that
        // cannot be reached fails the check below and does not hang the test. It uses `send`
        // because `press` would settle between the steps.
        for (std::size_t step = 0;
             step <= controller().rosterOrder().size() && controller().pinnedSession() != session; ++step)
            send(Qt::Key_Tab, "\t");
        ASSERT_EQ(controller().pinnedSession(), session);
    }

    QueueSurfaceController& controller() const { return content->controller(); }
    QWidget& rail() const { return *controller().detailPanel().findChild<QWidget*>("detailPane"); }
    SessionPaneView& pane() const { return *controller().hudSessionPane(); }
    // The name is qualified because QWidget has an `actions()` of its own, and the pane is a
    // widget as well as an OfficeSessionPane.
    PaneActions& paneActions() const { return pane().OfficeSessionPane::actions; }
    bool railShowsPane() const {
        // A visible rail is not enough, since it can show the read-only session detail in the
        // pane's place. All three must hold for the pane to be what the owner sees.
        return controller().isDetailRailVisible() && controller().hudShowsSessionPane() && !pane().isHidden();
    }
    std::string message() const {
        auto* line = content->view().findChild<TextLabel*>("messageLabel");
        return line->isHidden() ? std::string() : line->text().toStdString();
    }
    std::vector<CompletedRequest> history() const { return store->snapshot().outcomeHistory->records; }

    // Runs a decision of the pane and waits for its one answer.
    ResolutionOutcome denyFromPane(const QueueItem& item, const std::string& reason) {
        // Stays empty until the callback runs, which tells an answer that has not come from one
        // that has. The callback writes through a reference to this local, so the wait must come
        // before the return.
        std::optional<ResolutionOutcome> outcome;
        paneActions().denyWithReason(item, reason,
                                     [&](const ResolutionOutcome& answer) { outcome = answer; });
        EXPECT_TRUE(pumpUntil([&] { return outcome.has_value(); }));
        settle();
        // The helper returns a value, so it cannot use ASSERT. If no answer came it hands back
        // NothingSelected, which fails a caller's check for Resolved without reading an empty
        // optional.
        return outcome.value_or(ResolutionOutcome{ResolutionOutcome::NothingSelected{}});
    }
    ResolutionOutcome allowFromPane(const QueueItem& item, ApprovalRuleMatch match) {
        std::optional<ResolutionOutcome> outcome;
        paneActions().alwaysAllow(item, match, [&](const ResolutionOutcome& answer) { outcome = answer; });
        EXPECT_TRUE(pumpUntil([&] { return outcome.has_value(); }));
        settle();
        return outcome.value_or(ResolutionOutcome{ResolutionOutcome::NothingSelected{}});
    }

    // Changes the store alone. The HUD learns of the turn with the next snapshot it is given.
    void startWorking(const SessionID& id) {
        store->apply(AgentEvent{.session = id,
                                .kind = {AgentEventKind::TurnStarted{}},
                                .timestamp = clock->now(),
                                .observedAt = clock->now()});
    }

    // Members are built in the order they stand here, and Qt needs its application before any
    // widget exists, so this comes ahead of the surface. The store, resolver, rules and clock used
    // below belong to the base class and are built before all of these.
    QApplication& application = glim::testing::qtApplication();
    std::shared_ptr<ApprovalQueue> sharedQueue =
        std::make_shared<ApprovalQueue>(store, resolver, RiskClassifier{}, nullptr, rules, clock);
    // The surface keeps the address of these timers, so they stand before it: built first and
    // destroyed after it. They move when a test advances them, apart from the clock, which has to
    // be advanced as well when a test needs time itself to pass.
    desktop::ManualUiTimers timers;
    std::shared_ptr<RecordingPaneWatch> watch = std::make_shared<RecordingPaneWatch>();
    std::shared_ptr<HudQueueSurface> content =
        std::make_shared<HudQueueSurface>(QueueSurfaceController::Setup{
            .queue = sharedQueue, .width = 360, .timers = &timers, .clock = clock, .paneWatch = watch});
    HudController hud{content, [] { return false; }};
    int closeRequests = 0;
};

// One row of a case table, in a HUD of its own.
struct FreshHud : HudSessionPaneTest {
    // GoogleTest leaves TestBody pure virtual, so an empty one makes the fixture something a test
    // can declare as a local. GoogleTest does not run such an object, so no SetUp or TearDown is
    // called on it, and what it needs has to come from constructors and member initialisers.
    void TestBody() override {}
};

std::string failedText(const ResolutionOutcome& outcome) {
    // Any outcome but Failed gives an empty text, so comparing the result with a message checks
    // the kind of outcome and its words together.
    const auto* failed = std::get_if<ResolutionOutcome::Failed>(&outcome.value);
    return failed ? failed->text : std::string();
}

TEST_F(HudSessionPaneTest, ThePinnedSessionShowsInThePaneOnlyWhenThereIsSomethingToDoThere) {
    struct Case {
        const char* name;
        bool waits;
        bool working;
        bool interruptClosures;
        bool circles;
        bool pane;
    };
    // One reason is enough for the pane: a waiting request, a turn that can be interrupted, or a
    // circles note. Every row gets a harness that says it can interrupt, so the two rows with a
    // turn differ in the closures alone, and it is their absence that leaves the pane out in the
    // fourth row.
    const Case cases[] = {
        {"a waiting request", true, false, false, false, true},
        {"nothing to do", false, false, false, false, false},
        {"a turn it can interrupt", false, true, true, false, true},
        {"a turn, but no way to interrupt", false, true, false, false, false},
        {"going in circles", false, false, false, true, true},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        FreshHud fixture;
        if (test.waits) fixture.block(fixture.approval("a1", "npm install stripe@14"));
        if (test.working) fixture.startWorking(fixture.session);
        if (test.interruptClosures) {
            // The closures do nothing, since no row presses the interrupt. That they are set is
            // what the pane is tested on.
            fixture.content->callbacks.onPrepareInterrupt = [](const SessionID&, auto) {};
            fixture.content->callbacks.onInterrupt = [](const SessionInterruptTarget&, auto) {};
        }
        Snapshot snapshot = fixture.store->snapshot();
        // The shell wires the interrupt closures; the harness says it can interrupt a turn.
        snapshot.harnesses = {{.identity = {.id = fixture.session.harness, .displayName = "Codex"},
                               .capabilities = {.interruptsTurns = true}}};
        if (test.circles)
            snapshot.circlesNotes[fixture.session] =
                CirclesNote{.reason = CirclesNote::NoFiles{.elapsed = 600}};
        fixture.showHud(snapshot);
        // Pinning settles nothing by itself, so the settle after it is what lets the pinned
        // session's content arrive before the checks.
        fixture.pin(fixture.session);
        fixture.settle();

        ASSERT_TRUE(fixture.controller().isDetailRailVisible());
        EXPECT_EQ(fixture.railShowsPane(), test.pane);
        // Searched for from the pane's parent, because the detail is not inside the pane but
        // beside it. Exactly one of the two may show in any row.
        auto* detail = fixture.pane().parentWidget()->findChild<QWidget*>("sessionDetailContent");
        ASSERT_NE(detail, nullptr);
        EXPECT_EQ(detail->isHidden(), test.pane) << "the read-only detail shows in the pane's place";
        // Checked in every row, also where the pane is hidden: it keeps the card of the pinned
        // session although the detail stands in its place.
        ASSERT_TRUE(fixture.pane().card());
        EXPECT_EQ(fixture.pane().card()->session, fixture.session);
        EXPECT_EQ(fixture.pane().request().has_value(), test.waits);
    }
}

// The session pane shows a request its harness took back once answered in its own prompt as
// waiting for the record of that answer, with nothing to press: no key sends it anything.
TEST_F(HudSessionPaneTest, ARequestAnsweredInItsTerminalShowsWaitingForItsRecordWithNoKeys) {
    struct Case {
        const char* name;
        bool question;
    };
    for (const Case& test : {Case{"approval", false}, Case{"question", true}}) {
        SCOPED_TRACE(test.name);
        FreshHud fixture;
        if (test.question) {
            // Both kinds of request are put in the same state, no longer answerable here and
            // already answered in the terminal, because the pane has separate controls for
            // approvals and questions and neither may offer any.
            InputRequest question = fixture.input("q1", {glim::testing::question("q", {"yes", "no"})});
            question.answerable = false;
            question.answeredInTerminal = true;
            fixture.ask(question);
        } else {
            ApprovalRequest approval = fixture.approval("a1", "make deploy");
            approval.answerable = false;
            approval.answeredInTerminal = true;
            fixture.block(approval);
        }
        fixture.showHud(fixture.store->snapshot());
        fixture.pin(fixture.session);
        fixture.settle();
        ASSERT_TRUE(fixture.railShowsPane());
        ASSERT_TRUE(fixture.pane().request());
        EXPECT_TRUE(fixture.pane().request()->request.answeredInTerminal());
        // The session's card, as the office and the HUD's detail show it, says the same.
        ASSERT_TRUE(fixture.pane().card());
        // The lookup below adds an empty value for a label that is missing, so a card without the
        // row fails as a mismatch of text. The second check makes sure that the row asking for an
        // answer is gone and does not stand beside the new one.
        std::map<std::string, std::string> rows;
        for (const SessionCard::Row& row : fixture.pane().card()->rows) rows.emplace(row.label, row.value);
        EXPECT_EQ(rows["answered in"], "its terminal, waiting for its record");
        EXPECT_FALSE(rows.contains("answer in"));

        auto* answered = fixture.pane().findChild<QWidget*>("request-answered-in-terminal");
        // `isVisibleTo` goes by the hidden flags between the widget and the pane, so it gives the
        // right answer even if the pane's window is not on the screen.
        ASSERT_TRUE(answered && answered->isVisibleTo(&fixture.pane()));
        std::vector<std::string> said;
        for (TextLabel* label : answered->findChildren<TextLabel*>())
            said.push_back(label->text().toStdString());
        EXPECT_NE(std::find(said.begin(), said.end(), "its terminal, waiting for its record"), said.end())
            << ::testing::PrintToString(said);
        for (TextLabel* shown : fixture.pane().findChildren<TextLabel*>()) {
            if (!shown->isVisibleTo(&fixture.pane())) continue;
            EXPECT_NE(shown->text().toStdString(), "WAITING ON YOU");
        }
        for (PaneButton* shown : fixture.pane().findChildren<PaneButton*>()) {
            if (!shown->isVisibleTo(&fixture.pane())) continue;
            // The button's text can carry more than its label, so the label is taken out before it
            // is compared. Matching the start also catches longer forms, such as an "Approve" with
            // an ellipsis after it.
            const QString label = PaneButton::titleParts(shown->text()).label;
            EXPECT_FALSE(label.startsWith("Approve") || label.startsWith("Deny") || label == "Pass through" ||
                         label.startsWith("Always allow"))
                << label.toStdString();
        }
        // These are keys that decide or answer a request which can still be answered. Afterwards
        // the adapter has had no delivery and the one request is still pending, so the keys
        // neither sent anything nor settled it locally.
        for (const auto& [key, text] : std::vector<std::pair<int, QString>>{
                 {Qt::Key_Y, "y"}, {Qt::Key_N, "n"}, {Qt::Key_P, "p"}, {Qt::Key_1, "1"}})
            fixture.press(key, text);
        EXPECT_EQ(fixture.codex->deliveries(), 0);
        EXPECT_EQ(fixture.store->snapshot().pendingRequests().size(), 1u);
        for (const bool dark : {false, true})
            app::testing::writePicture(fixture.pane(), "pane",
                                       std::string("answered-in-terminal-") + test.name, dark);
    }
}

TEST_F(HudSessionPaneTest, AQuestionShowsWithTheAnswersChosenElsewhere) {
    ask(input("q1", {glim::testing::question("color", {"red", "green"}),
                     glim::testing::question("size", {"small", "large"})}));
    // Chosen in the office before the HUD opened.
    const QueueItem waiting = row(InputRequestID{"q1"});
    sharedQueue->refresh();
    // Options count from zero, so 1 is "green". The outcome is OptionRecorded and not Resolved
    // because "size" has no answer yet: the choice is held by the queue, where the HUD can find it
    // later.
    ASSERT_TRUE(std::holds_alternative<ResolutionOutcome::OptionRecorded>(
        sharedQueue->chooseOption(waiting, "color", 1).value));
    showHud(store->snapshot());
    pin(session);
    settle();
    // The chosen answers can reach the form after the pane has settled, so the test waits for the
    // form itself. What it then lists is the ids of the questions answered, not the options
    // chosen.
    ASSERT_TRUE(pumpUntil([&] { return !pane().questionForm().answered().empty(); }));
    EXPECT_TRUE(railShowsPane());
    ASSERT_TRUE(pane().request());
    EXPECT_EQ(pane().request()->id(), PendingRequestID{InputRequestID{"q1"}});
    EXPECT_EQ(pane().questionForm().answered(), std::set<std::string>{"color"});
}

TEST_F(HudSessionPaneTest, QuestionAnswersReadForASessionNoLongerPinnedAreDropped) {
    ask(input("q1", {glim::testing::question("color", {"red", "green"})}));
    sharedQueue->refresh();
    sharedQueue->chooseOption(row(InputRequestID{"q1"}), "color", 0);
    const SessionID other{{"codex"}, "s2"};
    startSession(other);
    showHud(store->snapshot());
    // With exactly two sessions in the roster, one more tab after pinning the first is sure to
    // reach the other.
    ASSERT_EQ(controller().rosterOrder().size(), 2u);

    // The question's answers are being read while another session is pinned.
    pin(session);
    // Sent without settling, so the answers asked for by the first pin are still being read when
    // the second session takes its place. With `press` they would arrive first and the case would
    // not be tested.
    send(Qt::Key_Tab, "\t");
    ASSERT_EQ(controller().pinnedSession(), other);
    settle();
    // Gives a late result one more chance to arrive. The checks below show that something did not
    // happen, and would prove little if the result were still in the event queue.
    QCoreApplication::processEvents();
    ASSERT_TRUE(pane().card());
    EXPECT_EQ(pane().card()->session, other);
    EXPECT_FALSE(pane().request());
    EXPECT_TRUE(pane().questionForm().answered().empty());
    EXPECT_FALSE(railShowsPane());
}

TEST_F(HudSessionPaneTest, ADecisionForARequestThePaneNoLongerShowsIsRefused) {
    struct Case {
        const char* name;
        std::function<void(HudSessionPaneTest&)> meanwhile;
        // Left empty where the wording is not part of the check. Such a row still has to end in
        // something other than Resolved, with nothing sent.
        std::string failure;
        bool approveRule;
    };
    const SessionID other{{"codex"}, "s2"};
    const Case cases[] = {
        {"answered in the harness", [](HudSessionPaneTest& f) { f.answeredInHarness(ApprovalID{"a1"}); }, "",
         false},
        {"another session pinned", [other](HudSessionPaneTest& f) { f.pin(other); },
         "This request is no longer selected.", false},
        {"another session pinned, a rule", [other](HudSessionPaneTest& f) { f.pin(other); },
         "This request is no longer selected.", true},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        FreshHud f;
        f.block(f.approval("a1", "npm install stripe@14"));
        f.startSession(other);
        f.showOn("a1");
        f.pin(f.session);
        f.settle();
        ASSERT_TRUE(f.pane().request());
        // A copy, taken before the change, so the action is given the request as the owner saw it
        // and not whatever the pane has moved on to.
        const QueueItem shown = *f.pane().request();
        test.meanwhile(f);
        f.settle();
        const ResolutionOutcome outcome = test.approveRule ? f.allowFromPane(shown, ApprovalRuleMatch::exact)
                                                           : f.denyFromPane(shown, "use a pinned version");
        EXPECT_FALSE(std::holds_alternative<ResolutionOutcome::Resolved>(outcome.value))
            << "nothing was decided";
        if (!test.failure.empty()) {
            EXPECT_EQ(failedText(outcome), test.failure);
        }
        // Both must be empty. In the row with a rule, a refusal that came after saving would leave
        // a rule behind that goes on approving requests although this approval was turned down.
        EXPECT_TRUE(f.codex->resolved.empty());
        EXPECT_TRUE(f.rulePersistence->saved.empty());
    }
}

TEST_F(HudSessionPaneTest, TheHudClosesAfterTheLastRequestIsSettledFromThePaneUnlessTheOwnerActed) {
    // The two denials take different ways through the pane: one passes a written reason and
    // reports its outcome to a callback, the other goes through `decide`, which the keys' plain
    // decisions share and which hands no outcome back.
    enum class Decision { denyWithReason, alwaysAllow, deny };
    struct Case {
        const char* name;
        Decision decision;
        bool actedMeanwhile;
        bool closes;
    };
    // The HUD closes by itself after either kind of denial, unless the owner presses a key in the
    // meantime. An always-allow leaves it open even when nobody touches it.
    const Case cases[] = {
        {"denied with a reason", Decision::denyWithReason, false, true},
        {"denied with a reason, then esc", Decision::denyWithReason, true, false},
        {"denied", Decision::deny, false, true},
        {"always allowed", Decision::alwaysAllow, false, false},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        FreshHud f;
        f.block(f.approval("a1", "npm install stripe@14"));
        f.showOn("a1");
        f.pin(f.session);
        f.settle();
        ASSERT_TRUE(f.railShowsPane());
        const QueueItem shown = *f.pane().request();
        switch (test.decision) {
            case Decision::denyWithReason: {
                const ResolutionOutcome outcome = f.denyFromPane(shown, "use a pinned version");
                EXPECT_TRUE(std::holds_alternative<ResolutionOutcome::Resolved>(outcome.value));
                break;
            }
            case Decision::alwaysAllow: {
                const ResolutionOutcome outcome = f.allowFromPane(shown, ApprovalRuleMatch::exact);
                EXPECT_TRUE(std::holds_alternative<ResolutionOutcome::Resolved>(outcome.value));
                break;
            }
            case Decision::deny:
                // There is no callback to wait for here, so the test watches the adapter for the
                // one decision and settles after it.
                f.paneActions().decide({ApprovalDecision::Deny{"not now"}});
                ASSERT_TRUE(pumpUntil([&] { return f.codex->resolved.size() == 1; }));
                f.settle();
                break;
        }
        ASSERT_EQ(f.codex->resolved.size(), 1u);
        // Pressed after the decision and before the delay has run out. It stands for the owner
        // still being at work in the HUD, which calls the close off.
        if (test.actedMeanwhile) f.press(Qt::Key_Escape);
        // The time is advanced in two steps to pin the delay from both sides: after 0.5 s no close
        // has been asked for, and another 0.1 s brings it to 0.6 s, where exactly one is due.
        f.timers.advance(0.5);
        f.settle();
        EXPECT_EQ(f.closeRequests, 0) << "not before 0.6 s";
        f.timers.advance(0.1);
        f.settle();
        EXPECT_EQ(f.closeRequests, test.closes ? 1 : 0);
    }
}

TEST_F(HudSessionPaneTest, AnAnswerFromThePaneForARequestGoneMeanwhileSaysSo) {
    block(approval("a1", "npm install stripe@14"));
    showOn("a1");
    pin(session);
    settle();
    ASSERT_TRUE(pane().request());
    // No snapshot is applied after this, so the pane still shows the request and its button still
    // works. The decision meets a request that is already settled, which has to be told to the
    // owner and must not reach the harness.
    answeredInHarness(ApprovalID{"a1"});
    paneActions().decide({ApprovalDecision::Approve{}});
    ASSERT_TRUE(pumpUntil([&] { return !pane().statusLabel()->isHidden(); }));
    EXPECT_EQ(pane().statusLabel()->text(), "no longer pending");
    EXPECT_TRUE(codex->resolved.empty());
}

// The approval's result stays under the turn it let go on, and leaves with it: once the session is
// idle nothing resumes, and its next turn starts without the old words.
TEST_F(HudSessionPaneTest, TheApprovalsResultLeavesWhenTheSessionGoesIdle) {
    content->callbacks.onPrepareInterrupt = [](const SessionID&, auto) {};
    content->callbacks.onInterrupt = [](const SessionInterruptTarget&, auto) {};
    // The harness's ability to interrupt is written into every snapshot by hand. Once the approval
    // is gone, the running turn is the pane's only reason to show, so a plain snapshot from the
    // store would take the pane away and the status line with it.
    const auto withTheHarness = [&] {
        Snapshot snapshot = store->snapshot();
        snapshot.harnesses = {{.identity = {.id = session.harness, .displayName = "Codex"},
                               .capabilities = {.interruptsTurns = true}}};
        hud.queue().applySnapshot(snapshot);
        settle();
    };
    const auto status = [&] {
        return pane().statusLabel()->isHidden() ? std::string("(hidden)")
                                                : pane().statusLabel()->text().toStdString();
    };
    const auto apply = [&](AgentEventKind kind) {
        store->apply(AgentEvent{.session = session,
                                .kind = std::move(kind),
                                .timestamp = clock->now(),
                                .observedAt = clock->now()});
        withTheHarness();
    };
    startWorking(session);
    // Dated by the fixture's clock, the same one that dates the events, so that the request falls
    // within the turn just started.
    block(approval("a1", "npm test", clock->now().secondsSinceReferenceDate));
    showOn("a1");
    pin(session);
    withTheHarness();
    ASSERT_TRUE(railShowsPane());
    paneActions().decide({ApprovalDecision::Approve{}});
    ASSERT_TRUE(pumpUntil([&] { return codex->resolved.size() == 1; }));
    // The harness hears the decision before the store records it: the next snapshot is taken after.
    settle();
    withTheHarness();
    ASSERT_TRUE(railShowsPane()) << "the approved call runs in a turn the pane can stop";
    ASSERT_EQ(pane().card()->glyph, GlyphState::working);
    EXPECT_EQ(status(), "approved \u2014 agent resumes");
    // Puts the end of the turn later than the approval, so the two do not share one moment.
    clock->advance(std::chrono::seconds(5));
    apply({AgentEventKind::TurnEnded{}});
    ASSERT_EQ(pane().card()->glyph, GlyphState::quiet);
    EXPECT_EQ(status(), "(hidden)") << "idle: nothing left to resume";
    apply({AgentEventKind::TurnStarted{}});
    ASSERT_TRUE(railShowsPane());
    EXPECT_EQ(status(), "(hidden)") << "the next turn";
}

TEST_F(HudSessionPaneTest, ShowComposingPinsTheRequestsSession) {
    const SessionID other{{"codex"}, "s2"};
    startSession(other);
    block(approval("a1", "npm test", 1000));
    ApprovalRequest second = approval("a2", "git push origin main", 1001);
    // Moves the second request to the other session. The two requests then belong to different
    // sessions, and the pinned one shows whether the HUD went by the request it was asked for or
    // by the first in the list.
    second.session = other;
    block(second);
    hud.queue().applySnapshot(store->snapshot());
    ASSERT_TRUE(hud.showComposing(PendingRequestID{ApprovalID{"a2"}}, sharedQueue->refresh(),
                                  PaneComposition::denyReason));
    settle();
    EXPECT_EQ(controller().pinnedSession(), other);
    EXPECT_TRUE(railShowsPane());
    ASSERT_TRUE(pane().request());
    EXPECT_EQ(pane().request()->id(), PendingRequestID{ApprovalID{"a2"}});
    ASSERT_NE(reasonField(), nullptr);
    EXPECT_TRUE(reasonField()->hasFocus());
    // Leaves the composition before the HUD is hidden. The second opening then asks for another
    // request and another kind of composition, and must show nothing of the first.
    press(Qt::Key_Escape);
    hud.hide();

    ASSERT_TRUE(hud.showComposing(PendingRequestID{ApprovalID{"a1"}}, sharedQueue->refresh(),
                                  PaneComposition::alwaysAllow));
    settle();
    EXPECT_EQ(controller().pinnedSession(), session);
    ASSERT_TRUE(pane().request());
    EXPECT_EQ(pane().request()->id(), PendingRequestID{ApprovalID{"a1"}});
    EXPECT_TRUE(pane().rule().isChoosing());
}

TEST_F(HudSessionPaneTest, ThePaneTakesTheKeysOfThePinnedSessionsRequestAndFollowsItsNextOne) {
    block(approval("a1", "npm install stripe@14", 1000));
    block(approval("a2", "git push --force origin main", 1001));
    showOn("a1");
    press(Qt::Key_Return);
    ASSERT_TRUE(railShowsPane()) << "⏎ inspects the request's session";
    ASSERT_TRUE(pane().request());
    EXPECT_EQ(pane().request()->id(), PendingRequestID{ApprovalID{"a1"}});

    press(Qt::Key_Y, "y");
    ASSERT_EQ(codex->resolved.size(), 1u);
    EXPECT_EQ(codex->resolved[0].second.id, ApprovalID{"a1"});
    // The decision has gone out, but the pane moves to the next request with the snapshot that no
    // longer holds the settled one.
    snapshotArrives();
    ASSERT_TRUE(pane().request());
    EXPECT_EQ(pane().request()->id(), PendingRequestID{ApprovalID{"a2"}})
        << "the pane moves on within the session";

    // y on a destructive request is bound neither in the pane nor behind it.
    press(Qt::Key_Y, "y");
    EXPECT_EQ(codex->resolved.size(), 1u);
    EXPECT_TRUE(railShowsPane());

    // The plain deny key works on the same destructive request that `y` left alone, so it is
    // approval by one key that is withheld, not the keys as such.
    press(Qt::Key_N, "n");
    ASSERT_EQ(codex->resolved.size(), 2u);
    snapshotArrives();
    EXPECT_FALSE(railShowsPane()) << "nothing waits and nothing else is to be done there";
    const std::vector<CompletedRequest> records = history();
    ASSERT_EQ(records.size(), 2u);
    for (const CompletedRequest& record : records) EXPECT_EQ(record.route, ResolutionRoute::owner);
    EXPECT_FALSE(records[1].reasonGiven) << "the default reason is no reason given";
}

TEST_F(HudSessionPaneTest, EscapeInThePaneGoesBackToTheListAndTabMovesToTheNextSession) {
    const SessionID other{{"codex"}, "s2"};
    startSession(other);
    block(approval("a1", "npm install stripe@14", 1000));
    showOn("a1");
    pin(session);
    settle();
    ASSERT_TRUE(railShowsPane());
    press(Qt::Key_Tab, "\t");
    EXPECT_EQ(controller().pinnedSession(), other) << "⇥ is not the pane's with one question or none";
    // Comes back to the session with the request, because escape is to be tested from the pane and
    // the tab has just left it.
    pin(session);
    settle();
    press(Qt::Key_Escape);
    // Escape closes the rail and nothing more. The HUD stays open and the request stays undecided,
    // which the two checks after this one confirm.
    EXPECT_FALSE(controller().isDetailRailVisible());
    EXPECT_EQ(closeRequests, 0);
    EXPECT_TRUE(codex->resolved.empty());
}

TEST_F(HudSessionPaneTest, DenyingWithAReasonKeepsTheDraftAndCaretAndRecordsTheReasonGiven) {
    block(approval("a1", "git push --force origin main", 1000));
    showOn("a1");
    press(Qt::Key_R, "r");
    ASSERT_TRUE(railShowsPane()) << "r composes in the pane of the request's session";
    QLineEdit* field = reasonField();
    ASSERT_NE(field, nullptr);
    ASSERT_TRUE(field->hasFocus());
    type("use a fresh branchy");
    EXPECT_TRUE(codex->resolved.empty()) << "y goes into the field";
    // Puts the caret in the middle, after "use a ", where it can be told from the places a new
    // field might give it: the start at 0 or the end at 19.
    field->setCursorPosition(6);

    // Snapshots rebuild the pane; the draft, the caret and the focus come back each time.
    block(approval("a2", "npm test", 1001));
    // Repeated, because a draft that survives one rebuild can still be lost when the saved state
    // is itself saved and restored. The field is looked up again afterwards, since a rebuild may
    // have replaced the widget that `field` points to.
    for (int snapshot = 0; snapshot < 10; ++snapshot) snapshotArrives();
    ASSERT_NE(reasonField(), nullptr);
    EXPECT_EQ(reasonField()->text(), "use a fresh branchy");
    EXPECT_EQ(reasonField()->cursorPosition(), 6);
    EXPECT_TRUE(reasonField()->hasFocus());

    press(Qt::Key_Return);
    ASSERT_EQ(codex->resolved.size(), 1u);
    const auto* denied = std::get_if<ApprovalDecision::Deny>(&codex->resolved[0].first.value);
    ASSERT_NE(denied, nullptr);
    EXPECT_EQ(denied->reason, "use a fresh branchy");
    const std::vector<CompletedRequest> records = history();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].outcome, RequestOutcome::denied);
    EXPECT_EQ(records[0].route, ResolutionRoute::owner);
    EXPECT_TRUE(records[0].reasonGiven);
    snapshotArrives();
    EXPECT_EQ(reasonField(), nullptr) << "the next request starts on its card";
    ASSERT_TRUE(pane().request());
    EXPECT_EQ(pane().request()->id(), PendingRequestID{ApprovalID{"a2"}});
    press(Qt::Key_Y, "y");
    EXPECT_EQ(codex->resolved.size(), 2u) << "the keys work again";
}

// The detail panel's wait moves on with the tick that moves the list's on, and the tick touches
// nothing else of a pane the owner types in.
TEST_F(HudSessionPaneTest, ThePanesWaitCountsOnWithTheListsTick) {
    const auto shown = [](const SessionPaneView& pane, const char* name) {
        const auto* label = pane.findChild<TextLabel*>(name);
        return label && !label->isHidden() ? label->text().toStdString() : std::string("(hidden)");
    };
    // The label reads 1m 10s, which is 70 s, so the fixture's clock stands at 5000 against the
    // request's 4930. Another 60 s makes it 130 s, shown as 2m 10s.
    block(approval("a1", "git push origin main", 4930));
    showOn("a1");
    press(Qt::Key_R, "r");
    ASSERT_TRUE(railShowsPane());
    QLineEdit* field = reasonField();
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(shown(pane(), "approval-dwell"), "1m 10s");
    type("not yet");
    // The clock moves a whole minute but the timers fire for one second only. The wait must
    // therefore be worked out anew from the clock at the tick; a counter that adds a second per
    // tick would show 1m 11s.
    clock->advance(std::chrono::seconds(60));
    timers.advance(1);
    EXPECT_EQ(shown(pane(), "approval-dwell"), "2m 10s");
    // Compares the pointers, not the texts: a rebuilt pane could restore the draft and look the
    // same, but its field would be another widget.
    EXPECT_EQ(reasonField(), field) << "the tick built the pane again";
    EXPECT_EQ(field->text(), "not yet");
    EXPECT_TRUE(field->hasFocus());

    // A question's wait is the state's.
    FreshHud asked;
    asked.ask(asked.input("q1", {glim::testing::question("q", {"yes", "no"})}, 4930));
    asked.showHud(asked.store->snapshot());
    asked.press(Qt::Key_Return);
    ASSERT_TRUE(asked.railShowsPane());
    EXPECT_EQ(shown(asked.pane(), "stateDetail"), "waiting 1m 10s");
    asked.clock->advance(std::chrono::seconds(60));
    asked.timers.advance(1);
    EXPECT_EQ(shown(asked.pane(), "stateDetail"), "waiting 2m 10s");
}

// A key that reaches the HUD while its detail panel holds a reason being written, before the
// panel has the keyboard, is typed into the reason like the keys after it.
TEST_F(HudSessionPaneTest, KeysThatReachTheHudWhileAReasonIsWrittenGoIntoIt) {
    block(approval("a1", "git push origin main", 4930));
    showOn("a1");
    press(Qt::Key_R, "r");
    ASSERT_NE(reasonField(), nullptr);
    for (const auto& [key, text] : std::vector<std::pair<int, QString>>{{Qt::Key_K, "K"}, {Qt::Key_E, "e"}}) {
        QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier, text);
        // Sent straight to the HUD's view, because `send` would pick the focused field and skip
        // the way being tested. The two keys handed on and the typed "ep it" must join to "Keep
        // it", so their order and the capital both have to survive.
        QApplication::sendEvent(controller().view(), &event);
    }
    type("ep it");
    EXPECT_EQ(reasonField()->text(), "Keep it");
    EXPECT_TRUE(codex->resolved.empty());
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, "\r");
    // Return takes the same way through the HUD's view, and must send the reason from there as it
    // would from the field. It is sent without `press`, hence the settle that follows.
    QApplication::sendEvent(controller().view(), &enter);
    settle();
    ASSERT_EQ(codex->resolved.size(), 1u);
    const auto* denied = std::get_if<ApprovalDecision::Deny>(&codex->resolved[0].first.value);
    ASSERT_NE(denied, nullptr);
    EXPECT_EQ(denied->reason, "Keep it");
}

TEST_F(HudSessionPaneTest, AReasonOfOneThousandAndOneCharactersIsRefusedAndKept) {
    block(approval("a1", "git push origin main", 1000));
    showOn("a1");
    press(Qt::Key_R, "r");
    ASSERT_NE(reasonField(), nullptr);
    const QString tooLong(1001, QChar('x'));
    // Set in one go, since `type` would settle after each of the 1001 characters.
    reasonField()->setText(tooLong);
    press(Qt::Key_Return);
    EXPECT_TRUE(codex->resolved.empty());
    // The refusal shows as a status line while the field keeps the whole text, so the owner can
    // shorten it and loses nothing.
    EXPECT_EQ(pane().statusLabel()->text().toStdString(), std::string(DenyReason::requirement));
    ASSERT_NE(reasonField(), nullptr);
    EXPECT_EQ(reasonField()->text(), tooLong);

    // Escape leaves the composition and forgets the draft; the pane keeps the keys.
    press(Qt::Key_Escape);
    EXPECT_EQ(reasonField(), nullptr);
    EXPECT_TRUE(railShowsPane());
    EXPECT_EQ(closeRequests, 0);
    press(Qt::Key_R, "r");
    ASSERT_NE(reasonField(), nullptr);
    EXPECT_EQ(reasonField()->text(), "");
}

TEST_F(HudSessionPaneTest, AlwaysAllowWritesTheRuleThroughTheRulesStoreAndApproves) {
    block(approval("a1", "npm install stripe@14", 1000));
    showOn("a1");
    press(Qt::Key_A, "a");
    ASSERT_TRUE(railShowsPane());
    ASSERT_TRUE(pane().rule().isChoosing());
    // While choosing, a key the choice has no use for is dropped, never handed to the list.
    press(Qt::Key_Y, "y");
    press(Qt::Key_N, "n");
    EXPECT_TRUE(codex->resolved.empty());
    // The digit changes the choice from inside the rule picker. The Return after it is what
    // confirms, with one saved rule and one approval as its result.
    press(Qt::Key_2, "2");
    EXPECT_EQ(pane().rule().chosenMatch(), ApprovalRuleMatch::prefix);
    press(Qt::Key_Return);
    ASSERT_EQ(rulePersistence->saved.size(), 1u);
    EXPECT_EQ(rulePersistence->saved[0].match, ApprovalRuleMatch::prefix);
    EXPECT_EQ(rulePersistence->saved[0].harness, HarnessID{"codex"});
    ASSERT_EQ(codex->resolved.size(), 1u);
    EXPECT_TRUE(std::holds_alternative<ApprovalDecision::Approve>(codex->resolved[0].first.value));
    const std::vector<CompletedRequest> records = history();
    ASSERT_EQ(records.size(), 1u);
    // Ties the settled request to the rule made for it, so the history can tell an approval that
    // came with a rule from a plain one.
    EXPECT_EQ(records[0].ruleID, rulePersistence->saved[0].id);
}

TEST_F(HudSessionPaneTest, AWaitingApprovalShowsTheSessionsOpenAndEscCloseOnce) {
    block(approval("a1", "npm install stripe@14"));
    showOn("a1");
    press(Qt::Key_Return);
    ASSERT_TRUE(railShowsPane());
    const auto countShown = [this] {
        // Widgets replaced by a rebuild live on until their deferred deletion is handled. Without
        // this the old buttons and labels could still be found and counted next to the new.
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        int opens = 0;
        for (const PaneButton* button : pane().findChildren<PaneButton*>())
            if (button->isVisibleTo(&pane()) && PaneButton::titleParts(button->text()).label == "Open folder")
                ++opens;
        int closes = 0;
        for (const TextLabel* label : pane().findChildren<TextLabel*>())
            if (label->isVisibleTo(&pane()) && label->text().contains("esc close")) ++closes;
        return std::pair{opens, closes};
    };
    EXPECT_EQ(countShown(), std::pair(1, 1)) << "with the session's details folded away";
    // The details have their own place for the folder button and the closing hint, so disclosing
    // them is where a second copy would turn up.
    pane().toggleSessionDetails();
    EXPECT_EQ(countShown(), std::pair(1, 1)) << "with them disclosed";
}

TEST_F(HudSessionPaneTest, ThePaneStartsAWatchOfItsSessionOverTheHud) {
    block(approval("a1", "npm install stripe@14"));
    showOn("a1");
    press(Qt::Key_Return);
    ASSERT_TRUE(railShowsPane());
    EXPECT_FALSE(pane().canWatch()) << "a harness the Watch cannot watch is offered none";
    press(Qt::Key_W, "w");
    EXPECT_TRUE(watch->presented.empty());

    // Changed without telling the pane, which shows that it asks the Watch when the menu is built
    // or the key pressed and does not keep an earlier answer.
    watch->watchable = true;
    const std::vector<PaneMenuItem> items = pane().menuItems();
    EXPECT_TRUE(std::any_of(items.begin(), items.end(),
                            [](const PaneMenuItem& item) { return item.id == "watch-session"; }));
    press(Qt::Key_W, "w");
    ASSERT_EQ(watch->presented.size(), 1u);
    EXPECT_EQ(watch->presented[0].first, session);
    EXPECT_EQ(watch->presented[0].second, pane().window()) << "the Watch's sheets stand over the HUD";
    EXPECT_TRUE(railShowsPane());

    watch->title = "Stop watching";
    // A changed title is announced, unlike the change above. The call has to travel from the
    // surface to the pane, and the menu read afterwards must carry the new words.
    content->watchChanged();
    settle();
    const std::vector<PaneMenuItem> watching = pane().menuItems();
    EXPECT_TRUE(std::any_of(watching.begin(), watching.end(), [](const PaneMenuItem& item) {
        return item.label == "Stop watching";
    })) << "the Watch's change reaches the HUD's pane";
}

TEST_F(HudSessionPaneTest, AFollowedSessionStaysInThePaneAfterItsCirclesNoticeGoes) {
    Snapshot circling = store->snapshot();
    // The note is written into this snapshot and not into the store, so the next snapshot taken
    // from the store comes without it. That is how the notice goes away further down.
    circling.circlesNotes[session] = CirclesNote{.reason = CirclesNote::NoFiles{.elapsed = 600}};
    showHud(circling);
    pin(session);
    settle();
    ASSERT_TRUE(railShowsPane());
    // The provider may be unset, and calling an empty std::function throws, so it is checked
    // before it is used. For a session that the snapshot does not hold it gives nothing.
    ASSERT_TRUE(pane().logProvider);
    EXPECT_TRUE(pane().logProvider(session)) << "the log of a session in the snapshot";
    EXPECT_FALSE(pane().logProvider(SessionID{{"codex"}, "gone"}));
    press(Qt::Key_L, "l");
    EXPECT_TRUE(pane().isFollowViewShown());

    snapshotArrives();
    EXPECT_TRUE(railShowsPane()) << "the followed session keeps the pane without its notice";
    EXPECT_TRUE(pane().isFollowViewShown());
    press(Qt::Key_L, "l");
    // Closing the follow view alone is not what is checked: the choice between pane and detail is
    // looked at after the next snapshot, when neither a followed log nor a circles note speaks for
    // the pane.
    snapshotArrives();
    EXPECT_FALSE(railShowsPane()) << "back on a card with nothing to do, the session detail shows";
}

TEST_F(HudSessionPaneTest, ThePaneDismissesOnlyAnErroredSubagentThroughTheShell) {
    const SessionID failed{{"codex"}, "failed"};
    startSession(failed);
    store->apply(AgentEvent{.session = failed,
                            .kind = {AgentEventKind::Errored{{.summary = "The model stopped: overloaded"}}},
                            .timestamp = Date{1000},
                            .observedAt = Date{1000}});
    std::vector<SessionID> dismissed;
    content->callbacks.onDismissSession = [&](const SessionID& each) { dismissed.push_back(each); };
    block(approval("a1", "npm install stripe@14"));
    showOn("a1");
    press(Qt::Key_Return);
    ASSERT_TRUE(railShowsPane());
    ASSERT_TRUE(pane().cardActions().dismissSubagent);
    // Both sessions are offered to the same action, and the list must end up with the errored one
    // alone. The choice is thus made between the pane's action and the shell's callback, and not
    // left to whoever calls the action.
    pane().cardActions().dismissSubagent(session);
    pane().cardActions().dismissSubagent(failed);
    EXPECT_EQ(dismissed, std::vector<SessionID>{failed}) << "a session that waits on a request stays";
}

TEST_F(HudSessionPaneTest, PicturesOfThePane) {
    block(approval("a1", "npm install stripe@14", 1000));
    showOn("a1");
    press(Qt::Key_Return);
    // These pictures are written out for people to look at, once light and once dark. The test
    // compares nothing, so it does not fail when the look changes.
    for (const bool dark : {false, true}) app::testing::writeQueuePicture(rail(), "hud-session-pane", dark);
    press(Qt::Key_R, "r");
    type("pin the version in package.json first");
    for (const bool dark : {false, true}) app::testing::writeQueuePicture(rail(), "hud-pane-reason", dark);
    // Leaves the reason field first, because while it is open the `a` would be typed into it and
    // the rule picker would not open.
    press(Qt::Key_Escape);
    press(Qt::Key_A, "a");
    for (const bool dark : {false, true}) app::testing::writeQueuePicture(rail(), "hud-pane-rule", dark);
}

// A write's note says why it has no counts; at the rail's width the pane shows every word of it.
TEST_F(HudSessionPaneTest, AWritesFileNoteReadsWholeInThePane) {
    AdapterCapabilities capabilities = glim::testing::fullCapabilities();
    capabilities.reportsFilePaths = true;
    capabilities.reportsApprovalDiff = true;
    // Set before the request is blocked, so that the adapter already reports file paths and diffs
    // when the write comes in.
    codex->setCapabilities(capabilities);
    const std::string path = dir.path("repo/src/notes.txt");
    ApprovalRequest write = approval("a1", "Write notes.txt");
    // The fixture's approval is made for a shell command. Taking that out and giving a tool name,
    // a path and proposed changes turns it into a file write.
    write.shellCommand.reset();
    write.toolName = "Write";
    write.filePaths = {path};
    write.proposedChanges = hooks::HookFileChanges::contentsPreview(path, "one\ntwo\n");
    block(write);
    showOn("a1");
    press(Qt::Key_Return);
    ASSERT_TRUE(railShowsPane());
    // Read from the change itself, so the label is compared with the real note. The one phrase
    // checked next makes sure that this is the note about the missing counts and not some other.
    const std::string said = *write.proposedChanges->front().note;
    ASSERT_NE(said.find("change size is unknown"), std::string::npos) << said;
    const auto note = [&] {
        // Old notes wait for their deletion after a rebuild, and a search by name could return one
        // of them, so they are cleared out first.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return pane().findChild<TextLabel*>("paneDiffNote");
    };
    // As shown, and after the rebuilds that a snapshot and the pane's second make.
    for (const char* moment : {"shown", "a snapshot later", "a second later"}) {
        SCOPED_TRACE(moment);
        // The three moments build on each other in one HUD: the first pass changes nothing, the
        // second applies a snapshot, and the third lets a second pass on the timers.
        if (std::string(moment) == "a snapshot later") snapshotArrives();
        if (std::string(moment) == "a second later") timers.advance(1);
        QApplication::processEvents();
        ASSERT_NE(note(), nullptr);
        EXPECT_EQ(note()->text().toStdString(), said);
        EXPECT_FALSE(app::testing::isCut(*note())) << note()->shownLines().join(" | ").toStdString();
        EXPECT_EQ(app::testing::labelsCutWithoutHover(rail()), std::vector<std::string>{});
    }
    for (const bool dark : {false, true}) app::testing::writeQueuePicture(rail(), "hud-pane-file-note", dark);

    // Expanded, the preview fills the pane and leaves the note under it in sight, nothing to scroll
    // once the body's layout has come to rest.
    press(Qt::Key_D, "d");
    ASSERT_TRUE(pane().diffArea().isExpanded());
    ASSERT_NE(note(), nullptr);
    const QWidget* viewport = pane().bodyScroll()->viewport();
    // Measured in the viewport's coordinates, so that lying inside its rectangle means being in
    // sight at the present scroll position.
    const auto noteShown = [&] { return QRect(note()->mapTo(viewport, QPoint(0, 0)), note()->size()); };
    const auto inSight = [&] {
        const QRect preview(pane().diffArea().view()->mapTo(viewport, QPoint(0, 0)),
                            pane().diffArea().view()->size());
        // All three have to hold at the same moment: the whole note is in view, the preview does
        // not cover it, and the body has nothing to scroll. Any one alone could be met while the
        // layout is still moving.
        return viewport->rect().contains(noteShown()) && !preview.intersects(noteShown()) &&
               pane().bodyScroll()->verticalScrollBar()->maximum() == 0;
    };
    // The pictures are taken at the rail's own size, so they show the same place.
    rail().adjustSize();
    // Waits for the layout, which may need several passes of the event loop to come to rest after
    // the preview has grown. The message gives the measured places, since a failure here says
    // little without them.
    EXPECT_TRUE(pumpUntil(inSight)) << "the note stands at " << noteShown().y() << ", "
                                    << noteShown().height() << " high, in a body " << viewport->height()
                                    << " high";
    EXPECT_FALSE(app::testing::isCut(*note())) << note()->shownLines().join(" | ").toStdString();
    EXPECT_EQ(app::testing::labelsCutWithoutHover(rail()), std::vector<std::string>{});
    for (const bool dark : {false, true})
        app::testing::writeQueuePicture(rail(), "hud-pane-file-note-expanded", dark);
}

// A working session's long tail in the HUD's pane keeps to the room the pane leaves it, with the
// harness's activity note under it still in sight.
TEST_F(HudSessionPaneTest, AWorkingSessionsLongTailKeepsToTheRoomOfThePaneAndItsNoteInSight) {
    startWorking(session);
    // Twenty lines make the tail longer than the pane has room for. The check for at least 11
    // lines further down guards this, as a short tail would fit without any limit.
    for (int step = 0; step < 20; ++step)
        store->apply(AgentEvent{
            .session = session,
            .kind = {AgentEventKind::Output{OutputEntry::make({.kind = OutputEntry::Kind::tool,
                                                               .text = "npm run step-" + std::to_string(step),
                                                               .timestamp = clock->now(),
                                                               .isFinal = true})}},
            .timestamp = clock->now(),
            .observedAt = clock->now()});
    // The session has no request waiting, so it needs a turn that can be interrupted, with these
    // closures and the harness's ability, for the pane to show at all.
    content->callbacks.onPrepareInterrupt = [](const SessionID&, auto) {};
    content->callbacks.onInterrupt = [](const SessionInterruptTarget&, auto) {};
    Snapshot snapshot = store->snapshot();
    snapshot.harnesses = {{.identity = {.id = session.harness, .displayName = "Codex"},
                           .capabilities = {.interruptsTurns = true}}};
    showHud(snapshot);
    pin(session);
    settle();
    ASSERT_TRUE(railShowsPane());
    auto* log = pane().findChild<LogStackView*>(QStringLiteral("tailLog"));
    ASSERT_TRUE(log && log->lines().size() >= 11U);
    // Each rebuild makes the note anew.
    const auto note = [&]() -> QWidget* {
        for (QWidget* each : pane().findChildren<QWidget*>(QStringLiteral("tailNote")))
            if (!each->isHidden()) return each;
        return nullptr;
    };
    ASSERT_NE(note(), nullptr) << "the harness says what it does not report";
    QWidget* body = pane().bodyScroll()->widget();
    // The lower edge of a widget in the scrolled body's coordinates. Used for the log and the note
    // alike, so that the two can be subtracted.
    const auto bottom = [&](QWidget* view) { return view->mapTo(body, QPoint(0, view->height())).y(); };
    // What the viewport leaves the log once its top and everything down to the note's end are
    // taken off. In a viewport 400 high, with the log from 100 to 300 and the note ending at 330,
    // that is 400 - 100 - 30 = 270.
    const auto room = [&] {
        return pane().bodyScroll()->viewport()->height() - log->mapTo(body, QPoint()).y() -
               (bottom(note()) - bottom(log));
    };
    // The limit must settle at exactly the room left, but not under 40. Limit and layout depend on
    // each other, since a new limit moves the note, so the test pumps until they agree. A log with
    // no limit set is reported as -1.
    EXPECT_TRUE(pumpUntil([&] { return note() && log->maximumHeight() == std::max(40, room()); }))
        << "the limit is " << log->maximumHeight().value_or(-1);
    ASSERT_NE(note(), nullptr);
    EXPECT_FALSE(log->lines().back()->isHidden()) << "the newest line stays";
    EXPECT_LE(bottom(note()), pane().bodyScroll()->viewport()->height())
        << "the note under the tail is in sight";
    EXPECT_EQ(pane().bodyScroll()->verticalScrollBar()->maximum(), 0);
    for (const bool dark : {false, true}) app::testing::writeQueuePicture(rail(), "hud-pane-long-tail", dark);
}

TEST_F(HudSessionPaneTest, TheListScrollsToARequestFocusedFarDown) {
    // The requests get rising times, which puts a13 at the far end of the list, where it cannot be
    // seen without scrolling.
    for (int index = 0; index < 14; ++index)
        block(approval("a" + std::to_string(index), "npm run task-" + std::to_string(index), 1000 + index));
    showOn("a13");
    auto* scroll = content->view().findChild<QScrollArea*>("scroll");
    ASSERT_NE(scroll, nullptr);
    // A list that fits would show its last row anyway, and the check on the scrolling would pass
    // without having tested it.
    ASSERT_GT(scroll->verticalScrollBar()->maximum(), 0) << "the list must be taller than its scroll";
    QueueRowView* selected = nullptr;
    for (QueueRowView* row : content->view().findChildren<QueueRowView*>())
        if (!row->isHidden() && row->isSelected()) selected = row;
    ASSERT_NE(selected, nullptr);
    // The row's rectangle as seen through the viewport. It must lie wholly inside, so a row that
    // is half cut off at the edge fails as well.
    const QRect shown(selected->mapTo(scroll->viewport(), QPoint(0, 0)), selected->size());
    EXPECT_TRUE(scroll->viewport()->rect().contains(shown))
        << shown.y() << " in " << scroll->viewport()->height();
    // The count keeps clear of the scroll bar beside it.
    auto* count = content->view().findChild<TextLabel*>("countLabel");
    // The right edge of the count in the same coordinates, so that the room between it and the
    // viewport's edge can be checked: at least 6 pixels must stay free.
    const int countRight = count->mapTo(scroll->viewport(), QPoint(count->width(), 0)).x();
    EXPECT_LE(countRight, scroll->viewport()->width() - 6) << "viewport " << scroll->viewport()->width();
}

TEST_F(HudSessionPaneTest, DigitsInTheListAnswerTheFirstUnansweredQuestionAndSubmitWhenNoneRemains) {
    ask(input("q1", {glim::testing::question("color", {"red", "green"}),
                     glim::testing::question("size", {"small", "large"})}));
    hud.queue().applySnapshot(store->snapshot());
    ASSERT_TRUE(hud.showFocused(PendingRequestID{InputRequestID{"q1"}}, sharedQueue->refresh()));
    settle();
    // The digits count from one and go to the first question without an answer: 2 picks "green"
    // for the colour, and the next digit, 1, picks "small" for the size. That second answer leaves
    // no question open, so the form is sent without a Return.
    press(Qt::Key_2, "2");
    EXPECT_TRUE(codex->answered.empty()) << "one question is left";
    press(Qt::Key_1, "1");
    ASSERT_EQ(codex->answered.size(), 1u);
    const InputAnswer& answer = codex->answered[0].second;
    EXPECT_EQ(answer.selections.at("color"), std::vector<std::string>{"green"});
    EXPECT_EQ(answer.selections.at("size"), std::vector<std::string>{"small"});
}

// pi holds a destructive command and cannot ask about it itself, so its request offers
// "Approve…": y asks in the row, ⏎ runs, esc goes back and the request waits.
TEST_F(HudSessionPaneTest, ADestructiveRequestItsHarnessCannotHandBackAsksInItsRowBeforeItRuns) {
    // Comes before the request is blocked, because this is what makes the row offer a question
    // first where `y` is otherwise not bound to a destructive request.
    harnessCannotHandBack();
    block(approval("a1", "rm -rf scratch", 1000));
    showOn("a1");
    const auto hints = [&] {
        return content->view().findChild<TextLabel*>("hintLabel")->text().toStdString();
    };
    EXPECT_NE(hints().find("y Approve… · n Deny"), std::string::npos) << hints();
    const auto question = [&]() -> TextLabel* {
        // Rows can each hold a question label that is hidden, so the one in sight is looked for.
        // Null means that no row is asking.
        for (auto* label : content->view().findChildren<TextLabel*>("approval-confirmation-question"))
            if (label->isVisibleTo(&content->view())) return label;
        return nullptr;
    };

    press(Qt::Key_Y, "y");
    ASSERT_NE(question(), nullptr) << "y only asks";
    EXPECT_EQ(question()->text().toStdString(), "Run `rm -rf scratch`? It deletes files.");
    EXPECT_EQ(hints(), "⏎ Run it · esc Back");
    // A deny key and a tab, both of which act in the list at other times. Here neither may get
    // through: no decision goes out, and the tab pins no session, so the rail stays shut.
    press(Qt::Key_N, "n");
    press(Qt::Key_Tab, "\t");
    EXPECT_TRUE(codex->resolved.empty()) << "while it asks, only ⏎ and esc act";
    EXPECT_FALSE(controller().isDetailRailVisible());

    press(Qt::Key_Escape);
    EXPECT_EQ(question(), nullptr) << "esc goes back";
    EXPECT_EQ(closeRequests, 0) << "and leaves the HUD open";
    EXPECT_TRUE(codex->resolved.empty());
    EXPECT_TRUE(history().empty()) << "the request still waits";

    // Asks once more from the start, which shows that going back with escape left the request fit
    // to be approved. Only now, with the Return, does one approval reach the harness and the
    // history.
    press(Qt::Key_Y, "y");
    press(Qt::Key_Return);
    ASSERT_EQ(codex->resolved.size(), 1u);
    EXPECT_TRUE(std::holds_alternative<ApprovalDecision::Approve>(codex->resolved[0].first.value));
    ASSERT_EQ(history().size(), 1u);
    EXPECT_EQ(history()[0].outcome, RequestOutcome::approved);
    EXPECT_EQ(history()[0].route, ResolutionRoute::owner);
}

TEST_F(HudSessionPaneTest, PicturesOfTheApprovalQuestion) {
    harnessCannotHandBack();
    block(approval("a1", "rm -rf scratch", 1000));
    // A command far too long for one line of a 360 wide surface, so that the second picture shows
    // how the question deals with it.
    block(approval("a2",
                   "find ./build/intermediate/objects/generated-sources -name '*.tmp' -delete && "
                   "git -C ../other-checkout clean -fdx --exclude=node_modules",
                   1001));
    showOn("a1");
    press(Qt::Key_Y, "y");
    for (const bool dark : {false, true})
        app::testing::writeQueuePicture(content->view(), "hud-approve-confirm", dark);
    press(Qt::Key_Escape);
    // Moves down to the second request, after the escape has closed the first one's question,
    // since list keys do nothing while a row is asking.
    press(Qt::Key_J, "j");
    press(Qt::Key_Y, "y");
    for (const bool dark : {false, true})
        app::testing::writeQueuePicture(content->view(), "hud-approve-confirm-long", dark);
}

}  // namespace
}  // namespace glim::app
